#include "Vidav/Discovery/CodexSessionFinder.h"

#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Codex/CodexCatalogue.h"
#include "ZovirOrez/Codex/CodexHome.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Codex/CodexRolloutRows.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Codex/CodexThreadClassifier.h"
#include "ZovirOrez/Discovery/CodexAppWitness.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Status/EventDoorRules.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

namespace vidav::CodexSessionFinder {
namespace {

constexpr std::string_view codexRolloutSuffix = ".jsonl";
constexpr std::size_t codexIdPieces = 5;
constexpr std::size_t codexNamedIdMinimumPieces = 11;

bool isUsableCodexFolder(const std::optional<std::string>& cwd) {
    return cwd && !cwd->empty() && *cwd != "/";
}

/// The last change of a regular file; absent for anything else, so a FIFO or a device named as a rollout is
/// never opened.
std::optional<TimePoint> codexRegularFileModified(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return TimePoint(std::chrono::duration_cast<Duration>(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                          std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

std::vector<std::string> codexDayFolderRollouts(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name.ends_with(codexRolloutSuffix))
            paths.push_back(folder + "/" + name);
    }
    return paths;
}

std::optional<CodexThreadKind> catalogueVerdict(const std::optional<CodexCatalogue::Thread>& thread) {
    if (!thread)
        return std::nullopt;
    return CodexThreadClassifier::classify(thread->source, thread->threadSource);
}

std::optional<CodexThreadKind> rolloutVerdict(const std::optional<CodexRolloutReaders::Meta>& meta) {
    if (!meta)
        return std::nullopt;
    return meta->kind;
}

/// The top-level thread belongs to the desktop app: by its source word, else by its originator.
bool isCodexAppThread(const CodexCatalogue::Thread& thread) {
    if (thread.source) {
        std::string word = lowercased(trimmed(*thread.source));
        std::erase_if(word, [](char c) { return c == '_' || c == '-'; });
        if (CodexThreadClassifier::appSources().contains(word))
            return true;
    }
    return JSONLTailer::isCodexAppOriginator(thread.originator);
}

/// One call's reading of the catalogue and the clock, shared by the rows it builds.
struct CodexRowContext {
    const CodexCatalogue* catalogue;
    const CodexStorePaths& paths;
    TimePoint now;
    Duration horizon;
    std::optional<std::int32_t> pid;
};

bool codexSeedsTurn(const CodexRowContext& context, const std::string& threadId, const std::string& rollout,
                    TimePoint modified) {
    return context.now - modified <= seedingAge &&
           CodexCatalogue::latestTurnIsInProgress(threadId, context.paths.historyPath) &&
           !rolloutTurnStatus(rollout);
}

DiscoveredSession codexRowBase(const CodexRowContext& context, std::string id, std::string cwd,
                               const std::string& rollout, TimePoint modified) {
    TranscriptRows read = CodexRolloutRows::readRecent(rollout);
    DiscoveredSession row;
    row.sessionId = std::move(id);
    row.cwd = std::move(cwd);
    row.model = std::move(read.model);
    row.pid = context.pid;
    row.modifiedAt = modified;
    row.recentMessages = std::move(read.rows);
    row.source = "codex";
    row.transcriptPath = rollout;
    return row;
}

/// The row of the desktop app's top-level thread above a subagent whose parent is `parent`; absent when the
/// thread is not the app's, is archived, has no rollout, or is no user thread in a usable folder.
std::optional<DiscoveredSession> codexTopLevelRow(const CodexRowContext& context,
                                                  const CodexCatalogue::Thread& ancestor,
                                                  const std::string& parent) {
    if (!isCodexAppThread(ancestor) || ancestor.archived || !ancestor.rolloutPath)
        return std::nullopt;
    const std::string& rollout = *ancestor.rolloutPath;
    const auto modifiedOnDisk = codexRegularFileModified(rollout);
    if (!modifiedOnDisk)
        return std::nullopt;
    const auto meta = CodexRolloutReaders::meta(rollout);
    if (!CodexThreadClassifier::combine(rolloutVerdict(meta), catalogueVerdict(ancestor)).isUser())
        return std::nullopt;
    const std::optional<std::string> cwd = meta && meta->cwd ? meta->cwd : ancestor.cwd;
    if (!cwd || cwd->empty() || EventDoorRules::isAgentWorktreeFolder(*cwd))
        return std::nullopt;
    DiscoveredSession row = codexRowBase(context, ancestor.id, *cwd, rollout, *modifiedOnDisk);
    row.catalogueName = ancestor.name;
    if (context.now - *modifiedOnDisk > context.horizon)
        row.catalogueParentFor = parent;
    row.seedsTurnInProgress = codexSeedsTurn(context, ancestor.id, rollout, *modifiedOnDisk);
    return row;
}

} // namespace

CodexStorePaths CodexStorePaths::current() {
    // The same state database and day folders every other reader of Codex's files uses.
    return {CodexRolloutReaders::sessionsRoot(), CodexStateDatabase::statePath(),
            CodexHome::path() + "/thread_history_1.sqlite"};
}

ProcessLookup::Pids discoveryOrder(const ProcessLookup::Pids& pids,
                                   const std::function<std::optional<std::string>(std::int32_t)>& processCwd,
                                   const std::function<bool(std::int32_t)>& isAppBundleShape) {
    ProcessLookup::Pids terminal, app, folderless;
    for (const std::int32_t pid : pids) {
        if (!isUsableCodexFolder(processCwd(pid)))
            folderless.push_back(pid);
        else if (isAppBundleShape(pid))
            app.push_back(pid);
        else
            terminal.push_back(pid);
    }
    terminal.insert(terminal.end(), app.begin(), app.end());
    terminal.insert(terminal.end(), folderless.begin(), folderless.end());
    return terminal;
}

Duration discoveryHorizon(std::optional<TimePoint> processStart) {
    return processStart ? horizonWithStart : horizonWithoutStart;
}

std::string rolloutThreadId(std::string_view path) {
    const auto slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (auto at = name.find(codexRolloutSuffix); at != std::string::npos; at = name.find(codexRolloutSuffix))
        name.erase(at, codexRolloutSuffix.size());
    const std::vector<std::string_view> pieces = nonEmptyPieces(name, '-');
    if (pieces.size() < codexNamedIdMinimumPieces)
        return name;
    std::string id;
    for (std::size_t index = pieces.size() - codexIdPieces; index < pieces.size(); ++index) {
        if (!id.empty())
            id += '-';
        id += pieces[index];
    }
    return id;
}

std::vector<std::string> discoveryFiles(const CodexStorePaths& paths,
                                        const std::optional<std::string>& processCwd,
                                        std::optional<TimePoint> processStart, TimePoint now) {
    const TimePoint cutoff = now - discoveryHorizon(processStart);
    // Without a start time nothing is too early.
    const TimePoint floor = processStart ? *processStart - startGrace : TimePoint::min();
    std::map<std::string, TimePoint> candidates;
    const auto consider = [&](const std::string& path) {
        if (candidates.contains(path))
            return;
        const auto modified = codexRegularFileModified(path);
        if (modified && *modified >= cutoff && *modified >= floor)
            candidates.emplace(path, *modified);
    };
    for (const std::string& folder : CodexRolloutReaders::dayFolders(paths.sessionsBase, now))
        for (const std::string& path : codexDayFolderRollouts(folder))
            consider(path);
    const auto catalogue = CodexCatalogue::open(paths.statePath);
    // The catalogue also knows live rollouts in day folders older than a week, or outside them.
    if (catalogue)
        for (const CodexCatalogue::Thread& thread : catalogue->threadsUpdated(cutoff, catalogueThreadLimit))
            if (!thread.archived && thread.rolloutPath && thread.rolloutPath->ends_with(codexRolloutSuffix))
                consider(*thread.rolloutPath);

    std::vector<std::pair<std::string, TimePoint>> sorted(candidates.begin(), candidates.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& left, const auto& right) {
        return left.second != right.second ? left.second > right.second : left.first > right.first;
    });

    if (isUsableCodexFolder(processCwd)) {
        for (const auto& [path, modified] : sorted) {
            const auto meta = CodexRolloutReaders::meta(path);
            if (!meta || meta->cwd != *processCwd)
                continue;
            const auto thread = catalogue ? catalogue->thread(rolloutThreadId(path)) : std::nullopt;
            if (!CodexThreadClassifier::combine(meta->kind, catalogueVerdict(thread)).isUser())
                continue;
            // The newest user thread of the folder was archived: an older one is not this process's either.
            if (thread && thread->archived)
                return {};
            return {path};
        }
        return {};
    }
    std::vector<std::string> files;
    for (std::size_t index = 0; index < sorted.size() && index < filesWithoutFolderLimit; ++index)
        files.push_back(sorted[index].first);
    return files;
}

std::vector<DiscoveredSession>
discoveredSessions(const std::vector<std::string>& files, std::optional<std::int32_t> pid,
                   const std::optional<std::string>& processCwd, std::optional<TimePoint> processStart,
                   std::set<std::string>& seen, const CodexStorePaths& paths, TimePoint now) {
    if (files.empty())
        return {};
    const auto catalogue = CodexCatalogue::open(paths.statePath);
    const CodexRowContext context{catalogue.get(), paths, now, discoveryHorizon(processStart), pid};
    std::vector<DiscoveredSession> rows;
    for (const std::string& path : files) {
        std::string id = rolloutThreadId(path);
        // Claimed before any other test: a rollout ruled out below still keeps later processes off it.
        if (id.empty() || !seen.insert(id).second)
            continue;
        const TimePoint modified = codexRegularFileModified(path).value_or(now);
        if (now - modified > context.horizon)
            continue;
        const auto meta = CodexRolloutReaders::meta(path);
        const auto thread = catalogue ? catalogue->thread(id) : std::nullopt;
        if (thread && thread->archived)
            continue;
        const CodexThreadKind kind =
            CodexThreadClassifier::combine(rolloutVerdict(meta), catalogueVerdict(thread));
        if (kind.verdict == CodexThreadKind::Verdict::internal ||
            kind.verdict == CodexThreadKind::Verdict::unrecognised)
            continue;
        const std::optional<std::string> cwd = meta && meta->cwd ? meta->cwd : processCwd;
        if (!cwd || cwd->empty() || EventDoorRules::isAgentWorktreeFolder(*cwd))
            continue;
        const std::optional<std::string> name = thread ? thread->name : std::nullopt;

        if (kind.isUser()) {
            DiscoveredSession row = codexRowBase(context, id, *cwd, path, modified);
            row.subagentStatus = CodexStateDatabase::threadSpawnStatus(id);
            row.catalogueName = name;
            row.seedsTurnInProgress = codexSeedsTurn(context, id, path, modified);
            rows.push_back(std::move(row));
            continue;
        }
        const CodexSubagentMetadata& helper = *kind.helper();
        std::optional<std::string> root;
        if (catalogue)
            if (const auto ancestor = catalogue->userAncestor(helper.parentThreadId)) {
                root = ancestor->id;
                if (!seen.contains(ancestor->id))
                    if (auto top = codexTopLevelRow(context, *ancestor, helper.parentThreadId)) {
                        seen.insert(ancestor->id);
                        rows.push_back(std::move(*top));
                    }
            }
        DiscoveredSession row = codexRowBase(context, id, *cwd, path, modified);
        row.parentSessionId = helper.parentThreadId;
        row.agentType = helper.agentType;
        row.agentNickname = helper.agentNickname;
        row.turnStatus = rolloutTurnStatus(path);
        row.subagentStatus = CodexStateDatabase::threadSpawnStatus(id);
        row.catalogueName = name;
        row.codexRootThreadId = std::move(root);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<ConversationTurnStatus> rolloutTurnStatus(const std::string& path) {
    const auto text = TranscriptReads::readTranscriptTail(path, turnStateTail);
    if (!text)
        return std::nullopt;
    return JSONLTailer::latestTurnStatus(*text);
}

std::vector<DiscoveredSession>
findActiveCodexSessions(const std::optional<ProcessLookup::Pids>& candidatePids, FinderInputs inputs) {
    const ProcessLookup::Pids pids = ProcessLookup::findPids("codex", candidatePids);
    if (pids.empty())
        return {};
    if (inputs.paths.sessionsBase.empty())
        inputs.paths = CodexStorePaths::current();
    std::error_code error;
    if (!std::filesystem::exists(inputs.paths.sessionsBase, error))
        return {};
    if (!inputs.startTime)
        inputs.startTime = [](std::int32_t pid) { return ProcessInfo::startTime(pid); };

    std::map<std::int32_t, std::optional<std::string>> cwdByPid;
    for (const std::int32_t pid : pids)
        cwdByPid[pid] = ProcessLookup::getCwd(pid);
    const ProcessLookup::Pids ordered = discoveryOrder(
        pids, [&](std::int32_t pid) { return cwdByPid[pid]; },
        [](std::int32_t pid) {
            const auto executable = ProcessTable::reader().executablePath(pid);
            return executable && CodexHookProvenance::appOuterBundle(*executable).has_value();
        });

    std::set<std::string> seen;
    std::vector<DiscoveredSession> found;
    for (const std::int32_t pid : ordered) {
        const std::optional<std::string>& cwd = cwdByPid[pid];
        if (isUsableCodexFolder(cwd) && EventDoorRules::isAgentWorktreeFolder(*cwd))
            continue;
        const std::optional<TimePoint> start = pid >= 1 ? inputs.startTime(pid) : std::nullopt;
        const auto files = discoveryFiles(inputs.paths, cwd, start, inputs.now);
        auto rows = discoveredSessions(files, pid, cwd, start, seen, inputs.paths, inputs.now);
        found.insert(found.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    return found;
}

std::set<std::string> liveDaemonThreadIds() {
    std::set<std::string> threads;
    for (const std::int32_t pid : ProcessTable::reader().allPids()) {
        if (pid < 1 || !CodexAppProcesses::isManagedCodexDaemon(pid))
            continue;
        for (const std::string& path : ProcessInfo::openFilePaths(pid))
            if (auto thread = CodexTerminalRule::writerLockThreadId(path))
                threads.insert(std::move(*thread));
    }
    return threads;
}

} // namespace vidav::CodexSessionFinder
