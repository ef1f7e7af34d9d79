// The titles agents give their own sessions, read from their files: Claude's custom and generated titles in
// a session's transcript, Codex's thread names in its session index. And the memo that keeps each read with
// the stamp of the file it came from, so an unchanged file is not read again. Stand-ins of the session-facts
// readers: complete for what they read, without the request path that applies the titles to cards.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// What tells two reads of a file apart without reading it: two equal stamps are taken to see one content.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;

    /// Absent for a missing file or one whose attributes cannot be read.
    static std::optional<FileStamp> of(const std::string& path);
};

struct ResolvedSessionTitle {
    std::string title;
    SessionTitleSource source = SessionTitleSource::claudeCustomTitle;
    bool operator==(const ResolvedSessionTitle&) const = default;
};

/// A read that may have found no title, or a file that could not be read at all.
struct TitleRead {
    bool unreadable = false;
    std::optional<ResolvedSessionTitle> title;

    static TitleRead of(std::optional<ResolvedSessionTitle> title) { return {false, std::move(title)}; }
    static TitleRead failed() { return {true, std::nullopt}; }
    bool operator==(const TitleRead&) const = default;
};

namespace SessionTitleStore {

/// How much of each end of a transcript is looked at: titles are written near the start or the end.
inline constexpr std::size_t claudeWindow = 65'536;

/// The latest "custom-title" line wins over the latest "ai-title" line, the end of the file over its start.
/// Unreadable when the file cannot be opened.
TitleRead readClaudeTitle(const std::string& path);

/// The latest name per thread id: per id the line with the latest "updated_at" wins, a later line on a tie.
/// Lines that are no JSON object with an "id" and a non-blank "thread_name" are skipped.
std::map<std::string, std::string> codexThreadNames(std::string_view indexContents);

} // namespace SessionTitleStore

/// Shared between the main thread and the title reads; every member takes the memo's own lock.
class SessionTitleMemo {
public:
    static constexpr std::size_t defaultCapacity = 64;
    static constexpr std::size_t defaultByteBudget = 262'144;

    struct CodexTable {
        FileStamp stamp;
        std::map<std::string, std::string> names;
    };

    explicit SessionTitleMemo(std::size_t capacity = defaultCapacity,
                              std::size_t byteBudget = defaultByteBudget)
        : capacity_(capacity), byteBudget_(byteBudget) {}

    static SessionTitleMemo& shared();

    /// The remembered read of the transcript at this stamp: absent for a miss, an empty inner value for a
    /// file remembered to carry no title.
    std::optional<std::optional<ResolvedSessionTitle>> claudeTitle(const std::string& path,
                                                                   const FileStamp& stamp);
    /// Keeps a read (never an unreadable one), dropping the least recently used entries past the capacity
    /// or the byte budget of the titles kept.
    void remember(const TitleRead& read, const std::string& path, const FileStamp& stamp);

    /// The Codex names when the table was built from a file of this stamp.
    std::optional<std::map<std::string, std::string>> codexNames(const FileStamp& stamp) const;
    /// Replaces the one Codex table.
    void setCodexTable(CodexTable table);

private:
    struct Entry {
        FileStamp stamp;
        std::optional<ResolvedSessionTitle> title;
        std::uint64_t lastUse = 0;
    };
    static std::size_t bytesOf(const Entry& entry) { return entry.title ? entry.title->title.size() : 0; }

    mutable std::mutex lock_;
    std::size_t capacity_;
    std::size_t byteBudget_;
    std::map<std::string, Entry> titles_;
    std::size_t totalBytes_ = 0;
    std::uint64_t useClock_ = 0;
    std::optional<CodexTable> codexTable_;
};

} // namespace vidav
