// Test tables made and read back through another engine than ours (tests/fixtures/dbf_tables.py,
// over Debian's python3-dbf), so the tests see the files the way the business application does.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

class QProcess;

namespace fixture {

// Runs dbf_tables.py with `arguments`, `input` on its stdin; throws with the helper's
// message on a non-zero exit (the test fails there). Returns its stdout.
QByteArray makeTables(const QStringList& arguments, const QByteArray& input = {});

// Rows as a vector: a braced list of one json object would otherwise become
// that object instead of a list holding it.
void createDocenv(const QString& path, const std::vector<nlohmann::json>& rows);
void createDados2(const QString& path, const nlohmann::json& rows);
nlohmann::json dump(const QString& path);

// A row of the queue with the fields the dispatcher reads.
nlohmann::json queueRow(const std::string& status, const std::string& whatsapp,
                        const std::string& msgdoc, const std::string& pathDoc = "",
                        bool deleted = false);

// Keeps a record lock on a table until destroyed (dbf_tables.py lock), where an engine
// of `scheme` ("vfp", "foxpro" or "clipper") locks record `record` (0: the header).
class HeldLock {
public:
    HeldLock(const QString& path, int record, const QString& scheme = QStringLiteral("vfp"));
    // The whole file held with flock(LOCK_EX): a table another program opened exclusively.
    static std::unique_ptr<HeldLock> exclusive(const QString& path);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    explicit HeldLock(const QStringList& lockArguments);

    std::unique_ptr<QProcess> process_;
};

// Whether another process could take that lock right now (it lets go at once).
bool anotherProcessCanLock(const QString& path, int record, const QString& scheme);

void writeFile(const QString& path, const QByteArray& content);

}  // namespace fixture
