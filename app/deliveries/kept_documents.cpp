/*
 * Keeps a copy of each sent document for some days and deletes the original. leaveItsPlace() is
 * the way in: it hands the path to the shared KeptDocuments when one is set, else it just deletes
 * the file. documentSent() hashes the document, copies it to folder/sha/name, deletes the
 * original, logs the outcome and lets dropOld() clear expired copies. The modification time of the
 * sha folder is the only record of age: each send sets it and dropOld() reads it. find() gives a
 * copy back only while its bytes still match the hash.
 */
#include "kept_documents.h"

#include <QDateTime>
#include <mutex>
#include <system_error>

#include "app/log/log.h"
#include "app/log/log_events.h"
#include "app/texts/log_texts.h"
#include "deliveries.h"
#include "store/file_faults.h"
#include "store/path_text.h"

namespace app {
namespace {

constexpr std::int64_t kDayS = 86400;
constexpr std::int64_t kDropEveryS = 3600;

std::mutex g_keptMutex;
std::shared_ptr<KeptDocuments> g_kept;

// Either letter case passes. find() uses it before a recorded text becomes a folder name, and
// dropOld() before it deletes a folder.
bool isSha(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Deletes as without keeping: a folder is never deleted, and one that cannot be deleted
// stays, the log saying why.
// True when the original is gone.
bool deleteOriginal(const std::filesystem::path& path, const std::string& pathDoc) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is not taken for a folder.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return false;
    if (store::fileCallFails(store::FileCall::Remove, path)) {
        logUndeletedDocument(pathDoc, std::make_error_code(std::errc::io_error));
        return false;
    }
    // A file already gone makes remove return false with no error, which counts as deleted here.
    if (!std::filesystem::remove(path, error) && error) {
        logUndeletedDocument(pathDoc, error);
        return false;
    }
    return true;
}

// The file clock may count from another epoch than the system clock, so the time is carried over
// as a distance from now: 60 seconds ago on one is 60 seconds ago on the other.
std::filesystem::file_time_type fileTimeOf(std::int64_t seconds) {
    using namespace std::chrono;
    const auto system = system_clock::time_point(std::chrono::seconds(seconds));
    return std::filesystem::file_time_type::clock::now() +
           duration_cast<std::filesystem::file_time_type::duration>(system - system_clock::now());
}

std::string fileSha256(const std::filesystem::path& path) {
    return fileSha256Hex(store::utf8Of(path));
}

// The inverse of fileTimeOf(), cut to whole seconds. The two clocks are read one after the other,
// so a round trip may be off by a second.
std::int64_t secondsOf(std::filesystem::file_time_type time) {
    using namespace std::chrono;
    const auto system =
        system_clock::now() +
        duration_cast<system_clock::duration>(time - std::filesystem::file_time_type::clock::now());
    return duration_cast<seconds>(system.time_since_epoch()).count();
}

}  // namespace

KeptDocuments::KeptDocuments(std::filesystem::path folder, int keepDays,
                             std::function<std::int64_t()> nowS)
    : folder_(std::move(folder)), keepDays_(keepDays), nowS_(std::move(nowS)) {}

std::int64_t KeptDocuments::nowS() const {
    return nowS_ ? nowS_() : QDateTime::currentSecsSinceEpoch();
}

std::filesystem::path KeptDocuments::placeOf(const std::string& sha,
                                             const std::filesystem::path& name) const {
    return folder_ / sha / name;
}

bool KeptDocuments::holds(const std::filesystem::path& path) const {
    // By name: the copies are named from the folder itself, also on a share.
    const std::filesystem::path inside = store::absolutePath(path);
    const std::filesystem::path root = store::absolutePath(folder_);
    // Compares whole path parts, not characters: with root /q/VXDOCS, /q/VXDOCS/ab/x.pdf is
    // inside, while /q/VXDOCS2/x.pdf and the folder itself are not.
    const auto [end, at] = std::mismatch(root.begin(), root.end(), inside.begin(), inside.end());
    return end == root.end() && at != inside.end();
}

std::optional<std::filesystem::path> KeptDocuments::find(const std::string& fileName,
                                                         const std::string& sha) const {
    if (!isSha(sha) || fileName.empty()) return std::nullopt;
    // Only the last part of the name is used, so folders written in it cannot lead the lookup out
    // of the sha folder.
    const std::filesystem::path place = placeOf(sha, store::pathFromUtf8(fileName).filename());
    std::error_code error;
    if (!std::filesystem::is_regular_file(place, error)) return std::nullopt;
    // A copy changed since it was kept is not the message that went out.
    if (fileSha256(place) != sha) return std::nullopt;
    return place;
}

void KeptDocuments::documentSent(const std::string& pathDoc) {
    if (pathDoc.empty()) return;
    const std::filesystem::path path = store::pathFromUtf8(pathDoc);
    std::error_code error;
    if (holds(path)) {
        // A resend's document: it stays kept, counted from this send.
        std::filesystem::last_write_time(path.parent_path(), fileTimeOf(nowS()), error);
        return;
    }
    // With no days to keep, or when the path is no regular file, there is nothing to copy;
    // deleteOriginal() still refuses a folder.
    if (keepDays_ <= 0 || !std::filesystem::is_regular_file(path, error)) {
        deleteOriginal(path, pathDoc);
        return;
    }
    const std::string sha = fileSha256(path);
    const std::filesystem::path place = placeOf(sha, path.filename());
    std::string why;
    if (sha.empty()) {
        why = texto::kNaoPodeSerLido;
    } else if (!std::filesystem::is_regular_file(place, error)) {
        // Written aside and moved into place inside our own folder: a copy half written is
        // never taken for the document.
        std::filesystem::create_directories(place.parent_path(), error);
        std::filesystem::path part = place;
        part += ".parte";
        if (!error)
            std::filesystem::copy_file(path, part,
                                       std::filesystem::copy_options::overwrite_existing, error);
        if (!error) std::filesystem::rename(part, place, error);
        if (error) {
            why = error.message();
            std::filesystem::remove(part, error);
        }
    }
    // The original is deleted before the line is written, so that the line says what
    // became of it (one that cannot be deleted has a line of its own first).
    const bool deleted = deleteOriginal(path, pathDoc);
    if (!why.empty()) {
        logEvent({"document",
                  {{"path", pathDoc},
                   {"document", "not kept"},
                   {"why", why},
                   {kTextField, texto::kEnviadoSemCopia}}});
    } else {
        // Set after the copy and rename, since those change the folder's own time as well; the
        // days count from this send.
        std::filesystem::last_write_time(place.parent_path(), fileTimeOf(nowS()), error);
        logEvent({"document",
                  {{"path", pathDoc},
                   {"document", "kept"},
                   {"kept_as", store::utf8Of(place)},
                   {"days", std::to_string(keepDays_)},
                   {kTextField,
                    deleted ? texto::kEnviadoGuardadoOriginalApagado : texto::kEnviadoGuardado}}});
    }
    dropOld();
}

void KeptDocuments::dropOld(bool now) {
    const std::int64_t at = nowS();
    if (!now && at < nextDropS_) return;
    // Set before the folder is read, so a folder that is missing or cannot be listed also waits an
    // hour. As nextDropS_ starts at 0, the first call goes through.
    nextDropS_ = at + kDropEveryS;
    std::error_code error;
    std::filesystem::directory_iterator it(folder_, error);
    if (error) return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return;
        const std::filesystem::path kept = it->path();
        // Anything not named like a hash is left alone, whatever else lies in the folder.
        if (!isSha(store::utf8Of(kept.filename())) || !it->is_directory(error)) continue;
        const auto written = std::filesystem::last_write_time(kept, error);
        if (error) continue;
        // With 7 days the limit is 604800 seconds: a folder aged 604799 stays, one aged 604800
        // goes.
        if (at - secondsOf(written) < std::int64_t{keepDays_} * kDayS) continue;
        std::filesystem::remove_all(kept, error);
        logEvent({"document",
                  {{"path", store::utf8Of(kept)},
                   {"document", "deleted"},
                   {kTextField,
                    texto::kGuardado + std::to_string(keepDays_) + texto::kDiasParaReenvio}}});
    }
}

void keepSentDocuments(std::shared_ptr<KeptDocuments> kept) {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    g_kept = std::move(kept);
}

std::shared_ptr<KeptDocuments> keptDocuments() {
    std::lock_guard<std::mutex> lock(g_keptMutex);
    // The caller's own shared_ptr keeps the object alive even if keepSentDocuments() replaces it
    // meanwhile.
    return g_kept;
}

void leaveItsPlace(const std::string& pathDoc) {
    if (pathDoc.empty()) return;
    if (const std::shared_ptr<KeptDocuments> kept = keptDocuments()) {
        kept->documentSent(pathDoc);
        return;
    }
    deleteOriginal(store::pathFromUtf8(pathDoc), pathDoc);
}

}  // namespace app
