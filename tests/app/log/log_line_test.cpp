/*
 * Pins down the text format of a log event in both directions. Escaping comes first, because the
 * format rests on it: a line feed ends an event and a tab ends a field, so neither may appear raw
 * inside a value. The later tests build whole lines with fileLine, take them apart with
 * parseLogLine, and compare with the shorter form that consoleLine gives to people.
 */
#include "app/log/log_line.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
    const char* what;
    std::string text;
    std::string escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.what; }

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, KeepsOneEventOnOneLineAndReadsBack) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(app::escapeLogText(c.text), c.escaped);
    EXPECT_EQ(app::unescapeLogText(c.escaped), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Escape,
    ::testing::Values(EscapeCase{"plain", "Olá, pedido 123", "Olá, pedido 123"},
                      EscapeCase{"line breaks", "a\r\nb\nc\rd", "a\\r\\nb\\nc\\rd"},
                      EscapeCase{"tab separates fields", "a\tb", "a\\tb"},
                      EscapeCase{"backslash of a Windows path", "C:\\App\\n.pdf",
                                 "C:\\\\App\\\\n.pdf"},
                      EscapeCase{"control characters",
                                 std::string("a\x01"
                                             "b\x1b"
                                             "c\x7f",
                                             6),
                                 "a\\x01b\\x1bc\\x7f"},
                      EscapeCase{"nul", std::string("a\0b", 3), "a\\x00b"},
                      EscapeCase{"unicode line and paragraph separators", "a\u2028b\u2029c\u0085d",
                                 "a\\u2028b\\u2029c\\u0085d"},
                      EscapeCase{"emoji untouched", "deu certo 😍", "deu certo 😍"}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name) {
            // GoogleTest accepts only letters, digits and underscores in these names. The cast
            // matters because isalnum is undefined for a negative char.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// The error value holds a line feed, a tab and an equals sign, so it reads back only if the first
// two are escaped and the field is split at its first equals sign.
app::LogEvent rowEvent() {
    return {"row",
            {{"record", "3"},
             {"kind", "document"},
             {"number", "5511987654321"},
             {"error", "HTTP 400\n{\"message\":[\"a=b\"]}\ttab"},
             {"path", "/srv/app/docs/fatura 123.pdf"}}};
}

TEST(LogLine, FileLineIsOneLineOfTabSeparatedFieldsThatReadsBack) {
    const std::string line = app::fileLine("2026-03-05T14:07:31.042-03:00", 4242, rowEvent());
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one event, one line";
    // Searching backwards from position 0 can match only there, so this is a starts-with test.
    EXPECT_EQ(line.rfind("2026-03-05T14:07:31.042-03:00\t4242\trow\trecord=3\tkind=document\t", 0),
              0u)
        << line;

    // The line still has its line feed here; the last field must read back without it.
    const auto parsed = app::parseLogLine(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->time, "2026-03-05T14:07:31.042-03:00");
    EXPECT_EQ(parsed->pid, 4242);
    EXPECT_EQ(parsed->event.kind, "row");
    ASSERT_EQ(parsed->event.fields.size(), rowEvent().fields.size());
    for (std::size_t i = 0; i < rowEvent().fields.size(); ++i) {
        EXPECT_EQ(parsed->event.fields[i].key, rowEvent().fields[i].key);
        EXPECT_EQ(parsed->event.fields[i].value, rowEvent().fields[i].value);
    }
}

TEST(LogLine, ConsoleLineShowsTheTextBareAndTheOtherFieldsNamed) {
    const app::LogEvent locked{"locked", {{"record", "1"}, {app::kTextField, "locked by x"}}};
    EXPECT_EQ(app::consoleLine("T", locked), "T locked record=1 locked by x");
    EXPECT_EQ(app::consoleLine("T", {"end", {{"why", "tray menu Fechar"}}}),
              "T end why=tray menu Fechar");
    // The kind "message" is left out on the console, while line breaks stay escaped so the event
    // keeps to one line.
    EXPECT_EQ(app::consoleLine("T", {"message", {{app::kTextField, "linha 1\r\nlinha 2"}}}),
              "T linha 1\\r\\nlinha 2");
}

TEST(LogLine, ForeignOrTornLinesAreNotTakenForEvents) {
    // In turn: nothing at all, no tabs, a pid that is no number, a field without an equals sign,
    // and an empty time.
    for (const char* line : {"", "hello world", "2026-03-05T14:07:31\tnot-a-pid\trow",
                             "2026-03-05T14:07:31\t12\trow\tno-equals-sign", "\t12\trow"}) {
        EXPECT_FALSE(app::parseLogLine(line)) << line;
    }
}

}  // namespace
