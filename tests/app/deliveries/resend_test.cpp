#include "app/deliveries/resend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/deliveries/deliveries.h"
#include "app/deliveries/delivery_status.h"
#include "tables_fixture.h"

namespace {

class Resend : public ::testing::Test {
protected:
    void SetUp() override {
        env.registerAlias("SisRaiz", dir.path().toStdString());
        fixture::writeFile(dir.filePath("boleto.pdf"), "%PDF-1.4");
        fixture::createDocenv(dir.filePath("DOCENV.dbf"),
                              {fixture::queueRow("E", "sem telefone", "Fatura 12"),
                               fixture::queueRow("E", "11 91234-5678", "Boleto",
                                                 dir.filePath("boleto.pdf").toStdString()),
                               fixture::queueRow("E", "11 95555-0000", "Sumiu",
                                                 dir.filePath("sumiu.pdf").toStdString())});
    }

    app::DeliveryRow rowFor(std::uint32_t record, const std::string& given) const {
        app::DeliveryRow row;
        row.docenvRecord = record;
        row.given = given;
        row.words = app::kRefusedWords;
        return row;
    }

    QTemporaryDir dir;
    store::Environment env;
};

// The copy is a pending row at the end of the queue with the original's three fields; a row
// changed since, or a document gone, queues nothing and says why.
TEST_F(Resend, QueuesACopyOfTheOriginalRowOrSaysWhyNot) {
    store::Table queue(env, "SisRaiz", "DOCENV.dbf");
    const app::Resent text = app::resendRow(queue, rowFor(1, "sem telefone"));
    EXPECT_EQ(text.record, 4u) << text.why;
    const app::Resent document = app::resendRow(queue, rowFor(2, "11 91234-5678"));
    EXPECT_EQ(document.record, 5u) << document.why;

    const app::Resent gone = app::resendRow(queue, rowFor(3, "11 95555-0000"));
    EXPECT_EQ(gone.record, 0u);
    EXPECT_NE(gone.why.find("não existe mais"), std::string::npos) << gone.why;
    const app::Resent changed = app::resendRow(queue, rowFor(1, "11 99999-0000"));
    EXPECT_EQ(changed.record, 0u);
    EXPECT_NE(changed.why.find("mudou"), std::string::npos) << changed.why;

    queue.close();
    const nlohmann::json rows = fixture::dump(dir.filePath("DOCENV.dbf"));
    ASSERT_EQ(rows.size(), 5u) << rows.dump();
    EXPECT_EQ(rows[3]["STATUS"], "");
    EXPECT_EQ(rows[3]["WHATSAPP"], "sem telefone");
    EXPECT_EQ(rows[3]["MSGDOC"], "Fatura 12");
    EXPECT_EQ(rows[4]["PATH_DOC"], dir.filePath("boleto.pdf").toStdString());
    EXPECT_EQ(rows[0]["STATUS"], "E") << "the original stays handled";
}

TEST(ResendRule, OnlyRefusedOrNotDeliveredRowsGoAgain) {
    struct Case {
        const char* id;
        const char* status;
        const char* words;
        bool may;
    };
    const Case cases[] = {
        {"", "", app::kRefusedWords, true},
        {"3EB0", "SERVER_ACK", app::kNotDeliveredWords, true},
        {"3EB0", "SERVER_ACK", "enviada", false},
        {"3EB0", "DELIVERY_ACK", "entregue", false},
        {"3EB0", "READ", "lida", false},
    };
    for (const Case& c : cases) {
        app::DeliveryRow row;
        row.messageId = c.id;
        row.status = c.status;
        row.words = c.words;
        EXPECT_EQ(app::mayResend(row), c.may) << c.status << " " << c.words;
    }
}

}  // namespace
