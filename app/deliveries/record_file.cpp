/*
 * Reads a table file into memory and judges whether it holds the wanted fields. readRecordFile
 * goes from the fixed header to the whole header, the layout, the field check and last the rows,
 * and returns at the first step that fails with the shape and the reason. Layout and bytes are
 * filled only for the shape Record, and recordBytes relies on both to cut out a row.
 */
#include "record_file.h"

#include <algorithm>
#include <fstream>

#include "app/texts/log_texts.h"
#include "store/path_text.h"
#include "store/table.h"

namespace app {
namespace {

// The business application's programmers read these names; they stay as they are. The
// first twelve are the record's fields as the program first wrote them.
constexpr store::FieldSpec kFields[] = {
    {"DOCENV_REC", 'N', 10}, {"NUMERO", 'C', 40},   {"ENVIADO", 'C', 20},    {"TIPO", 'C', 9},
    {"CONTEUDO", 'C', 100},  {"TRATADO", 'C', 19},  {"MSG_ID", 'C', 40},     {"STATUS", 'C', 12},
    {"SITUACAO", 'C', 20},   {"ALTERADO", 'C', 19}, {"MOTIVO", 'C', 160},    {"CONSULTAS", 'N', 3},
    {"INSTANCIA", 'C', 40},  {"JID", 'C', 40},      {"ENVIADO_EM", 'C', 19}, {"ENTREGUE", 'C', 19},
    {"LIDA", 'C', 19},       {"LEGENDA", 'C', 254}, {"TEXTO_SHA", 'C', 64},  {"DOC_SHA", 'C', 64},
    {"REENVIO", 'N', 10},    {"ORIGEM", 'C', 40},
};
// oldRecordFields() cuts kFields here, so a field inserted or moved among the first twelve would
// change which files pass as the old record.
constexpr std::size_t kOldFieldCount = 12;

// Bounds the buffer that is allocated from a length the file itself states.
constexpr std::uint32_t kLongestHeader = 65536;

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast is needed because toupper is undefined for a negative char, which a byte
               // above 127 can be.
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// Empty when the layout holds the fields as asked.
std::string missingField(const store::TableLayout& layout, std::span<const store::FieldSpec> fields,
                         bool exactly) {
    // Hidden fields are left out of the count, so they alone do not make an exact match fail.
    std::size_t visible = 0;
    for (const store::FieldDef& f : layout.fields) visible += f.hidden ? 0 : 1;
    if (exactly && visible != fields.size()) {
        return texto::kTabelaDe + std::to_string(visible) + texto::kCampos;
    }
    for (const store::FieldSpec& spec : fields) {
        const store::FieldDef* f = layout.find(spec.name);
        if (!f) return texto::kTabelaSemOCampo + std::string(spec.name);
        // Without `exactly` it is enough that the field exists: its type and length are not
        // compared, and further fields are accepted.
        if (exactly &&
            (f->type != spec.type || f->length != spec.length || !sameName(f->name, spec.name))) {
            return texto::kTabelaCujoCampo + std::string(spec.name) + texto::kEOutro;
        }
    }
    return {};
}

}  // namespace

std::span<const store::FieldSpec> recordFields() { return kFields; }

std::span<const store::FieldSpec> oldRecordFields() {
    return std::span<const store::FieldSpec>(kFields, kOldFieldCount);
}

RecordFile readRecordFile(const std::filesystem::path& path,
                          std::span<const store::FieldSpec> fields, bool exactly) {
    RecordFile file;
    std::ifstream in(path, std::ios::binary);
    if (!in) return file;
    // The header first, then the size: rows appended meanwhile only make the file longer
    // than the count read, never shorter.
    std::vector<std::uint8_t> fixed(store::kFixedHeaderSize);
    in.read(reinterpret_cast<char*>(fixed.data()), std::streamsize(fixed.size()));
    if (in.gcount() != std::streamsize(fixed.size())) {
        file.shape = RecordShape::Unreadable;
        file.why = texto::kMenorQueCabecalho;
        return file;
    }
    const std::uint32_t headerLength = store::announcedHeaderLength(fixed);
    // The lower bound also keeps the copy below inside `bytes` and the remaining length above
    // zero.
    if (headerLength <= store::kFixedHeaderSize || headerLength > kLongestHeader) {
        file.shape = RecordShape::Unreadable;
        file.why = texto::kSemCabecalho;
        return file;
    }
    std::vector<std::uint8_t> bytes(headerLength);
    std::copy(fixed.begin(), fixed.end(), bytes.begin());
    in.read(reinterpret_cast<char*>(bytes.data() + fixed.size()),
            std::streamsize(headerLength - fixed.size()));
    if (in.gcount() != std::streamsize(headerLength - fixed.size())) {
        file.shape = RecordShape::Unreadable;
        file.why = texto::kMenorQueSeuCabecalho;
        return file;
    }
    file.announced = store::announcedRecordCount(fixed);
    // Parsed as if the count were zero: the rows are counted from what is there.
    std::vector<std::uint8_t> header = bytes;
    // Changed in the copy only; `bytes` keeps the header as read, with the file's own count.
    store::writeLe32(header.data() + store::kRecordCountOffset, 0);
    store::TableLayout layout;
    try {
        layout = store::parseLayout(header, headerLength);
    } catch (const store::StoreError& error) {
        file.shape = RecordShape::Unreadable;
        file.why = error.what();
        return file;
    }
    if (std::string missing = missingField(layout, fields, exactly); !missing.empty()) {
        file.shape = RecordShape::Foreign;
        file.why = missing;
        return file;
    }
    // Whole rows only, and no more than the header counts (nor than the file holds: a
    // damaged count can be any number).
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    // A failed size query gives no rows, and the comparison keeps the unsigned subtraction from
    // wrapping when the file ends at its header.
    const std::uint64_t there = !error && size > headerLength ? size - headerLength : 0;
    // Widened to 64 bits before multiplying, so a huge count does not wrap. With 5 rows announced,
    // 100 bytes a row and 350 bytes there, 350 are read, 3 rows are whole and the last 50 bytes
    // are cut off again.
    const std::size_t wanted = std::size_t(
        std::min<std::uint64_t>(std::uint64_t(file.announced) * layout.recordLength, there));
    bytes.resize(headerLength + wanted);
    in.read(reinterpret_cast<char*>(bytes.data() + headerLength), std::streamsize(wanted));
    // Counted from the bytes really read, in case the read gives fewer than the size promised.
    const std::uint32_t whole =
        static_cast<std::uint32_t>(std::size_t(in.gcount()) / layout.recordLength);
    bytes.resize(headerLength + std::size_t(whole) * layout.recordLength);
    layout.recordCount = whole;
    file.shape = RecordShape::Record;
    file.layout = std::move(layout);
    file.bytes = std::move(bytes);
    return file;
}

// `recNo` must lie between 1 and layout.recordCount; it is not checked here. The span points into
// file.bytes, so it is valid only while `file` lives unchanged.
std::span<const std::uint8_t> recordBytes(const RecordFile& file, std::uint32_t recNo) {
    return std::span<const std::uint8_t>(file.bytes)
        .subspan(std::size_t(file.layout.recordOffset(recNo)), file.layout.recordLength);
}

}  // namespace app
