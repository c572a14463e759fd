#include "store/field_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "store/table.h"

namespace store {

namespace {

// A view into the record, not a copy: it is good only as long as the record's buffer is, and it
// shows later writes to the field.
std::string_view bytesOf(const FieldDef& field, std::span<const std::uint8_t> record) {
    return {reinterpret_cast<const char*>(record.data() + field.offset), field.length};
}

// Zero bytes count as padding as well as blanks, so a field filled with zeros reads as empty.
std::string_view trimRight(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

// Numbers are stored right-aligned, so the padding to drop is on the left too. Only blanks go
// there; a leading zero byte stays.
std::string_view trimBoth(std::string_view text) {
    text = trimRight(text);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

std::string inQuotes(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out += '"';
    return out;
}

[[noreturn]] void fail(const FieldDef& field, const std::string& what) {
    throw StoreError("campo " + field.name + ": " + what);
}

void requireLength(const FieldDef& field, std::uint32_t length) {
    if (field.length != length) {
        fail(field, "o tipo " + std::string(1, field.type) + " deve ter " + std::to_string(length) +
                        " bytes, não " + std::to_string(field.length));
    }
}

// Bits are numbered from the lowest bit of the first flag byte: bit 10 is in byte 10 / 8 = 1, at
// position 10 % 8 = 2. A field without such a bit (-1), or a table without a flags field, reads as
// not set.
bool bitSet(const TableLayout& layout, int bit, std::span<const std::uint8_t> record) {
    if (bit < 0 || layout.nullFlagsField < 0) return false;
    const FieldDef& flags = layout.fields[layout.nullFlagsField];
    return (record[flags.offset + bit / 8] >> (bit % 8)) & 1;
}

// Uses the same numbering as bitSet and changes one bit, leaving the neighbours alone because they
// belong to other fields. Does nothing when there is no bit to set, so callers need not ask first.
void setBit(const TableLayout& layout, int bit, bool on, std::span<std::uint8_t> record) {
    if (bit < 0 || layout.nullFlagsField < 0) return;
    const FieldDef& flags = layout.fields[layout.nullFlagsField];
    std::uint8_t& byte = record[flags.offset + bit / 8];
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    byte = on ? (byte | mask) : (byte & ~mask);
}

// Builds the value from the highest byte down, which gives the same result whatever the byte order
// of the machine.
std::int64_t readLe64(const std::uint8_t* p) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
    return static_cast<std::int64_t>(value);
}

// Civil date of a Julian day number (the day count VFP stores in date-times).
void civilFromJulian(std::int64_t jdn, int& year, int& month, int& day) {
    // Integer arithmetic on years that start in March, so that the leap day comes last. b counts
    // 400-year cycles in quarters (146097 days each), d the years within the century, m the months
    // since March. For 2451545: a = 2483589, b = 67, c = 36465, d = 99, e = 306, m = 10, which
    // gives day 1, month 10 + 3 - 12 = 1 and year 6700 + 99 - 4800 + 1 = 2000.
    std::int64_t a = jdn + 32044;
    std::int64_t b = (4 * a + 3) / 146097;
    std::int64_t c = a - 146097 * b / 4;
    std::int64_t d = (4 * c + 3) / 1461;
    std::int64_t e = c - 1461 * d / 4;
    std::int64_t m = (5 * e + 2) / 153;
    day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

// The first four bytes hold the day number, the next four the milliseconds since midnight.
std::string dateTimeText(const FieldDef& field, std::span<const std::uint8_t> record) {
    requireLength(field, 8);
    const std::uint8_t* p = record.data() + field.offset;
    const auto julian = static_cast<std::int32_t>(readLe32(p));
    const auto millis = static_cast<std::int32_t>(readLe32(p + 4));
    // An empty date-time is all zeros, so a day number of 0 gives empty text; negative ones are
    // treated the same way.
    if (julian <= 0) return {};
    int year = 0, month = 0, day = 0;
    civilFromJulian(julian, year, month, day);
    // The clamp keeps a damaged time within the day, so the hour never exceeds 23. Fractions of a
    // second are dropped: 45296789 ms becomes 45296 s, written as 123456.
    const int seconds = std::clamp(millis, 0, 86399999) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, month, day, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

// The value is a whole number of ten-thousandths: -12345 reads as "-1.2345". It is split with
// integers, so no digit is lost to floating point.
std::string currencyText(const FieldDef& field, std::span<const std::uint8_t> record) {
    requireLength(field, 8);
    const std::int64_t value = readLe64(record.data() + field.offset);
    const bool negative = value < 0;
    // Negated as unsigned because the lowest 64-bit value has no positive counterpart in the
    // signed type. The sign is printed separately, which also keeps it for values between -1 and
    // 0, where the whole part is 0.
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(value) : std::uint64_t(value);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%04llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000),
                  static_cast<unsigned long long>(magnitude % 10000));
    return text;
}

double doubleAt(const FieldDef& field, std::span<const std::uint8_t> record) {
    requireLength(field, 8);
    // The bytes are put in order as an integer and then copied bit for bit into the double; a cast
    // would convert the number instead.
    const std::uint64_t bits = static_cast<std::uint64_t>(readLe64(record.data() + field.offset));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int32_t integerAt(const FieldDef& field, std::span<const std::uint8_t> record) {
    requireLength(field, 4);
    return static_cast<std::int32_t>(readLe32(record.data() + field.offset));
}

std::string logicalText(const FieldDef& field, std::span<const std::uint8_t> record) {
    requireLength(field, 1);
    switch (record[field.offset]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return "T";
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return "F";
        // A blank, '?' or any other byte means no value was entered and gives empty text, which is
        // different from "F".
        default:
            return {};
    }
}

std::string varCharText(const TableLayout& layout, const FieldDef& field,
                        std::span<const std::uint8_t> record) {
    std::string_view bytes = bytesOf(field, record);
    // With the bit set, the last byte is the count of bytes used; with it clear, the text may fill
    // the whole field. In a 10-byte field holding "abc" the last byte is 3.
    if (bitSet(layout, field.varLengthBit, record)) {
        const std::size_t used = static_cast<std::uint8_t>(bytes.back());
        // A count read from a damaged record may be too large, so it is limited to the bytes in
        // front of the count byte.
        bytes = bytes.substr(0, std::min<std::size_t>(used, bytes.size() - 1));
    }
    return std::string(trimRight(bytes));
}

std::uint32_t memoBlockAt(const TableLayout& layout, const FieldDef& field,
                          std::span<const std::uint8_t> record) {
    if (layout.visualFoxPro && field.length == 4) {
        return readLe32(record.data() + field.offset);
    }
    const std::string_view digits = trimBoth(bytesOf(field, record));
    std::uint32_t block = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || block > 429496728u) fail(field, "referência de memo inválida");
        block = block * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return block;
}

// --- writing -------------------------------------------------------------------------

void putPadded(const FieldDef& field, std::string_view text, bool rightAlign,
               std::span<std::uint8_t> record) {
    if (text.size() > field.length) {
        fail(field, "um texto de " + std::to_string(text.size()) + " bytes não cabe em " +
                        std::to_string(field.length) + ": encurte-o");
    }
    std::uint8_t* out = record.data() + field.offset;
    std::memset(out, ' ', field.length);
    const std::size_t start = rightAlign ? field.length - text.size() : 0;
    std::memcpy(out + start, text.data(), text.size());
}

// True for empty text as well; callers that need at least one digit must check that themselves.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string numberText(const FieldDef& field, std::string_view text) {
    std::string_view rest = text;
    std::string sign;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        if (rest.front() == '-') sign = "-";
        rest.remove_prefix(1);
    }
    const std::size_t dot = rest.find('.');
    std::string_view whole = rest.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? "" : rest.substr(dot + 1);
    if (!allDigits(whole) || !allDigits(fraction) || whole.size() + fraction.size() == 0) {
        fail(field, inQuotes(text) + " não é um número");
    }
    // Extra decimals would be lost silently; only trailing zeros may go.
    while (fraction.size() > field.decimals && fraction.back() == '0') fraction.remove_suffix(1);
    if (fraction.size() > field.decimals) {
        fail(field,
             inQuotes(text) + " tem mais de " + std::to_string(field.decimals) + " casas decimais");
    }
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    std::string out = sign + (whole.empty() ? "0" : std::string(whole));
    if (field.decimals > 0) {
        out += '.';
        out += fraction;
        out.append(field.decimals - fraction.size(), '0');
    }
    return out;
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month is checked before it is used as an index into kDays. February gets its 29th day from
// the leap-year test.
bool validDate(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    return day <= kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
}

// std::stoi throws on text that does not start with a number, so callers make sure that the range
// holds digits first.
int numberAt(std::string_view text, std::size_t pos, std::size_t count) {
    return std::stoi(std::string(text.substr(pos, count)));
}

// Accepts "YYYYMMDD", "YYYY-MM-DD", "DD/MM/YYYY" and "DD/MM/YY".
std::optional<std::string> dateDigits(std::string_view text, int epoch) {
    int year = 0, month = 0, day = 0;
    // Indexes the text without a length check, so each condition below tests the size before
    // calling it.
    const auto digitsAt = [&](std::initializer_list<std::size_t> positions) {
        return std::all_of(positions.begin(), positions.end(),
                           [&](std::size_t p) { return text[p] >= '0' && text[p] <= '9'; });
    };
    if (text.size() == 8 && allDigits(text)) {
        year = numberAt(text, 0, 4), month = numberAt(text, 4, 2), day = numberAt(text, 6, 2);
    } else if (text.size() == 10 && text[4] == '-' && text[7] == '-' &&
               digitsAt({0, 1, 2, 3, 5, 6, 8, 9})) {
        year = numberAt(text, 0, 4), month = numberAt(text, 5, 2), day = numberAt(text, 8, 2);
    } else if ((text.size() == 10 || text.size() == 8) && text[2] == '/' && text[5] == '/' &&
               digitsAt({0, 1, 3, 4, 6, 7}) && (text.size() == 8 || digitsAt({8, 9}))) {
        day = numberAt(text, 0, 2), month = numberAt(text, 3, 2);
        year = numberAt(text, 6, text.size() - 6);
        if (text.size() == 8) {
            // The two digits are put in the epoch's century and moved on by 100 years if that
            // falls before the epoch. With epoch 1950, "50" gives 1950, while "49" gives 1949 and
            // then 2049.
            year += epoch / 100 * 100;
            if (year < epoch) year += 100;
        }
    } else {
        return std::nullopt;
    }
    if (!validDate(year, month, day)) return std::nullopt;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", year, month, day);
    return std::string(digits);
}

char logicalByte(const FieldDef& field, std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper.empty()) return ' ';
    for (const char* yes : {"T", ".T.", "Y", "TRUE"}) {
        if (upper == yes) return 'T';
    }
    for (const char* no : {"F", ".F.", "N", "FALSE"}) {
        if (upper == no) return 'F';
    }
    fail(field, inQuotes(text) + " não é um valor lógico");
}

void putInteger(const FieldDef& field, std::string_view text, std::span<std::uint8_t> record) {
    requireLength(field, 4);
    long long value = 0;
    if (!text.empty()) {
        std::string digits(text);
        char* end = nullptr;
        errno = 0;
        value = std::strtoll(digits.c_str(), &end, 10);
        if (*end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) {
            fail(field, inQuotes(digits) + " não é um número inteiro que caiba no campo");
        }
    }
    writeLe32(record.data() + field.offset, static_cast<std::uint32_t>(value));
}

}  // namespace

bool isMemoField(const TableLayout& layout, const FieldDef& field) {
    switch (field.type) {
        case 'M':
        case 'G':
        case 'P':
            return true;
        // The same letter stands for two things: a double stored in the record in Visual FoxPro,
        // and a reference to binary memo data elsewhere.
        case 'B':
            return !layout.visualFoxPro;
        case 'W':
            return layout.visualFoxPro;
        default:
            return false;
    }
}

bool isBinaryStorage(const TableLayout& layout, const FieldDef& field) {
    if (!layout.visualFoxPro) return false;
    // A memo reference is binary only in its 4-byte form; a wider one is digits and is blank when
    // empty.
    if (isMemoField(layout, field)) return field.length == 4;
    return std::strchr("IBYT0Q", field.type) != nullptr;
}

// Also false for a field that has no null bit of its own.
bool isNull(const TableLayout& layout, const FieldDef& field,
            std::span<const std::uint8_t> record) {
    return bitSet(layout, field.nullBit, record);
}

FieldValue decodeField(const TableLayout& layout, const FieldDef& field,
                       std::span<const std::uint8_t> record) {
    FieldValue value;
    if (isNull(layout, field, record)) return value;
    switch (field.type) {
        case 'C':
            value.stored = trimRight(bytesOf(field, record));
            return value;
        case 'N':
        case 'F':
            value.stored = trimBoth(bytesOf(field, record));
            return value;
        case 'D':
            requireLength(field, 8);
            value.stored = trimBoth(bytesOf(field, record));
            return value;
        case 'L':
            value.stored = logicalText(field, record);
            return value;
        case 'I':
            value.stored = std::to_string(integerAt(field, record));
            return value;
        case 'Y':
            value.stored = currencyText(field, record);
            return value;
        case 'T':
            value.stored = dateTimeText(field, record);
            return value;
        case 'V':
            value.stored = varCharText(layout, field, record);
            return value;
        case 'B':
            if (layout.visualFoxPro) {
                char text[64];
                std::snprintf(text, sizeof text, "%.*f", std::min<int>(field.decimals, 18),
                              doubleAt(field, record));
                value.stored = text;
                return value;
            }
            break;
        case 'M':
            value.inMemo = true;
            value.memoBlock = memoBlockAt(layout, field, record);
            return value;
        default:
            break;
    }
    if (isMemoField(layout, field)) fail(field, "guarda dados binários, não texto");
    fail(field, "o tipo " + std::string(1, field.type) + " não pode ser lido como texto");
}

std::string rawFieldText(const TableLayout& layout, const FieldDef& field,
                         std::span<const std::uint8_t> record) {
    FieldValue value = decodeField(layout, field, record);
    return value.inMemo ? std::to_string(value.memoBlock) : std::move(value.stored);
}

void encodeField(const TableLayout& layout, const FieldDef& field, std::string_view text, int epoch,
                 std::span<std::uint8_t> record) {
    switch (field.type) {
        case 'C':
            putPadded(field, text, false, record);
            break;
        case 'V': {
            putPadded(field, text, false, record);
            const bool shorter = text.size() < field.length;
            if (shorter) record[field.offset + field.length - 1] = std::uint8_t(text.size());
            setBit(layout, field.varLengthBit, shorter, record);
            break;
        }
        case 'N':
        case 'F': {
            const std::string_view trimmed = trimBoth(text);
            putPadded(field, trimmed.empty() ? "" : numberText(field, trimmed), true, record);
            break;
        }
        case 'D': {
            requireLength(field, 8);
            const std::string_view trimmed = trimBoth(text);
            const auto digits = dateDigits(trimmed, epoch);
            if (!trimmed.empty() && !digits) {
                fail(field, inQuotes(text) + " não é uma data válida");
            }
            putPadded(field, trimmed.empty() ? "" : *digits, false, record);
            break;
        }
        case 'L':
            requireLength(field, 1);
            record[field.offset] = static_cast<std::uint8_t>(logicalByte(field, trimBoth(text)));
            break;
        case 'I':
            putInteger(field, trimBoth(text), record);
            break;
        default:
            fail(field,
                 "o tipo " + std::string(1, field.type) + " não pode ser gravado como texto");
    }
    setBit(layout, field.nullBit, false, record);
}

// The counterpart of memoBlockAt and split by the same test, so both must change together. In the
// digit form block 0 is written as blanks, which reads back as 0.
void encodeMemoPointer(const TableLayout& layout, const FieldDef& field, std::uint32_t block,
                       std::span<std::uint8_t> record) {
    if (layout.visualFoxPro && field.length == 4) {
        writeLe32(record.data() + field.offset, block);
    } else {
        putPadded(field, block == 0 ? std::string() : std::to_string(block), true, record);
    }
    setBit(layout, field.nullBit, false, record);
}

ValueType valueTypeOf(const TableLayout& layout, const FieldDef& field) {
    switch (field.type) {
        case 'C':
        case 'V':
        case 'M':
        case 'D':
        case 'T':
            return ValueType::Text;
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
            return ValueType::Number;
        case 'B':
            if (layout.visualFoxPro) return ValueType::Number;
            break;
        case 'L':
            return ValueType::Logical;
        default:
            break;
    }
    fail(field, "o tipo " + std::string(1, field.type) + " não pode ser usado num filtro");
}

// Meant for fields that valueTypeOf calls Number. NULL counts as 0, and so does a blank N or F
// field, because strtod finds no digits in it.
double numberOf(const TableLayout& layout, const FieldDef& field,
                std::span<const std::uint8_t> record) {
    if (isNull(layout, field, record)) return 0;
    switch (field.type) {
        case 'I':
            return integerAt(field, record);
        case 'B':
            return doubleAt(field, record);
        case 'Y':
            requireLength(field, 8);
            // Dividing as double is exact enough for comparing, but large amounts may lose their
            // last digits; currencyText keeps them all.
            return static_cast<double>(readLe64(record.data() + field.offset)) / 10000.0;
        default: {
            char text[256];
            const std::string_view digits = trimBoth(bytesOf(field, record));
            // strtod needs a terminating zero, which record bytes do not have, so the digits are
            // copied out, at most 255 of them.
            const std::size_t n = std::min(digits.size(), sizeof text - 1);
            std::memcpy(text, digits.data(), n);
            text[n] = '\0';
            return std::strtod(text, nullptr);
        }
    }
}

// No value and false both give false here; logicalText tells them apart.
bool logicalOf(const FieldDef& field, std::span<const std::uint8_t> record) {
    return logicalText(field, record) == "T";
}

}  // namespace store
