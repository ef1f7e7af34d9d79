// The sessions file: the cards to keep, with their prompt drafts, written whole and read back at start.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/SessionFacts/PromptDraftStore.h"
#include "ZovirOrez/Support/Time.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::SessionPersistence {

inline constexpr std::string_view fileName = "sessions.json";
/// The folder holds the user's prompts, replies and drafts: owner-only, like the file.
inline constexpr mode_t folderMode = 0700;

/// The drafts of every session, as `PromptDraftStore::allDraftsBySession` gives them.
using DraftsBySession = std::map<std::string, PromptDraftStore::SavedDrafts>;
/// Whether the agent integration of a source is switched on.
using SourceEnabled = std::function<bool(std::string_view source)>;

/// "~/.vidav" of the system home (not the injectable one), read at each call: a process whose HOME changes (a
/// test runner gives each test its own) writes into the home it has now, not into one that may be gone.
std::filesystem::path shippedDirectory();
/// When set, the folder of the sessions file and of everything kept beside it. Main thread only.
void setDefaultDirectoryOverride(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> defaultDirectoryOverride();
/// The override, else the shipped folder.
std::filesystem::path directory();
std::filesystem::path filePath();

/// The card's monitor task ids in ascending order; absent when it has none.
std::optional<std::vector<std::string>> monitorTaskIds(const SessionSnapshot& card);
/// The title kept for an archived desktop chat or Virare card whose integration is on, cleaned.
std::optional<std::string> archivedAppTitle(const SessionSnapshot& card, const SourceEnabled& sourceEnabled);

/// The record of one card, or absent for a card that must not come back: remote, sealed at exit, or known
/// only from Claude's agent list without anything that keeps it.
std::optional<PersistedSession> record(const std::string& sessionId, const SessionSnapshot& card,
                                       const DraftsBySession& drafts, const SourceEnabled& sourceEnabled);
/// The file's contents: a compact JSON array of the records to keep, "[]" when there is none.
std::string encode(const SessionMap& cards, const DraftsBySession& drafts,
                   const SourceEnabled& sourceEnabled);

/// Replaces the file in one step (flushed, folder flushed too). Failures leave the old file and are logged,
/// never reported: the next save tries again. A file found undecodable at load and not moved aside is
/// never replaced.
void save(const SessionMap& cards, const DraftsBySession& drafts, const SourceEnabled& sourceEnabled = {});
/// `save` with the contents already encoded (by `encode`, or by records kept between saves).
void write(const std::string& contents);
/// `write` into `folder` (what `directory()` gave on the main thread): from any thread, as the application's
/// save queue runs it.
void writeTo(const std::filesystem::path& folder, const std::string& contents);
/// Removes the file; a missing file is no failure.
void clear();

/// The records the file holds, decoded one by one so that a bad record costs only itself. A missing file
/// holds none. A file that cannot be read or is no JSON array is renamed aside to
/// "sessions.json.corrupt-<time>" (the time of `now`, to the second) and never overwritten.
std::vector<PersistedSession> load(TimePoint now);

/// The records of the file's text, each bad one dropped; absent when the text is no JSON array.
[[nodiscard]] std::optional<std::vector<PersistedSession>> decodeRecords(std::string_view text);

/// Puts each record's drafts back into `store` and returns the records' cards by session id.
SessionMap restore(const std::vector<PersistedSession>& records, PromptDraftStore& store,
                   const VidavClock& clock);

} // namespace vidav::SessionPersistence
