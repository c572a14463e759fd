/*
 * Compiles filter expressions against a small DBF image built in memory and checks which rows each
 * lets through. The fixture parses the layout from the image; matching() compiles one expression,
 * tries it on the rows in order and returns their numbers as one string, so most checks are a
 * table of expression and expected string. Further tables cover the column and wording of errors,
 * the limits on length and nesting, and the syntax check that needs no layout. The last test
 * builds an image per accented letter to check case mapping both ways.
 */
#include "store/filter.h"

#include <gtest/gtest.h>

#include "store/table.h"
#include "support/dbf_builder.h"

namespace {

using store::StoreError;
using store_test::DbfBuilder;

// Three rows in CP850; the third is marked deleted (filters still see it, DELETED() is .T.).
class FilterTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so image_ has to stay declared above
    // layout_, which is parsed out of it. The bytes \xC6 and \x82 are ã and é in CP850, while the
    // expressions in the tests spell those letters in UTF-8.
    FilterTest()
        : image_(DbfBuilder(0x03, {{"STATUS", 'C', 1},
                                   {"NAME", 'C', 10},
                                   {"VALOR", 'N', 8, 2},
                                   {"ATIVO", 'L', 1},
                                   {"DATA", 'D', 8}})
                     .row({"E", "Jo\xC6o", "   12.50", "T", "20240315"})
                     .row({" ", "maria", "    0.00", "F", ""})
                     .row({"P", "  Z\x82", "   -3.00", " ", ""}, true)
                     .bytes()),
          layout_(store::parseLayout(image_, image_.size())),
          codePage_("CP850") {}

    // The numbers of the rows the expression lets through, e.g. "13".
    std::string matching(const std::string& expression) {
        const auto filter = store::Filter::compile(expression, layout_, codePage_);
        std::string rows;
        for (std::uint32_t recNo = 1; recNo <= layout_.recordCount; ++recNo) {
            const std::span<const std::uint8_t> record(image_.data() + layout_.recordOffset(recNo),
                                                       layout_.recordLength);
            // Row numbers are joined without a separator, which reads unambiguously as long as the
            // image has fewer than ten rows.
            if (filter.matches({record, nullptr})) rows += std::to_string(recNo);
        }
        return rows;
    }

    std::vector<std::uint8_t> image_;
    store::TableLayout layout_;
    store::CodePage codePage_;
};

TEST_F(FilterTest, SelectsTheRowsTheExpressionHoldsFor) {
    struct Case {
        const char* expression;
        const char* rows;
    };
    // With = the comparison goes as far as the literal does, so 'Jo' finds João and '' finds every
    // row; == counts the padding too, so NAME == 'João' fails until TRIM() takes the spaces off.
    // Field names ignore case but literals do not: 'E' differs from 'e', hence "123". A blank
    // logical is both false and empty, and a blank date sorts below '2024'. NAME < 'K' takes row 3
    // because its leading spaces sort below letters.
    constexpr Case kCases[] = {
        {" STATUS <> 'E'  ", "23"},
        {"STATUS = 'E'", "1"},
        {"STATUS == \"E\"", "1"},
        {"STATUS # 'E'", "23"},
        {"STATUS != 'E'", "23"},
        {"[E] = STATUS", "1"},
        {"status <> 'e'", "123"},
        {"NAME = 'Jo'", "1"},
        {"NAME = ''", "123"},
        {"NAME == 'João'", ""},
        {"TRIM(NAME) == 'João'", "1"},
        {"RTRIM(NAME) + '!' == 'maria!'", "2"},
        {"UPPER(NAME) = 'MARIA'", "2"},
        {"UPPER(NAME) = 'JOÃO'", "1"},
        {"LOWER(NAME) = 'joão'", "1"},
        {"ALLTRIM(NAME) == 'Zé'", "3"},
        {"LTRIM(NAME) = 'Zé'", "3"},
        {"NAME < 'K'", "13"},
        {"NAME >= 'm'", "2"},
        {"'ar' $ NAME", "2"},
        {"STATUS + NAME = 'EJo'", "1"},
        {"VALOR > 0", "1"},
        {"VALOR >= 0", "12"},
        {"VALOR < -2.5", "3"},
        {"VALOR = 12.5", "1"},
        {"-VALOR = 3", "3"},
        {"VALOR + 1 <= 1", "23"},
        {"ATIVO", "1"},
        {".NOT. ATIVO", "23"},
        {"!ATIVO .and. STATUS <> 'E'", "23"},
        {"ATIVO = .T.", "1"},
        {"ATIVO <> .F.", "1"},
        {"EMPTY(DATA)", "23"},
        {"EMPTY(VALOR)", "2"},
        {"EMPTY(STATUS)", "2"},
        {"EMPTY(ATIVO)", "23"},
        {"DATA >= '2024'", "1"},
        {"DELETED()", "3"},
        {"STATUS = 'E' .OR. VALOR < 0", "13"},
        {"(STATUS = 'E' .OR. STATUS = 'P') .AND. VALOR > 0", "1"},
        {"STATUS = 'E' .OR. STATUS = 'P' .AND. VALOR > 0", "1"},
        {"docenv->STATUS = 'P'", "3"},
        {".T.", "123"},
        {".F.", ""},
        {"   ", "123"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(matching(c.expression), c.rows);
    }
}

// A character field compared with a literal is tested on the record's bytes; the same
// comparison written so that it goes through the general evaluation (field + '') must
// select the same rows for every operator, for literals shorter, as long as and longer
// than the field, empty ones, and bytes above 127.
TEST_F(FilterTest, FieldVersusLiteralAgreesWithTheGeneralEvaluation) {
    const char* kOperators[] = {"=", "==", "<>", "#", "<", "<=", ">", ">="};
    const char* kComparisons[] = {
        "STATUS {} 'E'",          "STATUS {} ''",  "STATUS {} 'E '",  "STATUS {} 'EE'",
        "STATUS {} ' '",          "STATUS {} 'P'", "NAME {} 'maria'", "NAME {} 'maria     '",
        "NAME {} 'maria      x'", "NAME {} 'Jo'",  "NAME {} 'João'",  "NAME {} '  Zé'",
        "NAME {} '          '",   "NAME {} ''",
    };
    for (const char* comparison : kComparisons) {
        for (const char* op : kOperators) {
            std::string direct = comparison;
            direct.replace(direct.find("{}"), 2, op);
            std::string general = direct;
            // The first space is the one after the field name, even when the literal holds spaces
            // itself: NAME <> 'Jo' becomes NAME + '' <> 'Jo'. Adding the empty text changes the
            // form of the left side and not its value.
            general.insert(general.find(' '), " + ''");
            SCOPED_TRACE(direct + " against " + general);
            EXPECT_EQ(matching(direct), matching(general));
        }
    }
}

// An expression that must not compile, with the place and a part of the wording of its error.
// Columns count from 1.
struct BadFilter {
    const char* expression;
    int column;
    const char* says;
};

// An error at the end of the text points one past the last character: "STATUS <> " has 10
// characters and reports column 11. A type mismatch points at the operator (column 8 in STATUS =
// 1), a wrong argument at the argument (column 7 in UPPER(VALOR)), and an unclosed literal at its
// opening quote.
constexpr BadFilter kBadFilters[] = {
    {"STATUS <> ", 11, "o fim do texto"},
    {"STATUSX = 'E'", 1, "a tabela não tem o campo STATUSX"},
    {"STATUS = 'E", 10, "não foi fechado"},
    {"STATUS = 1", 8, "não se compara um valor texto com um numérico"},
    {"VALOR", 1, "lógico"},
    {"STATUS = 'E' .AND.", 19, "o fim do texto"},
    {"STATUS = 'E' .XOR. .T.", 14, "operador desconhecido"},
    {"FOO(STATUS)", 1, "função desconhecida FOO"},
    {"UPPER(VALOR) = 'X'", 7, "pede um valor texto"},
    {"(STATUS = 'E'", 14, "esperado ')'"},
    {"STATUS = 'E' )", 14, "inesperado: ')'"},
    {"ATIVO < .T.", 7, "igualdade"},
    {"NAME = '€'", 8, "CP850"},
    {"STATUS @ 'E'", 8, "caractere inesperado '@'"},
    {"DELETED(1)", 9, "esperado ')'"},
    {"NAME - 'x' = ''", 6, "não se aplica"},
    {"ATIVO .AND. NAME", 13, "lógico"},
};

TEST_F(FilterTest, ErrorsSayWhereAndWhat) {
    for (const auto& bad : kBadFilters) {
        SCOPED_TRACE(bad.expression);
        try {
            store::Filter::compile(bad.expression, layout_, codePage_);
            ADD_FAILURE() << "compiled";
        } catch (const StoreError& e) {
            const std::string text = e.what();
            // The colon closes the number, so that an expected column 1 is not satisfied by a
            // message about column 14.
            EXPECT_NE(text.find("coluna " + std::to_string(bad.column) + ":"), std::string::npos)
                << text;
            EXPECT_NE(text.find(bad.says), std::string::npos) << text;
        }
    }
}

std::string repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// Deep nesting or endless chains must end in an error, not in the end of the stack.
TEST_F(FilterTest, NestingAndLengthAreBounded) {
    struct Case {
        std::string expression;
        const char* says;  // nullptr: compiles
    };
    // 64 levels compile and 65 do not, whether they come from parentheses, .NOT., minus signs or
    // function calls. For the length, 333 links of 12 characters plus ATIVO make 4001 characters
    // and compile, while 500 links make 6005 and are refused. The 5000 open parentheses are
    // reported as too long and not as too deep, so the length has to be checked before the nesting
    // gets that far.
    const Case cases[] = {
        {repeated("(", 64) + "ATIVO" + repeated(")", 64), nullptr},
        {repeated("(", 65) + "ATIVO" + repeated(")", 65), "mais de 64 níveis"},
        {repeated("(", 5000), "filtro longo demais"},
        {repeated(".NOT. ", 65) + "ATIVO", "mais de 64 níveis"},
        {"VALOR = " + repeated("-", 65) + "1", "mais de 64 níveis"},
        {repeated("UPPER(", 65) + "NAME" + repeated(")", 65) + " = 'X'", "mais de 64 níveis"},
        {repeated("ATIVO .AND. ", 333) + "ATIVO", nullptr},
        {repeated("ATIVO .AND. ", 500) + "ATIVO", "filtro longo demais"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression.substr(0, 40));
        if (!c.says) {
            EXPECT_NO_THROW(store::Filter::compile(c.expression, layout_, codePage_));
            continue;
        }
        try {
            store::Filter::compile(c.expression, layout_, codePage_);
            ADD_FAILURE() << "compiled";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // The syntax check must refuse the same texts, so the limits cannot depend on knowing the
        // fields. Cases that compile have already gone on to the next turn.
        EXPECT_THROW(store::Filter::checkSyntax(c.expression), StoreError);
    }
}

// compile() refuses an unknown field, as in the STATUSX case above; checkSyntax() is given no
// layout to look one up in, so ANYFIELD and OTHER pass and the form alone decides.
TEST(FilterSyntax, ChecksSyntaxWithoutKnowingTheFields) {
    EXPECT_NO_THROW(store::Filter::checkSyntax("ANYFIELD = 'E' .AND. UPPER(OTHER) = 'X'"));
    for (const char* bad : {"STATUS <>", "'open", "A = = B", "UPPER()", "(A"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(store::Filter::checkSyntax(bad), StoreError);
    }
}

}  // namespace

namespace {

// Every accented letter of code page 850 and its capital, as the code page's table has
// them (lower, upper): UPPER() and LOWER() turn each into the other, and ÿ, whose capital
// the page lacks, stays as it is.
struct CasePair {
    // The letter as the record stores it. The UTF-8 forms below go into the expression's literals,
    // so each check also depends on their conversion to the code page.
    unsigned char lower, upper;
    const char* utf8Lower;
    const char* utf8Upper;
};
constexpr CasePair kCp850Pairs[] = {
    {0x85, 0xB7, "à", "À"}, {0xA0, 0xB5, "á", "Á"}, {0x83, 0xB6, "â", "Â"}, {0xC6, 0xC7, "ã", "Ã"},
    {0x84, 0x8E, "ä", "Ä"}, {0x86, 0x8F, "å", "Å"}, {0x91, 0x92, "æ", "Æ"}, {0x87, 0x80, "ç", "Ç"},
    {0x8A, 0xD4, "è", "È"}, {0x82, 0x90, "é", "É"}, {0x88, 0xD2, "ê", "Ê"}, {0x89, 0xD3, "ë", "Ë"},
    {0x8D, 0xDE, "ì", "Ì"}, {0xA1, 0xD6, "í", "Í"}, {0x8C, 0xD7, "î", "Î"}, {0x8B, 0xD8, "ï", "Ï"},
    {0xD0, 0xD1, "ð", "Ð"}, {0xA4, 0xA5, "ñ", "Ñ"}, {0x95, 0xE3, "ò", "Ò"}, {0xA2, 0xE0, "ó", "Ó"},
    {0x93, 0xE2, "ô", "Ô"}, {0xE4, 0xE5, "õ", "Õ"}, {0x94, 0x99, "ö", "Ö"}, {0x9B, 0x9D, "ø", "Ø"},
    {0x97, 0xEB, "ù", "Ù"}, {0xA3, 0xE9, "ú", "Ú"}, {0x96, 0xEA, "û", "Û"}, {0x81, 0x9A, "ü", "Ü"},
    {0xEC, 0xED, "ý", "Ý"}, {0xE7, 0xE8, "þ", "Þ"},
};

TEST(FilterCase, UpperAndLowerPairEveryAccentedLetterOfCodePage850) {
    for (const CasePair& pair : kCp850Pairs) {
        SCOPED_TRACE(pair.utf8Lower);
        // Row 1 holds the small letter and row 2 the capital, each between plain letters: for à
        // the bytes are 61 85 7A and 41 B7 5A. UPPER() must turn both into 41 B7 5A, and LOWER()
        // both into 61 85 7A.
        const std::vector<std::uint8_t> image =
            DbfBuilder(0x03, {{"NAME", 'C', 3}})
                .row({std::string("a") + char(pair.lower) + "z"})
                .row({std::string("A") + char(pair.upper) + "Z"})
                .bytes();
        const store::TableLayout layout = store::parseLayout(image, image.size());
        const store::CodePage codePage("CP850");
        const auto rows = [&](const std::string& expression) {
            const auto filter = store::Filter::compile(expression, layout, codePage);
            std::string matched;
            for (std::uint32_t recNo = 1; recNo <= layout.recordCount; ++recNo) {
                const std::span<const std::uint8_t> record(
                    image.data() + layout.recordOffset(recNo), layout.recordLength);
                if (filter.matches({record, nullptr})) matched += std::to_string(recNo);
            }
            return matched;
        };
        EXPECT_EQ(rows(std::string("UPPER(NAME) = 'A") + pair.utf8Upper + "Z'"), "12");
        EXPECT_EQ(rows(std::string("LOWER(NAME) = 'a") + pair.utf8Lower + "z'"), "12");
        // Without a case function just row 1 matches, which shows that the rows really differ and
        // that the "12" above comes from the mapping.
        EXPECT_EQ(rows(std::string("NAME = 'a") + pair.utf8Lower + "z'"), "1");
    }
    // One row with ÿ (0x98) in a field one byte wide: an UPPER() that put another byte in its
    // place would fail the comparison.
    const std::vector<std::uint8_t> image =
        DbfBuilder(0x03, {{"NAME", 'C', 1}}).row({std::string(1, char(0x98))}).bytes();
    const store::TableLayout layout = store::parseLayout(image, image.size());
    const store::CodePage codePage("CP850");  // the filter reads its case maps as it runs
    const auto filter = store::Filter::compile("UPPER(NAME) = 'ÿ'", layout, codePage);
    EXPECT_TRUE(filter.matches(
        {std::span<const std::uint8_t>(image.data() + layout.recordOffset(1), layout.recordLength),
         nullptr}));
}

}  // namespace
