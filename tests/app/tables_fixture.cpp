/*
 * Runs dbf_tables.py as a child process for each table a test makes, reads back or locks. The
 * one-shot commands go through makeTables, which turns a failed start, a timeout or a bad exit
 * into a std::runtime_error, and dump adds retries on top of it. A HeldLock instead keeps its own
 * child alive for as long as the object lives, because the lock belongs to that child.
 * anotherProcessCanLock runs the same lock command with zero seconds, as a probe.
 */
#include "tables_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QThread>
#include <memory>
#include <stdexcept>

namespace fixture {
namespace {

const char kPython[] = "/usr/bin/python3";

QString toolPath() { return QStringLiteral(VEXTO_FIXTURES_TOOLS "/dbf_tables.py"); }

// Shared by HeldLock and the probe, so that both name a record and its scheme to the script in the
// same way.
QStringList recordLockArguments(const QString& path, int record, const QString& scheme) {
    return {path, "--record", QString::number(record), "--scheme", scheme};
}

}  // namespace

// A table the test cannot have ends the test at once, with the helper's own words: the
// program under test would otherwise wait for a table that never comes.
QByteArray makeTables(const QStringList& arguments, const QByteArray& input) {
    const std::string call = "dbf_tables.py " + arguments.join(' ').toStdString();
    QProcess process;
    process.start(QString::fromLatin1(kPython), QStringList{toolPath()} + arguments);
    if (!process.waitForStarted(10000))
        throw std::runtime_error(call + ": " + kPython + " did not start");
    process.write(input);
    // Ends the script's stdin; a script reading rows up to the end of input would otherwise wait
    // until the 30 s limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) throw std::runtime_error(call + ": no end in 30 s");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error(call + " failed: " + process.readAllStandardError().toStdString());
    }
    return process.readAllStandardOutput();
}

void createDocenv(const QString& path, const std::vector<nlohmann::json>& rows) {
    // A vector converts to a JSON array whatever its size: one row gives a list of one, no rows
    // give [].
    const nlohmann::json list = rows;
    makeTables({"docenv", path, "--format", "fp", "--rows", "-"},
               QByteArray::fromStdString(list.dump()));
}

void createDados2(const QString& path, const nlohmann::json& rows) {
    makeTables({"dados2", path, "--format", "fp", "--rows", "-"},
               QByteArray::fromStdString(rows.dump()));
}

// Read while another process appends, the table may for a moment count a row whose bytes
// are not all there yet; the other engine then refuses to read it, as the business
// application's would, and reads it whole a moment later. A failure that lasts is the test's.
nlohmann::json dump(const QString& path) {
    constexpr int kTries = 5;
    for (int attempt = 1;; ++attempt) {
        std::string failure;
        try {
            const QByteArray text = makeTables({"dump", path});
            // With exceptions off, broken output becomes a discarded value that is no array, so it
            // is retried; a parse_error would escape the catch below.
            nlohmann::json rows = nlohmann::json::parse(text.toStdString(), nullptr, false);
            if (rows.is_array()) return rows;
            failure = "dbf_tables.py dump " + path.toStdString() +
                      " printed no list of rows: " + text.left(200).toStdString();
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        // Four pauses of 50 ms separate the five tries; the last failure is thrown with its own
        // text.
        if (attempt == kTries) throw std::runtime_error(failure);
        QThread::msleep(50);
    }
}

nlohmann::json queueRow(const std::string& status, const std::string& whatsapp,
                        const std::string& msgdoc, const std::string& pathDoc, bool deleted) {
    nlohmann::json row = {
        {"STATUS", status}, {"WHATSAPP", whatsapp}, {"MSGDOC", msgdoc}, {"PATH_DOC", pathDoc}};
    if (deleted) row["_deleted"] = true;
    return row;
}

HeldLock::HeldLock(const QString& path, int record, const QString& scheme)
    : HeldLock(recordLockArguments(path, record, scheme)) {}

std::unique_ptr<HeldLock> HeldLock::exclusive(const QString& path) {
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<HeldLock>(new HeldLock(QStringList{path, "--exclusive"}));
}

HeldLock::HeldLock(const QStringList& lockArguments) : process_(std::make_unique<QProcess>()) {
    process_->start(QString::fromLatin1(kPython), QStringList{toolPath(), "lock"} + lockArguments +
                                                      QStringList{"--seconds", "60"});
    // The lock is held once the tool says so.
    while (process_->waitForReadyRead(10000)) {
        if (process_->readAll().contains("LOCKED")) return;
    }
    // A constructor that throws gets no destructor call, so the child is ended here, and its
    // stderr is read after it has stopped.
    process_->kill();
    process_->waitForFinished(5000);
    throw std::runtime_error(
        "dbf_tables.py lock " + lockArguments.join(' ').toStdString() +
        " did not report the lock: " + process_->readAllStandardError().toStdString());
}

// The system drops a dead process's locks; waiting for its end lets the next statement of a test
// find the record free.
HeldLock::~HeldLock() {
    process_->kill();
    process_->waitForFinished(5000);
}

bool anotherProcessCanLock(const QString& path, int record, const QString& scheme) {
    QProcess process;
    process.start(QString::fromLatin1(kPython), QStringList{toolPath(), "lock"} +
                                                    recordLockArguments(path, record, scheme) +
                                                    QStringList{"--seconds", "0"});
    if (!process.waitForFinished(30000)) {
        ADD_FAILURE() << "dbf_tables.py lock did not end";
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // ASSERT_TRUE leaves only this function, which must therefore return void; the caller runs on
    // with the failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

}  // namespace fixture
