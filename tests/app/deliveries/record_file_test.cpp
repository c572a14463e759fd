// The record's file: its own name, the take-over of the old one, a table of someone else's
// left alone, readers that change nothing, and the writer's judgement under the header lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/record_reader.h"
#include "app/log/log.h"
#include "handled_row.h"
#include "store/table_create.h"
#include "tables_fixture.h"

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

app::StatusPolls noAsk() { return {}; }

QStringList filesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

class RecordFile : public ::testing::Test {
protected:
    void SetUp() override {
        env.registerAlias("SisRaiz", dir.path().toStdString());
        app::setLogEventListener([this](const std::string&, const app::LogEvent& event) {
            if (event.kind == "record") recordLines.push_back(event);
        });
    }
    void TearDown() override { app::setLogEventListener({}); }

    QString file(const char* name = app::kDeliveryRecordFile) const { return dir.filePath(name); }

    app::HandledRow sentRow(std::uint32_t record, const std::string& id) const {
        app::HandledRow row = fixture::handledRow(record, id, kSentS);
        row.whatsapp = "(31) 98765-4321";
        row.number = "5531987654321";
        row.msgdoc = "Seu pedido saiu para entrega";
        row.jid = "553187654321@s.whatsapp.net";
        return row;
    }

    std::unique_ptr<app::Deliveries> deliveries() {
        return std::make_unique<app::Deliveries>(
            std::make_unique<app::DeliveryRecord>(env, "SisRaiz"), noAsk(), app::FollowSettings{});
    }

    // The record as the program wrote it under its old name: its twelve fields, two lines
    // (the second marked deleted) appended by another engine.
    void makeOldRecord() {
        store::createTable(file(app::kOldRecordFile).toStdString(), app::oldRecordFields(),
                           "CP850");
        fixture::makeTables(
            {"append", file(app::kOldRecordFile), "--rows", "-"},
            R"([{"DOCENV_REC":4,"NUMERO":"(11) 98765-4321","ENVIADO":"5511987654321",
                 "TIPO":"texto","CONTEUDO":"Olá, João","TRATADO":"2027-01-02 10:00:00",
                 "MSG_ID":"3EB0OLD1","STATUS":"READ","SITUACAO":"lida",
                 "ALTERADO":"2027-01-02 10:05:00","MOTIVO":"","CONSULTAS":3},
                {"DOCENV_REC":5,"NUMERO":"x","ENVIADO":"","TIPO":"texto","CONTEUDO":"y",
                 "TRATADO":"2027-01-02 10:01:00","MSG_ID":"","STATUS":"","SITUACAO":"recusada",
                 "ALTERADO":"2027-01-02 10:01:00","MOTIVO":"sem WhatsApp","CONSULTAS":0,
                 "_deleted":true}])");
    }

    static constexpr std::int64_t kSentS = 1798790400;
    QTemporaryDir dir;
    store::Environment env;
    std::vector<app::LogEvent> recordLines;
};

// Every field of the record, read back by another engine.
TEST_F(RecordFile, TheRecordHasANameOfItsOwnAndEveryField) {
    auto d = deliveries();
    app::HandledRow row = sentRow(7, "3EB0AAAA");
    row.pathDoc = "/docs/Pedido 12.pdf";
    row.docSha = std::string(64, 'a');
    d->handled(row);
    const nlohmann::json rows = fixture::dump(file());
    ASSERT_EQ(rows.size(), 1u);
    const nlohmann::json& line = rows[0];
    EXPECT_EQ(line["INSTANCIA"], "loja");
    EXPECT_EQ(line["JID"], "553187654321@s.whatsapp.net");
    EXPECT_EQ(line["ENVIADO_EM"], app::recordTime(kSentS));
    EXPECT_EQ(line["ENTREGUE"], "");
    EXPECT_EQ(line["LIDA"], "");
    EXPECT_EQ(line["LEGENDA"], "Seu pedido saiu para entrega") << "a document's caption";
    EXPECT_EQ(line["TEXTO_SHA"], app::sha256Hex("Seu pedido saiu para entrega"));
    EXPECT_EQ(line["TEXTO_SHA"].get<std::string>().size(), 64u);
    EXPECT_EQ(line["DOC_SHA"], std::string(64, 'a'));
    EXPECT_EQ(line["REENVIO"], 0);
    EXPECT_EQ(line["ORIGEM"], "");
    EXPECT_FALSE(QFile::exists(file(app::kOldRecordFile))) << "nothing under the old name";
}

// The record under its old name is taken over: every line (the deleted one as deleted),
// the new fields empty, the old file kept renamed.
TEST_F(RecordFile, TheOldRecordIsTakenOverWithNothingLost) {
    makeOldRecord();
    auto d = deliveries();
    d->handled(sentRow(6, "3EB0NEW"));
    const nlohmann::json rows = fixture::dump(file());
    ASSERT_EQ(rows.size(), 3u) << rows.dump();
    EXPECT_EQ(rows[0]["MSG_ID"], "3EB0OLD1");
    EXPECT_EQ(rows[0]["CONTEUDO"], "Olá, João");
    EXPECT_EQ(rows[0]["SITUACAO"], "lida");
    EXPECT_EQ(rows[0]["CONSULTAS"], 3);
    EXPECT_EQ(rows[0]["INSTANCIA"], "");
    EXPECT_TRUE(rows[1].value("_deleted", false)) << "the deleted flag goes with its line";
    EXPECT_EQ(rows[1]["MOTIVO"], "sem WhatsApp");
    EXPECT_EQ(rows[2]["MSG_ID"], "3EB0NEW");
    EXPECT_FALSE(QFile::exists(file(app::kOldRecordFile)));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("ENTREGAS.dbf.migrado-*")}).size(), 1);
}

// The business application's own ENTREGAS.dbf (deliveries of goods) is never touched, and
// a table of someone else's under the record's own name is left alone too: said once,
// and dispatch goes on without the record.
TEST_F(RecordFile, ATableOfSomeoneElseIsLeftAsItWas) {
    struct Case {
        const char* what;
        const char* name;
    };
    for (const Case c : {Case{"ENTREGAS.dbf of the business application", app::kOldRecordFile},
                         Case{"a table under the record's name", app::kDeliveryRecordFile}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        store::Environment here;
        here.registerAlias("SisRaiz", folder.path().toStdString());
        const QString foreign = folder.filePath(c.name);
        fixture::createDocenv(foreign, {fixture::queueRow("", "caminhão 3", "Rua A, 10")});
        const QByteArray before = bytesOf(foreign);
        const QStringList filesBefore = filesIn(folder);
        recordLines.clear();
        app::Deliveries d(std::make_unique<app::DeliveryRecord>(here, "SisRaiz"), noAsk(),
                          app::FollowSettings{});
        bool recorded = false;
        app::HandledRow row = sentRow(1, "3EB01");
        row.recorded = [&] { recorded = true; };
        d.handled(row);
        d.handled(sentRow(2, "3EB02"));
        d.betweenRows();
        d.finish();
        EXPECT_EQ(bytesOf(foreign), before) << "not one byte changed";
        if (std::string(c.name) == app::kOldRecordFile) {
            EXPECT_EQ(fixture::dump(folder.filePath(app::kDeliveryRecordFile)).size(), 2u)
                << "the record beside it has its own name";
            EXPECT_FALSE(d.off());
        } else {
            EXPECT_EQ(filesIn(folder), filesBefore) << "nothing renamed, nothing added";
            EXPECT_TRUE(d.off());
            EXPECT_EQ(d.waiting(), 0u);
            EXPECT_TRUE(recorded) << "the journal is not held for a record that is off";
            std::size_t said = 0;
            for (const app::LogEvent& e : recordLines) {
                if (e.value("error").value_or("").find(
                        ", não o registro das entregas do programa: fica "
                        "como está") != std::string::npos)
                    ++said;
            }
            EXPECT_EQ(said, 1u) << "said once";
        }
    }
}

// Readers read the record as it lies and never change it: no file made where there is none,
// a damaged one left in place, the old record read before it is taken over.
TEST_F(RecordFile, AReaderChangesNothing) {
    const app::RecordReader reader(dir.path().toStdString(), "CP850");
    EXPECT_EQ(reader.read().shape, app::RecordShape::Absent);
    EXPECT_TRUE(filesIn(dir).isEmpty()) << "a reader makes no record";

    makeOldRecord();
    const app::RecordView old = reader.read();
    EXPECT_EQ(old.shape, app::RecordShape::Record);
    ASSERT_EQ(old.rows.size(), 1u) << "the deleted line hidden";
    EXPECT_EQ(old.rows[0].messageId, "3EB0OLD1");
    EXPECT_TRUE(QFile::exists(file(app::kOldRecordFile)));
    EXPECT_FALSE(QFile::exists(file()));

    fixture::writeFile(file(), "no table at all");
    const app::RecordView damaged = reader.read();
    EXPECT_EQ(damaged.shape, app::RecordShape::Unreadable);
    EXPECT_EQ(bytesOf(file()), "no table at all");
    EXPECT_EQ(filesIn(dir).size(), 2) << "nothing set aside by a reader";
}

// A header counting a row that is not whole yet is an append going on: the reader reads the
// whole rows, and the record stays where it is. Then the append stops there (a power cut):
// the writer, under the header lock, mends the count and goes on in the same file.
TEST_F(RecordFile, ACountAheadOfTheFileIsReadAsTheWholeRows) {
    auto d = deliveries();
    d->handled(sentRow(1, "3EB01"));
    d->handled(sentRow(2, "3EB02"));
    d->record().close();
    QByteArray bytes = bytesOf(file());
    const int lineLength = (bytes.size() - 1 - int(bytes[8] | (bytes[9] << 8))) / 2;
    // A third row counted and half written, as another engine's append is for a moment.
    bytes[4] = 3;
    bytes.chop(1);
    bytes.append(QByteArray(lineLength / 2, ' '));
    fixture::writeFile(file(), bytes);

    const app::RecordView seen = app::RecordReader(dir.path().toStdString(), "CP850").read();
    EXPECT_EQ(seen.shape, app::RecordShape::Record);
    ASSERT_EQ(seen.rows.size(), 2u);
    EXPECT_EQ(seen.rows[1].messageId, "3EB02");
    EXPECT_EQ(bytesOf(file()), bytes) << "read, not touched";

    auto writer = deliveries();
    writer->handled(sentRow(3, "3EB03"));
    const nlohmann::json rows = fixture::dump(file());
    ASSERT_EQ(rows.size(), 3u) << rows.dump();
    EXPECT_EQ(rows[2]["MSG_ID"], "3EB03");
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*danificado*")}).size(), 0)
        << "mended in place, not set aside";
}

// A reader racing the writer's appends: every read is the record, whole rows only, never
// fewer than the read before, and nothing is set aside.
TEST_F(RecordFile, AReaderRacingAnAppenderLeavesTheRecordInPlace) {
    auto d = deliveries();
    d->handled(sentRow(1, "3EB01"));
    std::atomic<bool> done{false};
    std::thread appender([&] {
        for (std::uint32_t n = 2; n <= 400; ++n) d->handled(sentRow(n, "3EB0" + std::to_string(n)));
        done = true;
    });
    const app::RecordReader reader(dir.path().toStdString(), "CP850");
    std::size_t last = 0;
    int reads = 0;
    bool sound = true;
    while (!done || reads == 0) {
        const app::RecordView view = reader.read();
        sound = sound && view.shape == app::RecordShape::Record && view.rows.size() >= last;
        for (std::size_t n = 0; sound && n < view.rows.size(); ++n) {
            sound = view.rows[n].messageId == (n == 0 ? "3EB01" : "3EB0" + std::to_string(n + 1));
        }
        last = view.rows.size();
        ++reads;
    }
    appender.join();
    EXPECT_TRUE(sound) << "after " << reads << " reads, " << last << " rows";
    EXPECT_GT(reads, 1);
    EXPECT_EQ(reader.read().rows.size(), 400u);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*danificado*")}).size(), 0);
}

// A file of the record's name that is no table at all is set aside by the writer, with the
// memo and index files of its name, and a new record begins.
TEST_F(RecordFile, ADamagedRecordGoesAsideWithItsCompanions) {
    fixture::writeFile(file(), "this is no dBase file at all, only text");
    fixture::writeFile(dir.filePath("VXENTREG.cdx"), "index");
    fixture::writeFile(dir.filePath("VXENTREG.fpt"), "memo");
    auto d = deliveries();
    d->handled(sentRow(1, "3EB01"));
    EXPECT_EQ(fixture::dump(file()).size(), 1u);
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("*.danificado-*")});
    EXPECT_EQ(aside.size(), 3) << aside.join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("VXENTREG.cdx")));
    EXPECT_FALSE(QFile::exists(dir.filePath("VXENTREG.fpt")));
}

// Lines are addressed by their message id: after a PACK made while the program was stopped
// moved the lines up, a status goes to the message's own line, and an old line dropped by
// retention is the one that is old.
TEST_F(RecordFile, APackBetweenRunsMovesNoStatusToAnotherMessage) {
    auto d = deliveries();
    d->handled(sentRow(1, "3EB0A"));
    d->handled(sentRow(2, "3EB0B"));
    d->handled(sentRow(3, "3EB0C"));
    d.reset();
    // PACK: line 1 gone, B and C one line up.
    {
        app::DeliveryRecord record(env, "SisRaiz");
        const std::vector<app::DeliveryRow> all =
            record.rows([](const app::DeliveryRow&) { return true; });
        record.close();
        QFile::remove(file());
        app::DeliveryRecord packed(env, "SisRaiz");
        for (std::size_t n = 1; n < all.size(); ++n) packed.append(all[n]);
    }
    app::DeliveryRecord record(env, "SisRaiz");
    app::DeliveryRow b;
    b.recNo = 2;  // where B was before the PACK
    b.messageId = "3EB0B";
    b.status = "READ";
    b.words = "lida";
    ASSERT_TRUE(record.update(b));
    EXPECT_EQ(b.recNo, 1u) << "found by its id";
    app::DeliveryRow gone;
    gone.recNo = 1;
    gone.messageId = "3EB0A";
    gone.status = "READ";
    EXPECT_FALSE(record.update(gone)) << "no line holds A any more";
    record.drop(gone);
    record.close();
    const nlohmann::json rows = fixture::dump(file());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["MSG_ID"], "3EB0B");
    EXPECT_EQ(rows[0]["SITUACAO"], "lida");
    EXPECT_FALSE(rows[0].value("_deleted", false)) << "B is not A";
    EXPECT_EQ(rows[1]["MSG_ID"], "3EB0C");
    EXPECT_NE(rows[1]["SITUACAO"], "lida");
}

// "Reenviar" marks the original and the copy through the writer, by message id, or by line
// for a refused row.
TEST_F(RecordFile, LinksAreWrittenOnTheAddressedLine) {
    auto d = deliveries();
    d->handled(sentRow(1, "3EB0A"));
    app::HandledRow refused = sentRow(2, "");
    refused.reason = "sem WhatsApp";
    d->handled(refused);
    std::vector<app::DeliveryRow> lines =
        d->record().rows([](const app::DeliveryRow&) { return true; });
    ASSERT_EQ(lines.size(), 2u);
    lines[0].resentAs = 40;
    lines[0].words = "reenviada";
    EXPECT_TRUE(d->updateLinks(lines[0]));
    lines[1].resentAs = 41;
    EXPECT_TRUE(d->updateLinks(lines[1]));
    app::DeliveryRow stranger = lines[1];
    stranger.handledAt = "2027-01-01 00:00:00";  // another refused row than the line holds
    EXPECT_FALSE(d->updateLinks(stranger));
    const nlohmann::json rows = fixture::dump(file());
    EXPECT_EQ(rows[0]["REENVIO"], 40);
    EXPECT_EQ(rows[0]["SITUACAO"], "reenviada");
    EXPECT_EQ(rows[1]["REENVIO"], 41);
}

}  // namespace
