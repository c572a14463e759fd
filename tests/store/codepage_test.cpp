/*
 * Checks CodePage in both directions between stored bytes and UTF-8, and its maps for upper and
 * lower case. Reading replaces what it cannot decode, while writing refuses what it cannot store.
 */
#include "store/codepage.h"

#include <gtest/gtest.h>

#include "store/table.h"

namespace {

using store::CodePage;

struct StoredText {
    const char* utf8;
    const char* cp850;
};

// Portuguese letters in their CP850 positions, as the business application stores them.
constexpr StoredText kCp850Texts[] = {
    {"", ""},
    {"plain ASCII 123", "plain ASCII 123"},
    {"Olá", "Ol\xA0"},
    {"cotação", "cota\x87\xC6o"},
    {"ÇÃÉ", "\x80\xC7\x90"},
    {"Avó º ½", "Av\xA2 \xA7 \xAB"},
};

TEST(CodePage, ConvertsBothWaysInCp850) {
    CodePage cp("CP850");
    for (const auto& c : kCp850Texts) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp.toUtf8(c.cp850), c.utf8);
        // The comparison is with a filled optional, so empty text must convert to an empty string
        // and not to a refusal.
        EXPECT_EQ(cp.fromUtf8(c.utf8), std::optional<std::string>(c.cp850));
    }
}

TEST(CodePage, RefusesTextItCannotStore) {
    CodePage cp("CP850");
    // The first four hold characters that CP850 lacks; the last two are not valid UTF-8.
    for (const char* text : {"€ 10", "ok 🤞", "en–dash", "“quoted”", "broken \xC3", "\xFF"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(cp.fromUtf8(text).has_value());
    }
}

TEST(CodePage, UndecodableStoredBytesBecomeReplacementCharacters) {
    CodePage cp("UTF-8");
    // The literal is split because \xFFb would be read as one hex escape. EF BF BD is U+FFFD in
    // UTF-8.
    EXPECT_EQ(cp.toUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(CodePage, UnknownCodePageIsAnError) {
    EXPECT_THROW(CodePage("NO-SUCH-CODEPAGE"), store::StoreError);
}

TEST(CodePage, CaseMapsFollowTheCodePage) {
    CodePage cp("CP850");
    struct Pair {
        unsigned char lower, upper;
    };
    // For example, 0x87 is ç and 0x80 is Ç.
    constexpr Pair kPairs[] = {{'a', 'A'},   {'z', 'Z'},   {0x87, 0x80},
                               {0x82, 0x90}, {0xC6, 0xC7}, {0xA0, 0xB5}};
    for (const auto& p : kPairs) {
        SCOPED_TRACE(int(p.lower));
        EXPECT_EQ(cp.upperMap()[p.lower], p.upper);
        EXPECT_EQ(cp.lowerMap()[p.upper], p.lower);
    }
    for (const unsigned char same : {0x31, 0x20, 0x2A, 0xB0}) {
        EXPECT_EQ(cp.upperMap()[same], same);
        EXPECT_EQ(cp.lowerMap()[same], same);
    }
}

}  // namespace
