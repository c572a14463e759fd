// "Reenviar": a refused or not delivered message queued again as a new DOCENV row, so the
// queue, the journal and the record cover it like any row the business application adds.
// The new row copies the original row's number, text and document path; the original row
// stays as it is.
#pragma once

#include <cstdint>
#include <string>

#include "delivery_record.h"
#include "store/table.h"

namespace app {

// Whether the desk may send the row again: refused, or sent without a delivery receipt.
bool mayResend(const DeliveryRow& row);

struct Resent {
    std::uint32_t record = 0;  // the new DOCENV row; 0 when nothing was queued
    std::string why;           // in Portuguese, for the desk, when nothing was queued
};

// Appends the copy to `queue` (open or not; it is opened). A row the business application
// has since changed or removed, or a document that no longer exists (a sent document is
// deleted), is not queued: `why` says so. Throws store::StoreError when the queue cannot
// be written (locked, missing).
Resent resendRow(store::Table& queue, const DeliveryRow& row);

}  // namespace app
