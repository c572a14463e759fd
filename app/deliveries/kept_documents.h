// Sent documents kept for "Reenviar": after a send the document leaves its place as the
// business application expects (it finds it gone), but a copy stays in the program's own
// folder beside the queue for [Deliveries] KeepDocumentsDays days, then is deleted. A copy
// is made first and the original deleted only then, so nothing of the business application
// is ever moved, renamed or written over; a document is kept under the SHA-256 of its
// bytes, with its own file name, so that a resend sends the very bytes that went out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

inline constexpr char kKeptDocumentsFolder[] = "VXDOCS";
inline constexpr int kKeepDocumentsDays = 7;

class KeptDocuments {
public:
    // `folder`: the kept documents' folder; `keepDays` 0 keeps none (deleted at once).
    KeptDocuments(std::filesystem::path folder, int keepDays,
                  std::function<std::int64_t()> nowS = {});

    const std::filesystem::path& folder() const { return folder_; }
    int keepDays() const { return keepDays_; }
    // A sent row's document leaves its place: kept (copied, then the original deleted), or
    // deleted when no copy is kept. A document that is itself a kept copy (a resend's) stays
    // where it is, its days counted again.
    void documentSent(const std::string& pathDoc);
    // The kept copy of the document `fileName` whose bytes hash to `sha`, if any.
    std::optional<std::filesystem::path> find(const std::string& fileName,
                                              const std::string& sha) const;
    // Whether `path` is one of the kept copies.
    bool holds(const std::filesystem::path& path) const;
    // Deletes the copies kept longer than the days (at most once an hour, unless `now`).
    void dropOld(bool now = false);

private:
    std::filesystem::path placeOf(const std::string& sha, const std::filesystem::path& name) const;
    std::int64_t nowS() const;

    std::filesystem::path folder_;
    int keepDays_;
    std::function<std::int64_t()> nowS_;
    std::int64_t nextDropS_ = 0;
};

// The program's kept documents, set once at start (none: a sent document is deleted).
void keepSentDocuments(std::shared_ptr<KeptDocuments> kept);
std::shared_ptr<KeptDocuments> keptDocuments();
// What dispatch does with a sent row's document: kept, or deleted as without keeping.
void leaveItsPlace(const std::string& pathDoc);

}  // namespace app
