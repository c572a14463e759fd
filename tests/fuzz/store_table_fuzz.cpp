// Feeds arbitrary bytes to the table reader: a file image must end in a valid table or a
// StoreError, never in a crash or a read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "store/dbf_format.h"
#include "store/table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        store::validateTableImage(std::span<const std::uint8_t>(data, size));
    } catch (const store::StoreError&) {
    }
    return 0;
}
