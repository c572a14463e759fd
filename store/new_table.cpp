/*
 * Builds the complete image of an empty table in memory, writes it beside the target under a
 * temporary name and renames it. createTable gets the bytes from headerOf, which checks each field
 * while laying it out, so an unsound field throws before the disk is touched. The order of the
 * later steps matters: the temporary file is closed and its stream tested before the rename gives
 * it the real name.
 */
#include "store/new_table.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "store/dbf_format.h"
#include "store/path_text.h"
#include "store/table.h"

namespace store {
namespace {

struct LanguageDriver {
    const char* codePage;
    std::uint8_t id;
};

// The language driver ids dBase and FoxPro write for the DOS and Windows pages.
constexpr LanguageDriver kDrivers[] = {
    {"CP437", 0x01}, {"CP850", 0x02}, {"CP1252", 0x03}, {"CP852", 0x64},
    {"CP866", 0x65}, {"CP865", 0x66}, {"CP861", 0x67},  {"CP860", 0x24},
};

// The comparison is exact, letter case included: "CP850" gives 0x02, while "cp850" gives 0, the
// same as a page missing from the list.
std::uint8_t driverOf(const std::string& codePage) {
    for (const LanguageDriver& d : kDrivers) {
        if (codePage == d.codePage) return d.id;
    }
    return 0;
}

void checkField(const NewField& f) {
    const std::size_t nameLength = std::strlen(f.name);
    // strchr also finds the string's own end mark, so a type of '\0' would pass without the second
    // test.
    const bool typeKnown = std::strchr("CNDL", f.type) != nullptr && f.type != '\0';
    if (nameLength == 0 || nameLength > 10 || !typeKnown || f.length == 0) {
        throw StoreError(std::string("field ") + f.name + " cannot be declared");
    }
}

std::vector<std::uint8_t> headerOf(std::span<const NewField> fields, const std::string& codePage) {
    constexpr std::size_t kDescriptor = 32;
    // Zero filling ends and pads each name and leaves the bytes not set below at 0. The extra byte
    // at the end is for the 0x0D mark that closes the field list.
    std::vector<std::uint8_t> out(kFixedHeaderSize + fields.size() * kDescriptor + 1, 0);
    std::uint32_t recordLength = 1;  // the deleted mark
    for (std::size_t n = 0; n < fields.size(); ++n) {
        const NewField& f = fields[n];
        checkField(f);
        std::uint8_t* d = out.data() + kFixedHeaderSize + n * kDescriptor;
        std::memcpy(d, f.name, std::strlen(f.name));
        d[11] = static_cast<std::uint8_t>(f.type);
        d[16] = f.length;
        d[17] = f.decimals;
        // Fields 10 and 8 bytes wide give 1 + 10 + 8 = 19.
        recordLength += f.length;
    }
    out[0] = 0x03;
    const auto now = std::chrono::system_clock::now();
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(now)};
    stampUpdateDate(std::span<std::uint8_t, 3>(out.data() + kUpdateDateOffset, 3), int(day.year()),
                    int(unsigned(day.month())), int(unsigned(day.day())));
    // The size is taken before the end-of-file byte is appended, so it is the header's length
    // alone. Low byte first: 300 is stored as 0x2C, 0x01.
    out[8] = static_cast<std::uint8_t>(out.size() & 0xFF);
    out[9] = static_cast<std::uint8_t>(out.size() >> 8);
    out[10] = static_cast<std::uint8_t>(recordLength & 0xFF);
    out[11] = static_cast<std::uint8_t>(recordLength >> 8);
    out[29] = driverOf(codePage);
    out.back() = 0x0D;
    out.push_back(kEndOfFile);
    return out;
}

}  // namespace

bool createTable(const std::filesystem::path& path, std::span<const NewField> fields,
                 const std::string& codePage) {
    // Comes before the existence test, so unsound fields throw even when the table is already
    // there.
    const std::vector<std::uint8_t> image = headerOf(fields, codePage);
    std::error_code error;
    if (std::filesystem::exists(path, error)) return false;
    std::filesystem::path temporary = path;
    temporary += ".novo";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        // Closing flushes what is still buffered, so a full disk shows in the stream's state
        // before the test below.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            throw StoreError("cannot write " + utf8Of(temporary));
        }
    }
    // Another copy of the program may have made it meanwhile: its table stays.
    if (std::filesystem::exists(path, error)) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw StoreError("cannot create " + utf8Of(path));
    }
    return true;
}

}  // namespace store
