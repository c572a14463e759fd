/*
 * Creates, dumps and locks table files for the tests by running a Python tool, and writes plain
 * files directly. Rows travel to the tool as JSON on its standard input, and a dump comes back as
 * JSON on its standard output. Locks are taken by a process of their own, so the code under test
 * meets a lock held by somebody else. A tool failure is recorded with ADD_FAILURE, which lets the
 * test run on.
 */
#include "tables_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <memory>

namespace fixture {
namespace {

const char kPython[] = "/usr/bin/python3";

QString toolPath() { return QStringLiteral(VEXTO_FIXTURES_TOOLS "/make_tables.py"); }

QStringList recordLockArguments(const QString& path, int record, const QString& scheme) {
    return {path, "--record", QString::number(record), "--scheme", scheme};
}

}  // namespace

QByteArray makeTables(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    process.start(QString::fromLatin1(kPython), QStringList{toolPath()} + arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "make_tables.py did not start";
        return {};
    }
    process.write(input);
    // Marks the end of the input; a tool reading its rows up to the end would otherwise keep
    // waiting.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "make_tables.py " << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
    }
    return process.readAllStandardOutput();
}

void createDocenv(const QString& path, const std::vector<nlohmann::json>& rows) {
    const nlohmann::json list = rows;
    makeTables({"docenv", path, "--format", "fp", "--rows", "-"},
               QByteArray::fromStdString(list.dump()));
}

void createDados2(const QString& path, const nlohmann::json& rows) {
    makeTables({"dados2", path, "--format", "fp", "--rows", "-"},
               QByteArray::fromStdString(rows.dump()));
}

nlohmann::json dump(const QString& path) {
    const QByteArray text = makeTables({"dump", path});
    // The last argument turns exceptions off: text that is no JSON, such as the empty output of a
    // failed run, gives a discarded value.
    return nlohmann::json::parse(text.toStdString(), nullptr, false);
}

nlohmann::json queueRow(const std::string& status, const std::string& whatsapp,
                        const std::string& msgdoc, const std::string& pathDoc, bool deleted) {
    nlohmann::json row = {
        {"STATUS", status}, {"WHATSAPP", whatsapp}, {"MSGDOC", msgdoc}, {"PATH_DOC", pathDoc}};
    // The mark is left out for a live row, not written as false.
    if (deleted) row["_deleted"] = true;
    return row;
}

HeldLock::HeldLock(const QString& path, int record, const QString& scheme)
    : HeldLock(recordLockArguments(path, record, scheme)) {}

std::unique_ptr<HeldLock> HeldLock::exclusive(const QString& path) {
    return std::unique_ptr<HeldLock>(new HeldLock(QStringList{path, "--exclusive"}));
}

HeldLock::HeldLock(const QStringList& lockArguments) : process_(std::make_unique<QProcess>()) {
    process_->start(QString::fromLatin1(kPython), QStringList{toolPath(), "lock"} + lockArguments +
                                                      QStringList{"--seconds", "60"});
    // The lock is held once the tool says so.
    while (process_->waitForReadyRead(10000)) {
        if (process_->readAll().contains("LOCKED")) return;
    }
    ADD_FAILURE() << "make_tables.py lock did not report the lock";
}

// The lock ends with the process that holds it, so the wait makes sure it is gone before the test
// goes on.
HeldLock::~HeldLock() {
    process_->kill();
    process_->waitForFinished(5000);
}

// Asks for the lock for 0 seconds, so the tool ends at once. Exit code 0 means it was granted.
bool anotherProcessCanLock(const QString& path, int record, const QString& scheme) {
    QProcess process;
    process.start(QString::fromLatin1(kPython), QStringList{toolPath(), "lock"} +
                                                    recordLockArguments(path, record, scheme) +
                                                    QStringList{"--seconds", "0"});
    if (!process.waitForFinished(30000)) {
        ADD_FAILURE() << "make_tables.py lock did not end";
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // Leaves this function only; the caller runs on, with the failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

}  // namespace fixture
