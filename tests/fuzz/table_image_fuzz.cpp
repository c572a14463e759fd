// Table images in memory: the header and every field of every record must decode or
// end in a StoreError, never in a crash or a read outside the buffer. The same checks
// as the whole-file target, without the files, so that it runs many times faster.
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
