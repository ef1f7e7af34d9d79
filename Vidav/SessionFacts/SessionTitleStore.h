// The titles agents give their own sessions, read from their files: Claude's custom and generated titles in
// a session's transcript, Codex's thread names in its session index. And the memo that keeps each read with
// the stamp of the file it came from, so an unchanged file is not read again.
#pragma once

#include "Vidav/SessionFacts/TranscriptScanMemo.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/WeightedLRUTable.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

using FileStamp = TranscriptScanMemo::FileStamp;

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

/// The transcript of a Claude session in the configuration folder in force: "<config>/projects/<the folder's
/// name for cwd>/<id>.jsonl". Absent without a folder, and for an id that could lead out of its project
/// folder (one holding "/" or ".."): such an id names no transcript.
std::optional<std::string> claudeTitlePath(const std::string& sessionId,
                                           const std::optional<std::string>& cwd);

/// Reads at most the first and the last `claudeWindow` bytes: a custom title beats a generated one, the end
/// of the file beats its start. Unreadable when the path names no regular file or it cannot be read; a FIFO
/// put there is never waited on.
TitleRead readClaudeTitle(const std::string& path);

struct ClaudeTitles {
    std::optional<std::string> custom;
    std::optional<std::string> ai;
};
/// The last non-blank "custom-title" and "ai-title" of `text`; a line cut by a window fails to parse and
/// is skipped.
ClaudeTitles latestClaudeTitles(std::string_view text);

/// Whether the line holds "-title" anywhere: only such lines are worth parsing.
bool mayCarryATitle(std::string_view line);

/// The latest name per thread id: per id the line with the latest "updated_at" wins, a later line on a tie;
/// a time with fractional seconds, like a missing one, counts as the distant past. Lines that are no JSON
/// object with a string "id" and a non-blank string "thread_name" are skipped.
std::map<std::string, std::string> codexThreadNames(std::string_view indexContents);

} // namespace SessionTitleStore

/// Shared between the main thread and the title reads; every member takes the memo's own lock, which is never
/// held across a read of a file.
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
        : titles_(capacity, byteBudget) {}

    static SessionTitleMemo& shared();

    /// The remembered read of the transcript at this stamp: absent for a miss, an empty inner value for a
    /// file remembered to carry no title.
    std::optional<std::optional<ResolvedSessionTitle>> claudeTitle(const std::string& path,
                                                                   const FileStamp& stamp);
    /// Keeps a read in place of the path's earlier one (an unreadable read only forgets it), dropping the
    /// least recently used entries past the capacity or the byte budget of the titles kept.
    void remember(const TitleRead& read, const std::string& path, const FileStamp& stamp);

    /// The Codex names when the table was built from a file of this stamp.
    std::optional<std::map<std::string, std::string>> codexNames(const FileStamp& stamp) const;
    /// The name of one thread from the table of this stamp, without copying the table: absent when the table
    /// is of another stamp, an empty inner value when it names no such thread.
    std::optional<std::optional<std::string>> codexName(const FileStamp& stamp,
                                                        const std::string& threadId) const;
    /// Replaces the one Codex table.
    void setCodexTable(CodexTable table);

    std::size_t count() const;
    /// The UTF-8 bytes of the titles remembered.
    std::size_t totalBytes() const;

private:
    struct Entry {
        FileStamp stamp;
        std::optional<ResolvedSessionTitle> title;
    };

    mutable std::mutex lock_;
    WeightedLRUTable<Entry> titles_;
    std::optional<CodexTable> codexTable_;
};

} // namespace vidav
