// Tables written by python3-dbf read correctly, and what we write reads back correctly there,
// with every byte we had no reason to touch left as it was.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <span>

#include "store/table_create.h"
#include "support/python_fixture.h"
#include "support/table_steps.h"

namespace {

using store_test::editField;
using store_test::openFiltered;

using nlohmann::json;
using store::Table;
using store_test::dumpTable;
using store_test::PythonTableTest;
using store_test::readBytes;

// Rows 2 and 4 are the ones the filter STATUS <> 'E' finds: row 1 is already 'E' and row 3 is
// deleted. The accents, the blanks before a line break and the negative number are there to be
// carried through unchanged.
const json kQueueRows = json::parse(R"([
  {"STATUS": "E", "WHATSAPP": "5511999990001", "MSGDOC": "Olá, sua cotação está pronta",
   "PATH_DOC": "C:\\DOCS\\a.pdf", "DATA": "2024-03-15", "VALOR": 12.5},
  {"STATUS": "", "WHATSAPP": "(11) 98765-4321", "MSGDOC": "Ação nº 2 - ½ preço",
   "PATH_DOC": "", "DATA": "1999-12-31", "VALOR": -3.25},
  {"STATUS": "P", "WHATSAPP": "5511999990003", "MSGDOC": "apagada", "_deleted": true},
  {"STATUS": " ", "WHATSAPP": "5511999990004", "MSGDOC": "Três linhas\r\nÀ vista  \r\nfim",
   "PATH_DOC": "/srv/docs/CTe 1.xml"}
])");

// What our text reading of a field must give for the value the dump printed.
std::string expectedText(const std::string& field, const json& value) {
    if (value.is_null()) return "";
    // The dump prints dates with dashes and our text has none: "2024-03-15" becomes "20240315".
    if (field == "DATA") {
        std::string date = value.get<std::string>();
        std::erase(date, '-');
        return date;
    }
    // JSON drops trailing zeros while our text keeps two decimals, so 12.5 is expected as "12.50"
    // and -3.25 as "-3.25".
    if (value.is_number()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value.get<double>());
        return text;
    }
    // Blanks go from the very end alone. In row 4's message the two before the line break stay.
    std::string text = value.get<std::string>();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The visible rows and every field, read by us, next to python's dump of the same file.
void expectSameAsDump(Table& table, const json& dump) {
    // Index into the dump, moved in step with the table. The dump lists deleted rows too and the
    // table does not show them, so the loop steps over those before comparing.
    std::size_t row = 0;
    for (table.first(); !table.eof(); table.next()) {
        while (row < dump.size() && dump[row]["_deleted"].get<bool>()) ++row;
        // Must come before dump[row] is used: a table showing more rows than the dump would
        // otherwise index past its end. A failure here leaves this helper, not the calling test.
        ASSERT_LT(row, dump.size());
        SCOPED_TRACE("row " + std::to_string(row + 1));
        EXPECT_EQ(table.recNo(), dump[row]["_recno"].get<std::uint32_t>());
        for (const auto& [field, value] : dump[row].items()) {
            // Names starting with an underscore, such as _recno and _deleted, are the dump's own
            // and not fields of the table.
            if (field.front() == '_') continue;
            EXPECT_EQ(table.fieldText(field), expectedText(field, value)) << field;
        }
        ++row;
    }
}

class RoundTrip : public PythonTableTest {};

TEST_P(RoundTrip, ReadsWhatPythonWrote) {
    const auto path = makeDocenv(kQueueRows);
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    expectSameAsDump(table, dumpTable(path));
    table.first();
    table.next();
    EXPECT_EQ(table.fieldText("MSGDOC"), "Ação nº 2 - ½ preço");

    // Filters read memo fields too, and fold case in the code page.
    const std::pair<const char*, std::vector<std::uint32_t>> kFilters[] = {
        {"'cotação' $ MSGDOC", {1}},
        {"UPPER(MSGDOC) = 'AÇÃO'", {2}},
        {"'\r\n' $ MSGDOC .OR. VALOR < 0", {2, 4}},
        {"EMPTY(PATH_DOC) .AND. !EMPTY(DATA)", {2}},
        {"DELETED()", {}},
    };
    // The filter is changed on the open table, and first() starts each scan afresh. UPPER(MSGDOC)
    // = 'AÇÃO' expects row 2 though its text goes on after that word, so = is satisfied by a
    // matching beginning. DELETED() expects no rows because row 3 stays hidden even from a filter
    // that asks for it.
    for (const auto& [filter, rows] : kFilters) {
        SCOPED_TRACE(filter);
        table.setFilter(filter);
        table.setFiltered(true);
        std::vector<std::uint32_t> seen;
        for (table.first(); !table.eof(); table.next()) seen.push_back(table.recNo());
        EXPECT_EQ(seen, rows);
    }
}

TEST_P(RoundTrip, TheDispatcherMarksOneRowAndPythonSeesOnlyThat) {
    const auto path = makeDocenv(kQueueRows);
    const json dumpBefore = dumpTable(path);
    const auto bytesBefore = readBytes(path);

    Table table(env, "SisRaiz", "DOCENV.dbf");
    // Each pass marks the first row still unmarked, so the second pass finds the next one: row 2,
    // then row 4, with the deleted row 3 passed over.
    for (const std::uint32_t expectedRow : {2u, 4u}) {
        // In the first pass the table has never been opened, so close() has to accept a closed
        // table.
        table.close();
        table.setFiltered(false);
        table.setFilter(" STATUS <> 'E'  ");
        table.open();
        table.setFiltered(true);
        table.first();
        ASSERT_FALSE(table.isEmpty());
        ASSERT_EQ(table.recNo(), expectedRow);
        EXPECT_FALSE(table.fieldText("WHATSAPP").empty());
        editField(table, "STATUS", "E");
        table.post();
        EXPECT_EQ(table.recNo(), expectedRow) << "the posted row stays current";
        // The row no longer satisfies the filter after the post, yet it must stay readable until
        // the table is moved or reopened.
        EXPECT_EQ(table.fieldText("STATUS"), "E");
    }
    table.close();
    table.open();
    table.setFiltered(true);
    EXPECT_TRUE(table.isEmpty());

    json dumpAfter = dumpTable(path);
    json expected = dumpBefore;
    // Dump indexes count from 0, so 1 and 3 are rows 2 and 4. Comparing the whole dump also covers
    // the other fields and the deletion marks.
    expected[1]["STATUS"] = "E";
    expected[3]["STATUS"] = "E";
    EXPECT_EQ(dumpAfter, expected);

    const auto bytesAfter = readBytes(path);
    ASSERT_EQ(bytesAfter.size(), bytesBefore.size());
    // The header keeps its own length in bytes 8 and 9 and the record length in bytes 10 and 11,
    // low byte first. Bytes 0x61 and 0x01 would give 0x0161, which is 353. The shift binds tighter
    // than the |, so no brackets are needed.
    const std::size_t headerLength = bytesBefore[8] | bytesBefore[9] << 8;
    const std::size_t recordLength = bytesBefore[10] | bytesBefore[11] << 8;
    // Collects every differing offset in the file, header included, so a post that altered the
    // header or a neighbouring field would show up as an extra entry.
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < bytesAfter.size(); ++i) {
        if (bytesAfter[i] != bytesBefore[i]) changed.push_back(i);
    }
    // STATUS is the first field: byte 1 of records 2 and 4.
    EXPECT_EQ(changed, (std::vector<std::size_t>{headerLength + recordLength + 1,
                                                 headerLength + 3 * recordLength + 1}));
}

TEST_P(RoundTrip, AccentedTextWeWriteReadsBackInPython) {
    const auto path = makeDocenv(json::array({kQueueRows[0]}));
    // The line break inside the text must survive both ways, whether MSGDOC is a memo or a plain
    // character field.
    const std::string message = "Atenção: reunião às 15h\r\nÁgua, pão e maçã";
    Table table(env, "SisRaiz", "DOCENV.dbf");
    table.open();
    editField(table, "MSGDOC", message);
    table.setFieldText("WHATSAPP", "5521987654321");
    table.setFieldText("VALOR", "7.5");
    // Read day first, with the two-digit year placed in this century: "01/02/25" is 1 February
    // 2025, as the dump below must say.
    table.setFieldText("DATA", "01/02/25");
    table.post();
    EXPECT_EQ(table.fieldText("MSGDOC"), message);

    const json dump = dumpTable(path);
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0]["MSGDOC"], message);
    EXPECT_EQ(dump[0]["WHATSAPP"], "5521987654321");
    EXPECT_EQ(dump[0]["VALOR"], 7.5);
    EXPECT_EQ(dump[0]["DATA"], "2025-02-01");
    // This field was not edited, so it must come through the post as python wrote it.
    EXPECT_EQ(dump[0]["PATH_DOC"], "C:\\DOCS\\a.pdf");

    table.close();
    // Reopening makes the text come from the file again and not from what the table held after the
    // post.
    table.open();
    EXPECT_EQ(table.fieldText("MSGDOC"), message);
}

TEST_P(RoundTrip, Dados2FirstRowEditTouchesOnlyTheInstanceFields) {
    const auto path = dir / "DADOS2.dbf";
    store_test::makeTable(path, "dados2", GetParam().format, GetParam().memo,
                          json::parse(R"([{"RAZAO": "Padaria São João Ltda", "CNPJ":
                          "12.345.678/0001-90", "EVOA_NOME": "antiga", "EVOA_SENHA": "x",
                          "ATIVO": true, "DTCAD": "2020-01-31"},
                          {"RAZAO": "Segunda", "EVOA_NOME": "outra"}])"));
    const json dumpBefore = dumpTable(path);
    const auto bytesBefore = readBytes(path);

    // A separate environment, because the fixture's own one registers just "SisRaiz" and this
    // table is opened under another alias.
    store::Environment company;
    company.registerAlias("TarvoDBF", dir.path());
    Table table(company, "TarvoDBF", "DADOS2.dbf");
    table.open();
    // No filter is set and open() stands on the first row, so the edit goes to row 1, and the
    // second row must stay as it was.
    editField(table, "EVOA_NOME", "vexto-loja1");
    table.setFieldText("EVOA_SENHA", "k3y9d8s7a6f5g4h3j2k1l0");
    table.post();
    table.close();

    json expected = dumpBefore;
    expected[0]["EVOA_NOME"] = "vexto-loja1";
    expected[0]["EVOA_SENHA"] = "k3y9d8s7a6f5g4h3j2k1l0";
    EXPECT_EQ(dumpTable(path), expected);

    const auto bytesAfter = readBytes(path);
    // Equal sizes show that no row was appended, and they let the loop below use one index for
    // both copies.
    ASSERT_EQ(bytesAfter.size(), bytesBefore.size());
    const std::size_t headerLength = bytesBefore[8] | bytesBefore[9] << 8;
    // EVOA_NOME and EVOA_SENHA follow RAZAO C(60) and CNPJ C(18) in the first record.
    const std::size_t from = headerLength + 1 + 60 + 18, to = from + 50 + 50;
    // The leading 1 is the record's deletion mark, so the two fields start 1 + 60 + 18 = 79 bytes
    // into the record. At 50 bytes each they end before byte 179. Outside that range nothing may
    // differ, in the header or in the second row.
    for (std::size_t i = 0; i < bytesAfter.size(); ++i) {
        if (i < from || i >= to) {
            ASSERT_EQ(bytesAfter[i], bytesBefore[i]) << "byte " << i;
        }
    }
}

TEST_P(RoundTrip, Dados2WithoutRowsGetsOneAppended) {
    const auto path = dir / "DADOS2.dbf";
    store_test::makeTable(path, "dados2", GetParam().format, GetParam().memo, json::array());
    store::Environment company;
    company.registerAlias("TarvoDBF", dir.path());
    Table table(company, "TarvoDBF", "DADOS2.dbf");
    table.open();
    ASSERT_TRUE(table.isEmpty());
    // With no row to edit, this starts a new one; the post then writes it as record 1.
    editField(table, "EVOA_NOME", "vexto");
    table.setFieldText("EVOA_SENHA", "chave");
    table.post();
    EXPECT_EQ(table.recNo(), 1u);
    table.close();

    json dump = dumpTable(path);
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0]["EVOA_NOME"], "vexto");
    EXPECT_EQ(dump[0]["EVOA_SENHA"], "chave");
    // A field nobody set must be stored as blanks, which the dump reads as an empty text.
    EXPECT_EQ(dump[0]["RAZAO"], "");
    EXPECT_EQ(dump[0]["_deleted"], false);

    // The business application keeps appending to the same file afterwards.
    store_test::appendRows(path, json::parse(R"([{"RAZAO": "depois"}])"));
    dump = dumpTable(path);
    ASSERT_EQ(dump.size(), 2u);
    EXPECT_EQ(dump[1]["RAZAO"], "depois");
    // The reopened table has to count the row python added: next() goes from row 1 to row 2.
    table.open();
    table.next();
    EXPECT_EQ(table.fieldText("RAZAO"), "depois");
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, store_test::kAllFormats, store_test::formatName);

}  // namespace

namespace {

// Tables our engine made, without and with a memo: the independent engine opens them,
// reads the row we appended and appends one of its own, which we read back.
TEST(MadeTables, AnotherEngineReadsAndAppendsToATableWeMade) {
    // Both layouts differ in MSGDOC alone, a character field of 254 here and a memo below, so the
    // same steps and checks serve for the two.
    const std::array<store::FieldSpec, 4> plain = {
        {{"STATUS", 'C', 1}, {"WHATSAPP", 'C', 20}, {"MSGDOC", 'C', 254}, {"PATH_DOC", 'C', 254}}};
    const std::array<store::FieldSpec, 4> withMemo = {
        {{"STATUS", 'C', 1}, {"WHATSAPP", 'C', 20}, {"MSGDOC", 'M', 0}, {"PATH_DOC", 'C', 254}}};
    for (const std::span<const store::FieldSpec> fields :
         {std::span<const store::FieldSpec>(plain), std::span<const store::FieldSpec>(withMemo)}) {
        SCOPED_TRACE(fields[2].type);
        // A new folder for each layout, since createTable refuses a file that already exists.
        store_test::TempDir dir;
        store::Environment env;
        env.registerAlias("SisRaiz", dir.path());
        store::createTable(dir / "DOCENV.dbf", fields, "CP850");
        EXPECT_EQ(dumpTable(dir / "DOCENV.dbf"), json::array());

        Table table(env, "SisRaiz", "DOCENV.dbf");
        table.open();
        table.append();
        table.setFieldText("WHATSAPP", "(11) 98765-4321");
        table.setFieldText("MSGDOC", "Olá, cotação nº 2");
        table.post();
        table.close();
        store_test::appendRows(dir / "DOCENV.dbf",
                               json::parse(R"([{"STATUS": "E", "MSGDOC": "Três"}])"));

        const json rows = dumpTable(dir / "DOCENV.dbf");
        ASSERT_EQ(rows.size(), 2u) << rows.dump();
        EXPECT_EQ(rows[0]["WHATSAPP"], "(11) 98765-4321");
        EXPECT_EQ(rows[0]["MSGDOC"], "Olá, cotação nº 2");
        // STATUS was not set before the post, so the other engine must find it blank.
        EXPECT_EQ(rows[0]["STATUS"], "");
        table.open();
        // Row 1 is ours, and next() moves to the row the other engine appended after our table was
        // closed.
        table.first();
        table.next();
        EXPECT_EQ(table.fieldText("MSGDOC"), "Três");
        EXPECT_EQ(table.fieldText("STATUS"), "E");
    }
}

}  // namespace
