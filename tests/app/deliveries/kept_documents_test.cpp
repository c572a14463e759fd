// Sent documents leave their place as the business application expects, and are kept in the
// program's own folder for a resend, then deleted; nothing of the business application's is
// moved, renamed or written over.
#include "app/deliveries/kept_documents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/deliveries/deliveries.h"
#include "store/path_text.h"
#include "tables_fixture.h"

namespace {

// A file that cannot be opened reads as empty bytes, so a missing copy shows up as a failed
// comparison with the expected content.
QByteArray contentOf(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(store::utf8Of(path)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a fresh temporary directory and a clock that moves only when the test changes
// `now`. The keepers' lambdas capture `this`, so a change made after a keeper is built still
// reaches it.
class Kept : public ::testing::Test {
protected:
    // Only names the path and creates nothing, which lets a test check whether a keeper made the
    // folder.
    std::filesystem::path folder() const { return dir.filePath("VXDOCS").toStdString(); }
    // Parent folders are made first, so a name such as "Firma1/boleto.pdf" works and two folders
    // can hold documents of the same file name. Returns the full path.
    std::string document(const char* name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        fixture::writeFile(dir.filePath(name), bytes);
        return dir.filePath(name).toStdString();
    }
    QTemporaryDir dir;
    std::int64_t now = 1798790400;
};

TEST_F(Kept, ASentDocumentLeavesItsPlaceAndIsKeptUnderItsBytes) {
    app::KeptDocuments kept(folder(), 7, [this] { return now; });
    const std::string boleto = document("Firma1/boleto.pdf", "%PDF boleto A");
    kept.documentSent(boleto);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(boleto)))
        << "the business application sees it gone";
    EXPECT_FALSE(kept.find("boleto.pdf", std::string(64, '0'))) << "found only by its bytes' hash";
    const std::string sha = app::sha256Hex("%PDF boleto A");
    const auto found = kept.find("boleto.pdf", sha);
    ASSERT_TRUE(found);
    EXPECT_EQ(contentOf(*found), QByteArray("%PDF boleto A"));
    EXPECT_EQ(found->filename(), "boleto.pdf") << "sent again under its own name";

    // Another document of the same name, other bytes: kept beside it, nothing written over.
    const std::string other = document("Firma2/boleto.pdf", "%PDF boleto B");
    // Hashed before the document is handed over, because afterwards there is no file left at this
    // path to read.
    const std::string otherSha = app::fileSha256Hex(other);
    kept.documentSent(other);
    ASSERT_TRUE(kept.find("boleto.pdf", otherSha));
    EXPECT_EQ(contentOf(*kept.find("boleto.pdf", otherSha)), QByteArray("%PDF boleto B"));
    EXPECT_EQ(contentOf(*kept.find("boleto.pdf", sha)), QByteArray("%PDF boleto A"));
}

TEST_F(Kept, NoDaysDeletesAtOnceAndAKeptCopySentAgainStays) {
    app::KeptDocuments none(folder(), 0, [this] { return now; });
    const std::string nota = document("nota.pdf", "%PDF nota");
    none.documentSent(nota);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(nota)));
    EXPECT_FALSE(std::filesystem::exists(folder())) << "KeepDocumentsDays=0 keeps nothing";

    // A second keeper on the same folder, built only after the check above, since keeping a
    // document would bring the folder into being.
    app::KeptDocuments kept(folder(), 7, [this] { return now; });
    const std::string boleto = document("boleto.pdf", "%PDF boleto");
    const std::string sha = app::fileSha256Hex(boleto);
    kept.documentSent(boleto);
    const auto copy = kept.find("boleto.pdf", sha);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(kept.holds(*copy));
    EXPECT_FALSE(kept.holds(boleto));
    // The path handed over lies inside the keeper's own folder, so the rule that a sent document
    // leaves its place must not apply to it.
    kept.documentSent(store::utf8Of(*copy));  // a resend's row, sent
    EXPECT_TRUE(std::filesystem::exists(*copy)) << "a kept copy stays kept";
}

TEST_F(Kept, CopiesKeptLongerThanTheDaysAreDeleted) {
    app::KeptDocuments kept(folder(), 7, [this] { return now; });
    const std::string old = document("velho.pdf", "%PDF velho");
    const std::string oldSha = app::fileSha256Hex(old);
    kept.documentSent(old);
    // Six days (518400 s) pass between the two documents, so one limit of 7 days can part them at
    // a single later moment.
    now += 6 * 86400;
    const std::string fresh = document("novo.pdf", "%PDF novo");
    const std::string freshSha = app::fileSha256Hex(fresh);
    kept.documentSent(fresh);
    now += 2 * 86400;  // the first 8 days old, the second 2
    kept.dropOld(true);
    EXPECT_FALSE(kept.find("velho.pdf", oldSha));
    EXPECT_TRUE(kept.find("novo.pdf", freshSha));
}

TEST_F(Kept, WithoutKeptDocumentsASentDocumentIsDeleted) {
    // The keeper set here is shared by the whole process, so the test clears it first instead of
    // relying on what ran before.
    app::keepSentDocuments(nullptr);
    const std::string nota = document("nota.pdf", "%PDF nota");
    app::leaveItsPlace(nota);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(nota)));
    app::keepSentDocuments(std::make_shared<app::KeptDocuments>(folder(), 7));
    const std::string boleto = document("boleto.pdf", "%PDF boleto");
    const std::string sha = app::fileSha256Hex(boleto);
    app::leaveItsPlace(boleto);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(boleto)));
    EXPECT_TRUE(app::keptDocuments()->find("boleto.pdf", sha));
    // Cleared again so that no later test keeps documents in this test's folder, which is removed
    // with the fixture.
    app::keepSentDocuments(nullptr);
}

}  // namespace
