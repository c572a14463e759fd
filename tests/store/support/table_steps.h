// Table steps that many tests take, written once.
#pragma once

#include <string>

#include "store/table.h"

namespace store_test {

inline void openFiltered(store::Table& table, const std::string& filter) {
    table.setFilter(filter);
    table.setFiltered(true);
    table.open();
}

// Puts the current row (or a new one when none is visible) in edit mode and sets one field.
inline void editField(store::Table& table, const std::string& field, const std::string& text) {
    table.edit();
    table.setFieldText(field, text);
}

}  // namespace store_test
