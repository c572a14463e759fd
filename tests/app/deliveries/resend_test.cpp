// "Reenviar" queues the same message once: the original queue row is compared whole with
// what the record says went out, a second copy is only made when asked for, the original
// names its copy, and a sent document comes from the kept documents.
#include "app/deliveries/resend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/delivery_status.h"
#include "app/deliveries/kept_documents.h"
#include "app/log/log.h"
#include "store/path_text.h"
#include "tables_fixture.h"

namespace {

std::string sha(const std::string& text) { return app::sha256Hex(text); }

constexpr char kPdf[] = "%PDF-1.4 boleto 4602";

class Resend : public ::testing::Test {
protected:
    void SetUp() override {
        env.registerAlias("SisRaiz", dir.path().toStdString());
        fixture::writeFile(dir.filePath("boleto.pdf"), kPdf);
        fixture::createDocenv(
            dir.filePath("DOCENV.dbf"),
            {fixture::queueRow("E", "(11) 91234-5678", "Pedido 4602 pronto para retirada"),
             fixture::queueRow("E", "(11) 91234-5678", "Segue o boleto do pedido 4602",
                               path("boleto.pdf")),
             fixture::queueRow("E", "sem telefone", "Fatura 12")});
        record[1] = sent(1, 1, "(11) 91234-5678", "Pedido 4602 pronto para retirada");
        record[2] = sent(2, 2, "(11) 91234-5678", "boleto.pdf");
        record[2].document = true;
        record[2].caption = "Segue o boleto do pedido 4602";
        record[2].textSha = sha(record[2].caption);
        record[2].docSha = sha(kPdf);
        record[3] = sent(3, 3, "sem telefone", "Fatura 12");
        record[3].messageId.clear();
        record[3].status.clear();
        record[3].words = app::kRefusedWords;
        record[3].reason = "o registro 3 (sem telefone) não tem um número de telefone";
        app::setLogEventListener([this](const std::string&, const app::LogEvent& event) {
            if (event.kind == "resend") resends.push_back(event);
        });
    }
    void TearDown() override { app::setLogEventListener(nullptr); }

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }

    static app::DeliveryRow sent(std::uint32_t recNo, std::uint32_t docenv, const char* number,
                                 const std::string& content) {
        app::DeliveryRow row;
        row.recNo = recNo;
        row.docenvRecord = docenv;
        row.given = number;
        row.sent = "5511912345678";
        row.content = content;
        row.textSha = sha(content);
        row.messageId = "3EB0" + std::to_string(recNo);
        row.status = "SERVER_ACK";
        row.words = app::kNotDeliveredWords;
        return row;
    }

    app::Resent resend(std::uint32_t recNo, bool anotherCopy = false) {
        store::Table queue(env, "SisRaiz", "DOCENV.dbf");
        const app::ResendPlaces places{
            queue,
            [this](std::uint32_t n) -> std::optional<app::DeliveryRow> {
                if (!record.count(n)) return std::nullopt;
                return record[n];
            },
            [this](const app::DeliveryRow& original, std::uint32_t copy) {
                record[original.recNo].resentAs = copy;
                record[original.recNo].words = "reenviada";
            },
            kept.get()};
        return app::resendRow(places, record[recNo], anotherCopy);
    }

    // The business application changes a handled row's field.
    void change(std::uint32_t docenv, const char* field, const std::string& value) {
        store::Table queue(env, "SisRaiz", "DOCENV.dbf");
        queue.open();
        ASSERT_TRUE(queue.goTo(docenv));
        queue.edit();
        queue.setFieldText(field, value);
        queue.post();
    }

    nlohmann::json queue() const { return fixture::dump(dir.filePath("DOCENV.dbf")); }

    QTemporaryDir dir;
    store::Environment env;
    std::map<std::uint32_t, app::DeliveryRow> record;
    std::shared_ptr<app::KeptDocuments> kept;
    std::vector<app::LogEvent> resends;
};

// The copy is a pending row at the end of the queue with the original's three fields, and a
// `resend` line in the log says which row it copies.
TEST_F(Resend, QueuesTheSameMessageAndMarksTheOriginal) {
    const app::Resent text = resend(1);
    EXPECT_EQ(text.record, 4u) << text.why;
    const app::Resent refused = resend(3);
    EXPECT_EQ(refused.record, 5u) << refused.why;
    const nlohmann::json rows = queue();
    ASSERT_EQ(rows.size(), 5u) << rows.dump();
    EXPECT_EQ(rows[3]["STATUS"], "");
    EXPECT_EQ(rows[3]["WHATSAPP"], "(11) 91234-5678");
    EXPECT_EQ(rows[3]["MSGDOC"], "Pedido 4602 pronto para retirada");
    EXPECT_EQ(rows[4]["MSGDOC"], "Fatura 12");
    EXPECT_EQ(rows[0]["STATUS"], "E") << "the original stays handled";
    EXPECT_EQ(record[1].resentAs, 4u) << "the original names its copy";
    EXPECT_EQ(record[3].resentAs, 5u);
    ASSERT_EQ(resends.size(), 2u);
    EXPECT_EQ(resends[0].value("record"), "1");
    EXPECT_EQ(resends[0].value("copy"), "4");
    EXPECT_EQ(resends[0].value("was"), app::kNotDeliveredWords);
}

// Whatever the business application changed since the send refuses the resend, and the desk
// reads what changed.
TEST_F(Resend, AnOriginalChangedSinceTheSendIsRefusedWithWhatChanged) {
    struct Case {
        std::uint32_t row;
        const char* field;
        std::string value;
        const char* said;
    };
    const Case cases[] = {
        {1, "MSGDOC", "Pedido 4602 CANCELADO pelo cliente", "o texto"},
        {1, "WHATSAPP", "(11) 99999-0000", "o número"},
        {2, "MSGDOC", "Segue o boleto CORRIGIDO", "a legenda"},
        {2, "PATH_DOC", "", "o documento virou texto"},
        {1, "STATUS", "", "outra mensagem"},
    };
    for (const Case& c : cases) {
        SetUp();
        change(c.row, c.field, c.value);
        const app::Resent resent = resend(c.row);
        EXPECT_EQ(resent.record, 0u) << c.field;
        EXPECT_NE(resent.why.find(c.said), std::string::npos) << c.field << ": " << resent.why;
        EXPECT_NE(resent.why.find("nada foi reenviado"), std::string::npos) << resent.why;
        EXPECT_EQ(queue().size(), 3u) << c.field << ": nothing queued";
        EXPECT_EQ(record[c.row].resentAs, 0u);
    }
}

// A document changed in its place since the send is another message too.
TEST_F(Resend, ADocumentWhoseBytesChangedIsRefused) {
    fixture::writeFile(dir.filePath("boleto.pdf"), "%PDF-1.4 boleto 4602 CORRIGIDO");
    const app::Resent resent = resend(2);
    EXPECT_EQ(resent.record, 0u);
    EXPECT_NE(resent.why.find("mudou"), std::string::npos) << resent.why;
}

// After the business application packs DOCENV, a record number names another row: the
// original is found by being the same message, and another message at its number is refused.
TEST_F(Resend, AfterAPackTheOriginalIsFoundWholeOrRefused) {
    record[1].docenvRecord = 7;  // the queue was packed: it now stands at 1
    const app::Resent found = resend(1);
    EXPECT_EQ(found.record, 4u) << found.why;

    record[2].docenvRecord = 3;  // at 3 stands another message
    record[2].docSha = sha(kPdf);
    const app::Resent other = resend(2);
    EXPECT_NE(other.record, 0u) << "found by being the same message: " << other.why;
}

// A second click finds the message resent already: nothing is queued until the person
// agrees to a second copy.
TEST_F(Resend, ASecondClickAsksBeforeAnotherCopy) {
    ASSERT_EQ(resend(1).record, 4u);
    const app::Resent again = resend(1);
    EXPECT_EQ(again.record, 0u);
    EXPECT_EQ(again.alreadyAs, 4u);
    EXPECT_EQ(queue().size(), 4u) << "no second copy without asking";
    const app::Resent agreed = resend(1, true);
    EXPECT_EQ(agreed.record, 5u) << agreed.why;
    EXPECT_EQ(record[1].resentAs, 5u);
}

// A sent document left its place; the resend sends the kept copy, the bytes that went out.
TEST_F(Resend, ASentDocumentComesFromTheKeptFolder) {
    kept = std::make_shared<app::KeptDocuments>(dir.filePath("VXDOCS").toStdString(), 7);
    kept->documentSent(path("boleto.pdf"));
    ASSERT_FALSE(QFile::exists(dir.filePath("boleto.pdf"))) << "it left its place";
    const app::Resent resent = resend(2);
    ASSERT_EQ(resent.record, 4u) << resent.why;
    const std::string queued = queue()[3]["PATH_DOC"];
    EXPECT_TRUE(kept->holds(store::pathFromUtf8(queued))) << queued;
    EXPECT_EQ(app::fileSha256Hex(queued), sha(kPdf));
    EXPECT_EQ(queue()[3]["MSGDOC"], "Segue o boleto do pedido 4602");

    // Kept no more: said, with where and for how long documents are kept.
    SetUp();
    QFile::remove(dir.filePath("boleto.pdf"));
    kept = std::make_shared<app::KeptDocuments>(dir.filePath("VXDOCS2").toStdString(), 7);
    const app::Resent gone = resend(2);
    EXPECT_EQ(gone.record, 0u);
    EXPECT_NE(gone.why.find("não está mais guardado"), std::string::npos) << gone.why;
    EXPECT_NE(gone.why.find("7 dias"), std::string::npos) << gone.why;
}

TEST(ResendRule, RefusedNotDeliveredOrFailedRowsGoAgainButNotANumberWithoutWhatsApp) {
    struct Case {
        const char* id;
        const char* status;
        const char* words;
        const char* reason;
        bool may;
    };
    const Case cases[] = {
        {"", "", app::kRefusedWords, "o número (11) 91234-5678 não tem WhatsApp: confira", false},
        {"", "", app::kRefusedWords, "o servidor recusou: tente de novo", true},
        {"3EB0", "SERVER_ACK", app::kNotDeliveredWords, "", true},
        {"3EB0", "ERROR", "erro na entrega", "", true},
        {"3EB0", "SERVER_ACK", "enviada", "", false},
        {"3EB0", "DELIVERY_ACK", "entregue", "", false},
        {"3EB0", "READ", "lida", "", false},
    };
    for (const Case& c : cases) {
        app::DeliveryRow row;
        row.recNo = 1;
        row.messageId = c.id;
        row.status = c.status;
        row.words = c.words;
        row.reason = c.reason;
        EXPECT_EQ(app::mayResend(row), c.may) << c.status << " " << c.words << " " << c.reason;
    }
}

}  // namespace

namespace {

// The record's links reach its one writer: the original's REENVIO and "reenviada" between
// rows (a resend that reads the original meanwhile sees them already), and the ORIGEM of
// the copy's own line as the copy is handled, once.
// The record line of queue row `n`, sent as "3EB0<n>" and not delivered in time.
app::DeliveryRow notDelivered(std::uint32_t n) {
    app::DeliveryRow row;
    row.recNo = n;
    row.docenvRecord = n;
    row.messageId = "3EB0" + std::to_string(n);
    row.words = app::kNotDeliveredWords;
    return row;
}

TEST(ResendLinks, TheWriterWritesTheOriginalsLinkAndTheCopyCarriesItsOrigin) {
    app::ResendLinks links;
    const app::DeliveryRow original = notDelivered(3);
    links.resent(original, 9, "2027-01-03 10:00:00");

    app::DeliveryRow read = original;
    links.overlay(read);
    EXPECT_EQ(read.resentAs, 9u);
    EXPECT_EQ(read.words, app::kResentWords);

    std::vector<app::DeliveryRow> written;
    bool takes = false;
    const auto write = [&](const app::DeliveryRow& line) {
        if (takes) written.push_back(line);
        return takes;
    };
    links.write(write);  // the record busy: kept for the next moment between rows
    EXPECT_EQ(links.waiting(), 1u);
    takes = true;
    links.write(write);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].recNo, 3u);
    EXPECT_EQ(written[0].resentAs, 9u);
    EXPECT_EQ(written[0].words, app::kResentWords);
    EXPECT_EQ(links.waiting(), 0u);

    EXPECT_EQ(links.originOf(8), "") << "not a copy";
    EXPECT_EQ(links.originOf(9), "3EB03") << "the copy names its original";
    EXPECT_EQ(links.originOf(9), "") << "once";

    // A refused original has no message id: its copy names its line.
    app::DeliveryRow refused;
    refused.recNo = 4;
    refused.docenvRecord = 4;
    links.resent(refused, 10, "2027-01-03 10:01:00");
    EXPECT_EQ(links.originOf(10), "reg:4");
}

// The end of the run is the writer's last moment: a link the record still cannot take is
// given up there and logged, not kept for a moment that never comes.
TEST(ResendLinks, TheLastWriteGivesUpWhatTheRecordCannotTake) {
    app::ResendLinks links;
    links.resent(notDelivered(2), 7, "2027-01-03 10:00:00");
    std::vector<app::LogEvent> given;
    app::setLogEventListener([&](const std::string&, const app::LogEvent& event) {
        if (event.kind == "resend") given.push_back(event);
    });
    int tries = 0;
    links.write(
        [&](const app::DeliveryRow&) {
            ++tries;
            return false;
        },
        true);
    app::setLogEventListener(nullptr);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(links.waiting(), 0u);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].value("copy"), "7");
}

}  // namespace
