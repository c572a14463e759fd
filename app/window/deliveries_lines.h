// The deliveries window's lines as WhatsApp orders a chat, newest on top: the queue's rows
// still to go ("na fila", with WhatsApp's clock), the row in hand, then the handled rows of the
// record, newest first; and the view of them a filter and a sort make. Plain data and functions
// with no widget, so that the view is computed off the GUI thread and tested alone.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/deliveries/delivery_record.h"
#include "app/dispatch/pending_rows.h"
#include "shown_time.h"

namespace app {

enum class LineKind { Queued, InHand, Handled };

struct DeliveryLine {
    LineKind kind = LineKind::Handled;
    const DeliveryRow* row = nullptr;
};

// What the window shows at one moment: the rows it was built from, and its lines in the
// natural order (queue on top, then the row in hand, then the record newest first).
struct DeliveriesSnapshot {
    std::shared_ptr<const std::vector<DeliveryRow>> record;  // oldest first
    std::vector<DeliveryRow> queued;  // the queue's pending rows and the one in hand
    std::vector<DeliveryLine> lines;
    std::string error;  // the record or the queue could not be read: why
};

// The queue's pending rows as the window's lines hold them.
DeliveryRow queuedRow(const PendingRow& pending);
// The lines of `record` (oldest first) and of the queue's pending rows (in the queue's
// order), with `inHand` (0: none) the row the dispatcher sends now. A row in hand that the
// queue no longer lists (marked, its record line not written yet) is `inHandRow`.
std::shared_ptr<DeliveriesSnapshot> buildSnapshot(
    std::shared_ptr<const std::vector<DeliveryRow>> record, const std::vector<PendingRow>& queue,
    std::uint32_t inHand, const DeliveryRow* inHandRow = nullptr);

// The filters, in the combo's order. "Entregue" counts read messages too, as a blue ✓✓ is
// also delivered, and "Enviada" every message that went out: the tray's counts agree.
enum class Filter {
    All,
    Queued,
    Sent,
    Delivered,
    Read,
    Problems,
    Refused,
    NotDelivered,
    Resent,
    Count
};
inline constexpr int kFilterCount = static_cast<int>(Filter::Count);
bool inFilter(const DeliveryLine& line, Filter filter);

// The columns, in the table's order.
enum Column { kEnviada, kNumero, kConteudo, kSituacao, kEntregue, kLida, kMotivo, kColumns };

struct ViewSpec {
    Filter filter = Filter::All;
    QString number;   // digits the number contains, or words of a number that has none
    int column = -1;  // -1: the natural order
    bool descending = false;
    bool operator==(const ViewSpec&) const = default;
};

struct DeliveriesView {
    ViewSpec spec;
    std::vector<int> shown;                  // indices into the snapshot's lines
    std::array<int, kFilterCount> counts{};  // lines in each filter (the number filter too)
};

DeliveriesView computeView(const DeliveriesSnapshot& snapshot, const ViewSpec& spec);

// What the columns say of a line.
QString cellText(const DeliveryLine& line, int column);
// The situation in the window's words, with WhatsApp's ticks.
QString situationText(const DeliveryLine& line);
// Still to go, or out without the server's first tick: WhatsApp's clock is drawn beside it.
bool waitsForItsTick(const DeliveryLine& line);
// Not delivered in time and not resent: what the not-delivered count holds.
bool notDelivered(const DeliveryRow& row);

}  // namespace app
