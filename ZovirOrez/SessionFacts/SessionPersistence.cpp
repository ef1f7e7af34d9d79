#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include "ZovirOrez/Bridge/CapturedEnvironment.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/AtomicFile.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vidav::SessionPersistence {
namespace {

const Logger& log() {
    static const Logger logger("SessionPersistence");
    return logger;
}

std::mutex& stateMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& overrideFolder() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

/// Files found undecodable that could not be moved aside: their contents may be the user's only copy.
std::set<std::filesystem::path>& protectedFiles() {
    static std::set<std::filesystem::path> files;
    return files;
}

std::optional<std::vector<std::string>> sortedIds(const std::set<std::string>& ids) {
    if (ids.empty())
        return std::nullopt;
    return std::vector<std::string>(ids.begin(), ids.end()); // a set iterates in ascending order
}

std::optional<std::map<std::string, std::string>>
filteredEnvironment(const std::map<std::string, std::string>& map) {
    if (map.empty())
        return std::nullopt;
    return CapturedEnvironment::filter(map);
}

std::optional<bool> flag(bool value) {
    return value ? std::optional<bool>(true) : std::nullopt;
}

/// The folder exists and is owner-only.
bool prepareFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.has_parent_path())
        std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), folderMode) != 0 && errno != EEXIST) {
        log().error("could not create " + folder.string() + ": " + std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        log().error("not a folder: " + folder.string());
        return false;
    }
    if ((status.st_mode & 07777) != folderMode && status.st_uid == ::getuid())
        ::chmod(folder.c_str(), folderMode);
    return true;
}

enum class ReadOutcome { read, missing, failed };

ReadOutcome readWholeFile(const std::filesystem::path& path, std::string& contents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return ReadOutcome::failed;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(fd);
            return ReadOutcome::failed;
        }
        if (count == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return ReadOutcome::read;
}

/// Moves an undecodable file to "<name>.corrupt-<time>", never over another file.
void moveAside(const std::filesystem::path& path, TimePoint now) {
    const std::string stem =
        path.string() + ".corrupt-" + formatISO8601(std::chrono::floor<std::chrono::seconds>(now));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        // A hard link never replaces an existing name; the original goes only once the copy is in place.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            log().error("moved the undecodable " + path.string() + " aside to " + aside);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    if (std::rename(path.c_str(), (stem + "-" + std::to_string(::getpid())).c_str()) == 0)
        return;
    log().error("could not move the undecodable " + path.string() + " aside; it will not be overwritten");
    const std::lock_guard lock(stateMutex());
    protectedFiles().insert(path);
}

} // namespace

std::filesystem::path shippedDirectory() {
    return std::filesystem::path(VidavHome::system().path) / ".vidav";
}

void setDefaultDirectoryOverride(std::optional<std::filesystem::path> folder) {
    const std::lock_guard lock(stateMutex());
    overrideFolder() = std::move(folder);
}

std::optional<std::filesystem::path> defaultDirectoryOverride() {
    const std::lock_guard lock(stateMutex());
    return overrideFolder();
}

std::filesystem::path directory() {
    return defaultDirectoryOverride().value_or(shippedDirectory());
}

std::filesystem::path filePath() {
    return directory() / fileName;
}

std::optional<std::vector<std::string>> monitorTaskIds(const SessionSnapshot& card) {
    return sortedIds(card.monitorTaskIds);
}

std::optional<std::string> archivedAppTitle(const SessionSnapshot& card, const SourceEnabled& sourceEnabled) {
    if (!card.archived)
        return std::nullopt;
    std::optional<std::string> title;
    if (card.source == "claudechat")
        title = card.claudechatTitle;
    else if (card.source == "virare")
        title = card.virareTitle;
    else
        return std::nullopt;
    if (!sourceEnabled || !sourceEnabled(card.source) || !title)
        return std::nullopt;
    return ClaudechatState::sanitizedTitle(*title);
}

std::optional<PersistedSession> record(const std::string& sessionId, const SessionSnapshot& card,
                                       const DraftsBySession& drafts, const SourceEnabled& sourceEnabled) {
    if (card.isRemote() || card.exitSealed)
        return std::nullopt;
    if (card.claudeAgentListOnly && !card.retainsMissingClaudeAgentListSession())
        return std::nullopt;

    PersistedSession saved;
    saved.sessionId = sessionId;
    saved.cwd = card.cwd;
    saved.source = card.source;
    saved.model = card.model;
    saved.sessionTitle = card.sessionTitle;
    saved.sessionTitleSource = card.sessionTitleSource;
    saved.providerSessionId = card.providerSessionId;
    saved.lastUserPrompt = card.lastUserPrompt;
    saved.lastAssistantMessage = card.lastAssistantMessage;
    saved.termApp = card.termApp;
    saved.itermSessionId = card.itermSessionId;
    saved.ttyPath = card.ttyPath;
    saved.kittyWindowId = card.kittyWindowId;
    saved.tmuxPane = card.tmuxPane;
    saved.tmuxClientTty = card.tmuxClientTty;
    saved.tmuxEnv = card.tmuxEnv;
    saved.termBundleId = card.termBundleId;
    saved.cmuxSurfaceId = card.cmuxSurfaceId;
    saved.cmuxWorkspaceId = card.cmuxWorkspaceId;
    saved.zellijPaneId = card.zellijPaneId;
    saved.zellijSessionName = card.zellijSessionName;
    saved.weztermPaneId = card.weztermPaneId;
    saved.cliPid = card.cliPid;
    saved.cliStartTime = card.cliStartTime;
    saved.startTime = card.startTime;
    saved.lastActivity = card.lastActivity;
    saved.transcriptPath = card.transcriptPath;
    saved.closedSubagentIds = sortedIds(card.closedSubagentIds);
    saved.capturedEnvironment = filteredEnvironment(card.capturedEnvironment);
    saved.entrypoint = card.entrypoint;
    if (card.holdsUnseenFailure()) {
        saved.failureReason = card.failure->reason;
        saved.failureRecoveryHint = card.failure->recoveryHint;
        saved.failureOccurredAt = card.failure->occurredAt;
    }
    if (const auto found = drafts.find(sessionId); found != drafts.end())
        saved.promptDrafts = found->second;
    saved.turnEndSeen = flag(card.turnEndSeen);
    saved.interrupted = flag(card.interrupted);
    saved.manuallyDone = flag(card.manuallyDone);
    saved.sealVetoed = flag(card.sealVetoed);
    saved.monitorTaskIds = monitorTaskIds(card);
    saved.parked = flag(card.parked);
    saved.manualRestPhase = card.manualRestPhase;
    if (card.archived) {
        saved.archived = true;
        saved.archivedAt = card.archivedAt;
    }
    saved.archivedAppTitle = archivedAppTitle(card, sourceEnabled);
    saved.limitStall = card.limitStall;
    saved.serverWait = card.serverWait;
    saved.lastRealInteractionAt = card.lastRealInteractionAt;
    saved.reappearedAt = card.reappearedAt;
    saved.claudeStore = card.claudeStore;
    if (card.accountFirst)
        saved.accountFirst = PersistedAccountObservation::from(*card.accountFirst);
    if (card.accountLatest)
        saved.accountLatest = PersistedAccountObservation::from(*card.accountLatest);
    saved.accountSignedOut = flag(card.accountSignedOut);
    saved.codexAppBundleIsProcessGuess = flag(card.codexAppBundleIsProcessGuess);
    saved.inheritedEnvironment = filteredEnvironment(card.inheritedEnvironment);
    saved.inheritedEnvironmentIsProcessGuess = flag(card.inheritedEnvironmentIsProcessGuess);
    saved.claudeAgentListOnly = flag(card.claudeAgentListOnly);
    saved.claudeAgentListIdentity = card.claudeAgentListIdentity;
    saved.codexParentThreadId = card.codexParentThreadId;
    saved.codexDaemonHosted = card.codexDaemonHosted;
    return saved;
}

std::string encode(const SessionMap& cards, const DraftsBySession& drafts,
                   const SourceEnabled& sourceEnabled) {
    JSONValue records = JSONValue::array();
    for (const auto& [sessionId, card] : cards)
        if (const auto saved = record(sessionId, card, drafts, sourceEnabled))
            records.push_back(saved->toJSON());
    return compactJSON(records);
}

void save(const SessionMap& cards, const DraftsBySession& drafts, const SourceEnabled& sourceEnabled) {
    write(encode(cards, drafts, sourceEnabled));
}

void write(const std::string& contents) {
    writeTo(directory(), contents);
}

void writeTo(const std::filesystem::path& folder, const std::string& contents) {
    const std::filesystem::path path = folder / fileName;
    {
        const std::lock_guard lock(stateMutex());
        if (protectedFiles().contains(path))
            return;
    }
    if (!prepareFolder(folder))
        return;
    // The atomic write keeps an existing file's mode; a file from before this rule is tightened first.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        (existing.st_mode & 07777) != kOwnerOnlyFileMode)
        ::chmod(path.c_str(), kOwnerOnlyFileMode);
    if (auto written = writeFileAtomically(path, contents, kOwnerOnlyFileMode); !written)
        log().error(written.error().message);
}

void clear() {
    ::unlink(filePath().c_str());
}

std::optional<std::vector<PersistedSession>> decodeRecords(std::string_view text) {
    const auto parsed = parseJSON(text);
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::vector<PersistedSession> records;
    records.reserve(parsed->size());
    for (std::size_t index = 0; index < parsed->size(); ++index) {
        auto decoded = PersistedSession::fromJSON((*parsed)[index]);
        if (decoded)
            records.push_back(std::move(*decoded));
        else
            log().error("dropped saved session " + std::to_string(index) + ": " + decoded.error().message);
    }
    return records;
}

std::vector<PersistedSession> load(TimePoint now) {
    const std::filesystem::path path = filePath();
    std::string contents;
    const ReadOutcome outcome = readWholeFile(path, contents);
    if (outcome == ReadOutcome::missing)
        return {};
    if (outcome == ReadOutcome::read)
        if (auto records = decodeRecords(contents))
            return std::move(*records);
    moveAside(path, now);
    return {};
}

SessionMap restore(const std::vector<PersistedSession>& records, PromptDraftStore& store,
                   const VidavClock& clock) {
    SessionMap cards;
    for (const PersistedSession& saved : records) {
        if (cards.contains(saved.sessionId))
            continue;
        cards.emplace(saved.sessionId, saved.restoredCard(clock));
        if (saved.promptDrafts)
            store.restore(saved.sessionId, *saved.promptDrafts);
    }
    return cards;
}

} // namespace vidav::SessionPersistence
