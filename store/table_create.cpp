#include "store/table_create.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <vector>

#include "store/dbf_format.h"
#include "store/file_texts.h"
#include "store/path_text.h"
#include "store/system_file.h"
#include "store/table.h"

namespace store {

namespace {

constexpr std::uint8_t kFoxPro = 0x03;
constexpr std::uint8_t kFoxProWithMemo = 0xF5;
constexpr std::size_t kFieldDescriptorSize = 32;
constexpr std::size_t kLongestFieldName = 10;
constexpr std::uint8_t kFieldsEnd = 0x0D;
constexpr std::uint32_t kMemoBlockSize = 64;  // what FoxPro itself makes
constexpr std::size_t kMemoHeaderSize = 512;

struct CodePageMark {
    std::string_view digits;
    std::uint8_t mark;
};
constexpr CodePageMark kCodePageMarks[] = {
    {"437", 0x01}, {"850", 0x02}, {"1252", 0x03}, {"852", 0x64}, {"866", 0x65}, {"865", 0x66},
};

// The fixed lengths of the types that have one.
struct FixedLength {
    char type;
    std::uint8_t length;
};
constexpr FixedLength kFixedLengths[] = {{'D', 8}, {'L', 1}, {'M', 10}};

std::uint8_t lengthOf(const FieldSpec& field) {
    for (const FixedLength& fixed : kFixedLengths) {
        if (fixed.type == field.type) return fixed.length;
    }
    if ((field.type == 'C' || field.type == 'N') && field.length > 0) return field.length;
    throw StoreError("o campo " + std::string(field.name) + " não pode ser do tipo " + field.type +
                     " com tamanho " + std::to_string(field.length));
}

std::string storedName(std::string_view name) {
    if (name.empty() || name.size() > kLongestFieldName) {
        throw StoreError("o nome de campo \"" + std::string(name) +
                         "\" deve ter de 1 a 10 caracteres");
    }
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

void writeLe16(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

void stampToday(std::span<std::uint8_t, 3> out) {
    const auto today = std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    stampUpdateDate(out, static_cast<int>(today.year()),
                    static_cast<int>(static_cast<unsigned>(today.month())),
                    static_cast<int>(static_cast<unsigned>(today.day())));
}

// Header, field descriptors, their end mark and the end-of-file byte of a table without rows.
std::vector<std::uint8_t> emptyTableImage(std::span<const FieldSpec> fields, bool memo,
                                          std::uint8_t mark) {
    const std::size_t headerLength = kFixedHeaderSize + fields.size() * kFieldDescriptorSize + 1;
    std::vector<std::uint8_t> image(headerLength + 1, 0);
    image[0] = memo ? kFoxProWithMemo : kFoxPro;
    stampToday(std::span<std::uint8_t, 3>(image.data() + kUpdateDateOffset, 3));
    writeLe16(&image[8], static_cast<std::uint32_t>(headerLength));
    image[29] = mark;
    std::uint32_t offset = 1;  // byte 0 of a record is its deleted mark
    std::vector<std::string> names;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldSpec& field = fields[i];
        const std::string name = storedName(field.name);
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            throw StoreError("o campo " + name + " aparece duas vezes");
        }
        names.push_back(name);
        std::uint8_t* descriptor = &image[kFixedHeaderSize + i * kFieldDescriptorSize];
        std::copy(name.begin(), name.end(), descriptor);
        descriptor[11] = static_cast<std::uint8_t>(field.type);
        writeLe32(descriptor + 12, offset);
        descriptor[16] = lengthOf(field);
        descriptor[17] = field.type == 'N' ? field.decimals : 0;
        offset += descriptor[16];
    }
    if (offset > 0xFFFF) throw StoreError("os campos passam do tamanho que um registro pode ter");
    writeLe16(&image[10], offset);
    image[headerLength - 1] = kFieldsEnd;
    image[headerLength] = kEndOfFile;
    return image;
}

std::vector<std::uint8_t> emptyMemoImage() {
    std::vector<std::uint8_t> image(kMemoHeaderSize, 0);
    // Big-endian, as FoxPro keeps its memo header.
    const std::uint32_t firstFree = kMemoHeaderSize / kMemoBlockSize;
    for (int i = 0; i < 4; ++i) image[i] = static_cast<std::uint8_t>(firstFree >> (8 * (3 - i)));
    image[6] = static_cast<std::uint8_t>(kMemoBlockSize >> 8);
    image[7] = static_cast<std::uint8_t>(kMemoBlockSize);
    return image;
}

// Removes what a failed creation made, so that a second try does not meet it.
struct MadeFiles {
    std::vector<std::filesystem::path> paths;
    bool kept = false;
    ~MadeFiles() {
        if (kept) return;
        std::error_code ignored;
        for (const auto& path : paths) std::filesystem::remove(path, ignored);
    }
};

// A name no other creator uses: this process's id, a count of its own creations and the
// clock, so that two copies starting at once never write, or remove, each other's part.
std::filesystem::path partName(const std::filesystem::path& path) {
    static std::atomic<unsigned> made{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path part = path;
    part += "." + std::to_string(currentProcessId()) + "-" + std::to_string(++made) + "-" +
            std::to_string(static_cast<unsigned long long>(ticks) % 1000000u) + ".novo";
    return part;
}

// Where the file system cannot move a file into place without replacing: made under its
// own name, new (never over a file) and held from every other program until it is whole.
void writeInPlace(const std::filesystem::path& path, const std::vector<std::uint8_t>& image) {
    SystemFile file = SystemFile::createNewHeld(path);
    try {
        file.writeAt(0, image);
    } catch (...) {
        file = SystemFile();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);  // ours: made new a moment ago
        throw;
    }
}

// Written whole under a name of its own, then moved into place: an engine that opens the
// name meanwhile finds no file or the whole one, never a header without its fields.
void placeNew(MadeFiles& made, const std::filesystem::path& path,
              const std::vector<std::uint8_t>& image) {
    const std::filesystem::path part = partName(path);
    std::error_code ignored;
    bool moved = false;
    try {
        {
            SystemFile file = SystemFile::createNew(part);
            file.writeAt(0, image);
        }  // closed first: Windows moves no file that is open
        moved = SystemFile::moveIntoPlace(part, path);
    } catch (...) {
        std::filesystem::remove(part, ignored);
        throw;
    }
    if (!moved) {
        std::filesystem::remove(part, ignored);
        writeInPlace(path, image);
    }
    made.paths.push_back(path);
}

}  // namespace

std::uint8_t codePageMark(std::string_view codePage) {
    std::string digits;
    for (char c : codePage) {
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (const CodePageMark& entry : kCodePageMarks) {
        if (entry.digits == digits) return entry.mark;
    }
    return 0;
}

void createTable(const std::filesystem::path& table, std::span<const FieldSpec> fields,
                 const std::string& oemCodePage) {
    const bool memo = std::any_of(fields.begin(), fields.end(),
                                  [](const FieldSpec& field) { return field.type == 'M'; });
    const std::vector<std::uint8_t> image =
        emptyTableImage(fields, memo, codePageMark(oemCodePage));
    std::filesystem::path memoPath = table;
    memoPath.replace_extension(".fpt");
    std::error_code error;
    if (std::filesystem::exists(table, error)) {
        throw AlreadyExistsError(alreadyExists(table));
    }
    // The memo first: a table that can be found has everything it points to.
    MadeFiles made;
    if (memo) placeNew(made, memoPath, emptyMemoImage());
    placeNew(made, table, image);
    made.kept = true;
}

}  // namespace store
