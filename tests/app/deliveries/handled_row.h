// A queue row as dispatch hands it to the record, for the record's tests: sent when `id` is
// given (refused when empty) at `sentS`, by `instance`, to a customer in area code 11.
#pragma once

#include <cstdint>
#include <string>

#include "app/deliveries/deliveries.h"

namespace fixture {

inline app::HandledRow handledRow(std::uint32_t record, const std::string& id, std::int64_t sentS,
                                  const std::string& instance = "loja") {
    app::HandledRow row;
    row.docenvRecord = record;
    row.whatsapp = "(11) 98765-4321";
    row.number = "5511987654321";
    row.msgdoc = "Sua fatura está disponível";
    row.messageId = id;
    row.handledS = sentS;
    if (!id.empty()) row.sentS = sentS;
    row.instance = instance;
    return row;
}

}  // namespace fixture
