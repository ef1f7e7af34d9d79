#include "Vidav/AccountUsage/UsageBodies.h"

#include "Vidav/AccountUsage/AccountTagChannel.h"
#include "Vidav/AccountUsage/CodexUsageSignals.h"
#include "ZovirOrez/AccountUsage/AccountUsageReader.h"
#include "ZovirOrez/AccountUsage/UsageAttribution.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vidav {

UsageSessionMaps UsageSessionMaps::of(const SessionMap& sessions) {
    UsageSessionMaps maps;
    maps.activity = AccountTagChannel::sessionActivityMap(sessions);
    maps.accountEmails = AccountTagChannel::accountEmailMap(sessions);
    for (const auto& [key, card] : sessions) {
        if (card.accountFirst)
            maps.accounts.emplace(key, card.accountFirst->accountUuid);
        if (card.accountLatest)
            maps.accountsLatest.emplace(key, card.accountLatest->accountUuid);
    }
    return maps;
}

UsageReaders UsageReaders::standard() {
    UsageReaders readers;
    readers.readDir = AccountUsageReader::readDir;
    readers.scan = [](const std::string& claudeHome, TimePoint now, UsageFileCache& cache) {
        return ClaudeUsageScanner::scan(claudeHome, now, cache);
    };
    readers.codexSignals = [](TimePoint now) { return CodexUsageSignals::codexSignals(now); };
    readers.reconcile = [](const std::vector<UsageDirSignals>& fresh,
                           const std::vector<UsageDirSignals>& previous,
                           TimePoint now) { return AccountUsageReader::reconcile(fresh, previous, now); };
    readers.sessionActivity = [](const std::map<std::string, TimePoint>& known,
                                 const std::vector<UsageDirSignals>& signals,
                                 const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
                                 const std::map<std::string, std::string>& transcripts, TimePoint now) {
        return AccountUsageReader::sessionActivity(known, signals, orphanCaches, transcripts, now,
                                                   AccountTagChannel::transcriptLastWrite);
    };
    readers.meters = [](const std::vector<UsageDirSignals>& signals,
                        const std::map<std::string, UsageTokenSnapshot>& tokens,
                        const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
                        const UsageSessionMaps& sessions, const std::map<std::string, TimePoint>& activity,
                        TimePoint now) {
        AccountUsageReader::MeterSessionEvidence evidence = sessions;
        evidence.activity = activity;
        return AccountUsageReader::meters(signals, tokens, orphanCaches, evidence, now);
    };
    readers.liveConfigDirs = [] { return ClaudeConfigPaths::allLiveConfigDirs(); };
    return readers;
}

/// What a pass copies on the main thread when it starts.
struct UsageBodies::Pass {
    UsageReaders readers;
    std::string homeDir;
    UsageSessionMaps sessions;
    std::vector<UsageDirSignals> previousSignals;
    VidavClock clock;

    /// Reconciles the fresh signals with the previous ones, reads the usage cache files without a card and
    /// builds the meters.
    std::pair<std::vector<UsageDirSignals>, std::vector<AccountMeter>>
    meters(const std::vector<UsageDirSignals>& fresh,
           const std::map<std::string, UsageTokenSnapshot>& tokens) const {
        const TimePoint now = clock();
        auto signals = readers.reconcile(fresh, previousSignals, now);
        const auto orphans = UsageBridgeCache::orphanCaches(homeDir, UsageBridgeCache::listCacheDirectory,
                                                            UsageBridgeCache::readCacheFile);
        const auto activity = readers.sessionActivity(sessions.activity, signals, orphans,
                                                      AccountUsageReader::transcriptIndex(tokens), now);
        auto built = readers.meters(signals, tokens, orphans, sessions, activity, now);
        return {std::move(signals), std::move(built)};
    }
};

UsageBodies::UsageBodies(Setup setup) : setup_(std::move(setup)) {}

UsageWork UsageBodies::shippedWork(SerialQueue& reads, UsageMeterCards& cards) {
    Setup setup;
    setup.clock = VidavClock::system();
    setup.queue = &reads;
    setup.cards = &cards;
    return std::make_shared<UsageBodies>(std::move(setup))->work();
}

UsageWork UsageBodies::work() {
    UsageWork work;
    work.fullScan = [self = shared_from_this()](UsageWorkDone done) { self->fullScan(std::move(done)); };
    work.limitsRefresh = [self = shared_from_this()](bool force, UsageWorkDone done) {
        self->limitsRefresh(force, std::move(done));
    };
    return work;
}

std::string UsageBodies::homeDir() const {
    return setup_.homeDir.empty() ? VidavHome::current().standardizedPath : setup_.homeDir;
}

void UsageBodies::fullScan(UsageWorkDone done) {
    Pass pass{setup_.readers, homeDir(), setup_.cards ? setup_.cards->sessionMaps() : UsageSessionMaps{},
              lastDirSignals_, setup_.clock};
    setup_.queue->async(
        [this, pass = std::move(pass), caches = usageFileCaches_, done = std::move(done)]() mutable {
            const std::vector<std::string> dirs = pass.readers.liveConfigDirs();
            const auto ownerList = usageScanOwners(dirs, resolvedProjects, usageProjectsIsSymlink);
            const std::set<std::string> owners(ownerList.begin(), ownerList.end());
            std::vector<UsageDirSignals> fresh;
            std::map<std::string, UsageTokenSnapshot> snapshots;
            std::map<std::string, UsageFileCache> kept;
            for (const std::string& dir : dirs) {
                fresh.push_back(pass.readers.readDir(dir, pass.homeDir, AccountUsageReader::readUsageFile));
                if (!owners.contains(dir) || kept.contains(dir))
                    continue;
                UsageFileCache cache = caches.contains(dir) ? std::move(caches[dir]) : UsageFileCache{};
                snapshots[dir] = pass.readers.scan(dir, pass.clock(), cache);
                kept[dir] = std::move(cache);
            }
            // Folders that are no owners any more lose their scan state here: only `kept` goes back.
            for (auto& signals : pass.readers.codexSignals(pass.clock()))
                fresh.push_back(std::move(signals));
            auto [signals, meters] = pass.meters(fresh, snapshots);
            done([this, signals = std::move(signals), meters = std::move(meters), kept = std::move(kept),
                  snapshots = std::move(snapshots)]() mutable {
                if (setup_.cards)
                    setup_.cards->publish(std::move(meters));
                lastDirSignals_ = std::move(signals);
                usageFileCaches_ = std::move(kept);
                lastTokenSnapshots_ = std::move(snapshots);
            });
        });
}

void UsageBodies::limitsRefresh(bool force, UsageWorkDone done) {
    std::vector<UsageDirSignals> codex;
    for (const auto& signals : lastDirSignals_)
        if (signals.provider == MeterProvider::codex)
            codex.push_back(signals);
    Pass pass{setup_.readers, homeDir(), setup_.cards ? setup_.cards->sessionMaps() : UsageSessionMaps{},
              lastDirSignals_, setup_.clock};
    setup_.queue->async([this, pass = std::move(pass), force, codex = std::move(codex),
                         tokens = lastTokenSnapshots_, done = std::move(done)]() mutable {
        std::vector<UsageDirSignals> fresh;
        for (const std::string& dir : pass.readers.liveConfigDirs())
            fresh.push_back(pass.readers.readDir(dir, pass.homeDir, AccountUsageReader::readUsageFile));
        // A forced refresh follows a change of a usage file: the Codex rollouts are not read again for it.
        for (auto& signals : force ? std::move(codex) : pass.readers.codexSignals(pass.clock()))
            fresh.push_back(std::move(signals));
        auto [signals, meters] = pass.meters(fresh, tokens);
        done([this, signals = std::move(signals), meters = std::move(meters)]() mutable {
            if (setup_.cards)
                setup_.cards->publish(std::move(meters));
            lastDirSignals_ = std::move(signals);
        });
    });
}

std::vector<std::string>
UsageBodies::usageScanOwners(const std::vector<std::string>& dirs,
                             const std::function<std::string(const std::string&)>& resolvedProjects,
                             const std::function<bool(const std::string&)>& projectsIsSymlink) {
    std::vector<std::string> projectsOf;
    std::map<std::string, std::string> ownerByProjects;
    for (const std::string& dir : dirs) {
        const std::string& projects = projectsOf.emplace_back(resolvedProjects(dir));
        const auto owner = ownerByProjects.find(projects);
        if (owner == ownerByProjects.end())
            ownerByProjects.emplace(projects, dir);
        else if (projectsIsSymlink(owner->second) && !projectsIsSymlink(dir))
            owner->second = dir;
    }
    std::vector<std::string> owners;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < dirs.size(); ++i)
        if (ownerByProjects.at(projectsOf[i]) == dirs[i] && taken.insert(dirs[i]).second)
            owners.push_back(dirs[i]);
    return owners;
}

bool UsageBodies::usageProjectsIsSymlink(const std::string& dir) {
    char target[PATH_MAX];
    return ::readlink((dir + "/projects").c_str(), target, sizeof target) >= 0;
}

std::string UsageBodies::resolvedProjects(const std::string& dir) {
    const std::string projects = dir + "/projects";
    char* resolved = ::realpath(projects.c_str(), nullptr);
    if (resolved == nullptr)
        return projects;
    std::string path(resolved);
    std::free(resolved);
    return path;
}

} // namespace vidav
