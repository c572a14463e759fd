// Whole table files from arbitrary bytes, read through Table: every record and every memo
// block must end in values or a StoreError, never in a crash or a read outside a buffer.
//
// Input: the .dbf bytes, optionally followed by kMemoSeparator and the memo file's bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "store/dbf_format.h"
#include "store/table.h"

namespace {

constexpr std::string_view kMemoSeparator = "\n--memo--\n";

void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

// The layout as the table reader will see it; nothing when it refuses the header (it
// would only do so after waiting for a writer that might be mid-append).
std::optional<store::TableLayout> layoutOf(std::span<const std::uint8_t> image) {
    try {
        if (image.size() < store::kFixedHeaderSize) return std::nullopt;
        const std::uint32_t length =
            store::announcedHeaderLength(image.first(store::kFixedHeaderSize));
        if (length < store::kFixedHeaderSize || length > image.size()) return std::nullopt;
        return store::parseLayout(image.first(length), image.size());
    } catch (const store::StoreError&) {
        return std::nullopt;
    }
}

// Reads every field of every visible row the way the program does.
void readAllRows(const std::filesystem::path& folder, const store::TableLayout& layout) {
    store::Environment env;
    env.registerAlias("FUZZ", folder);
    store::Table table(env, "FUZZ", "FUZZ.dbf");
    table.open();
    for (table.first(); !table.eof(); table.next()) {
        for (const store::FieldDef& field : layout.fields) {
            if (field.hidden) continue;
            try {
                (void)table.fieldText(field.name);
            } catch (const store::StoreError&) {
                // A field the reader refuses (unknown type, broken memo) is a sound answer.
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find(kMemoSeparator);
    const std::string_view dbf = input.substr(0, split);
    const std::string_view memo = split == std::string_view::npos
                                      ? std::string_view{}
                                      : input.substr(split + kMemoSeparator.size());
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(dbf.data()),
                                              dbf.size());
    // The in-memory checks of the image are the table_image target's.
    const std::optional<store::TableLayout> layout = layoutOf(image);
    if (!layout) return 0;
    const std::filesystem::path& folder = fuzz::scratchFolder();
    writeBytes(folder / "FUZZ.dbf", dbf);
    writeBytes(folder / "FUZZ.dbt", memo);
    writeBytes(folder / "FUZZ.fpt", memo);
    try {
        readAllRows(folder, *layout);
    } catch (const store::StoreError&) {
    }
    return 0;
}
