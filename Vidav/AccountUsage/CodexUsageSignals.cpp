#include "Vidav/AccountUsage/CodexUsageSignals.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace vidav {

CodexHomesMemo& CodexHomesMemo::shared() {
    static CodexHomesMemo memo;
    return memo;
}

void CodexHomesMemo::note(const std::vector<std::string>& homes, TimePoint at) {
    const std::lock_guard guard(lock_);
    for (const std::string& home : homes)
        seen_.insert_or_assign(home, at);
}

std::vector<std::string> CodexHomesMemo::homes(TimePoint at, Duration within) {
    const std::lock_guard guard(lock_);
    std::erase_if(seen_, [&](const auto& entry) { return at - entry.second > within; });
    std::vector<std::string> kept;
    for (const auto& [home, seenAt] : seen_)
        kept.push_back(home);
    return kept;
}

namespace CodexUsageSignals {

Sources Sources::system() {
    Sources sources;
    sources.codexPids = [] { return CodexProcesses::findCodexPids(ProcessTable::reader(), {}); };
    sources.codexHomeOf = [](std::int32_t pid) -> std::optional<std::string> {
        // The environment holds secrets: only CODEX_HOME leaves this function.
        const auto environment = ProcessInfo::environment(pid);
        if (!environment)
            return std::nullopt;
        const auto found = environment->find("CODEX_HOME");
        if (found == environment->end())
            return std::nullopt;
        return found->second;
    };
    sources.ownEnvironment = [] { return processEnvironment(); };
    sources.homeDir = VidavHome::current().standardizedPath;
    sources.memo = &CodexHomesMemo::shared();
    sources.listRollouts = codexRollouts;
    sources.readTail = readTailData;
    return sources;
}

std::vector<std::string> codexHomes(const EnvironmentVariables& environment, const std::string& homeDir,
                                    const std::vector<std::string>& liveHomes) {
    std::vector<std::string> homes{precomposed(homeDir + "/.codex")};
    std::vector<std::string> candidates;
    if (const auto own = environment.find("CODEX_HOME"); own != environment.end())
        candidates.push_back(own->second);
    candidates.insert(candidates.end(), liveHomes.begin(), liveHomes.end());
    for (const std::string& candidate : candidates) {
        auto home = ClaudeConfigPaths::normalized(candidate, homeDir);
        if (home && std::ranges::find(homes, *home) == homes.end())
            homes.push_back(std::move(*home));
    }
    return homes;
}

std::vector<CodexUsageReader::Rollout> codexRollouts(const std::string& home) {
    namespace fs = std::filesystem;
    std::vector<CodexUsageReader::Rollout> rollouts;
    const std::string root = home + "/sessions";
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const std::string name = walk->path().filename().string();
        if (!name.starts_with("rollout-") || !name.ends_with(".jsonl"))
            continue;
        std::string path = root + "/" + walk->path().lexically_relative(root).string();
        // lstat: a link is no rollout of this home, whatever it names.
        struct stat facts {};
        if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
            continue;
        const auto modified =
            std::chrono::seconds{facts.st_mtim.tv_sec} + std::chrono::nanoseconds{facts.st_mtim.tv_nsec};
        rollouts.push_back(
            {std::move(path), TimePoint(std::chrono::duration_cast<TimePoint::duration>(modified))});
    }
    return rollouts;
}

std::optional<std::string> readTailData(const std::string& path, std::uint64_t bytes) {
    return TranscriptTailFile::readTail(path.c_str(), bytes);
}

std::vector<UsageDirSignals> codexSignals(TimePoint now, const Sources& sources) {
    std::vector<std::string> seen;
    for (const std::int32_t pid : sources.codexPids())
        if (const auto value = sources.codexHomeOf(pid))
            if (auto home = ClaudeConfigPaths::normalized(*value, sources.homeDir))
                seen.push_back(std::move(*home));
    sources.memo->note(seen, now);
    const auto liveHomes = sources.memo->homes(now, liveHomeMemory);

    std::vector<UsageDirSignals> signals;
    for (const std::string& home : codexHomes(sources.ownEnvironment(), sources.homeDir, liveHomes)) {
        auto rollouts = sources.listRollouts(home);
        std::ranges::stable_sort(rollouts, std::greater<>(), &CodexUsageReader::Rollout::modifiedAt);
        if (rollouts.size() > rolloutsPerHome)
            rollouts.resize(rolloutsPerHome);
        const auto readings = CodexUsageReader::readings(
            home, now, [&](const std::string&) { return rollouts; }, sources.readTail);
        const auto seenInWindow = static_cast<int>(CodexUsageReader::inWindow(rollouts, now).size());
        signals.push_back(CodexUsageReader::signals(home, readings, seenInWindow));
    }
    return signals;
}

} // namespace CodexUsageSignals

} // namespace vidav
