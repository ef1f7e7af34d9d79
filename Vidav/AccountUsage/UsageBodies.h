// The two background bodies of the usage meters that UsageScheduler starts: the usage scan (every live
// Claude configuration folder's signals, its transcripts' token totals, the Codex homes' signals, then the
// meters) and the lighter limits refresh (the same without the token scan). Each copies its inputs on the
// main thread, works on a background queue and hands one result back; the scan state it carries from scan to
// scan is written back only by the scan's own result.
#pragma once

#include "Vidav/AccountUsage/UsageScheduler.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"
#include "ZovirOrez/AccountUsage/MeterAssembly.h"
#include "ZovirOrez/AccountUsage/RateWindow.h"
#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"
#include "ZovirOrez/AccountUsage/UsageDirSignals.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

/// The transcript scan state of one configuration folder, and what one scan of it gives.
using UsageFileCache = ClaudeUsageScanner::FileCache;
using UsageTokenSnapshot = ClaudeUsageScanner::Snapshot;

/// What the cards say, taken on the main thread when a pass starts.
struct UsageSessionMaps : AccountUsageReader::MeterSessionEvidence {
    static UsageSessionMaps of(const SessionMap& sessions);
};

/// The cards the meters are counted over and the state they are shown on, both on the main thread.
class UsageMeterCards {
public:
    virtual ~UsageMeterCards() = default;
    /// Taken as each pass starts.
    virtual UsageSessionMaps sessionMaps() = 0;
    /// Receives the meters of an applied result.
    virtual void publish(std::vector<AccountMeter> meters) = 0;
};

/// The readers and the meter builder of the usage meters, injected. By default the folders' signals come from
/// their identity, herdr and usage cache files, the Codex homes' from their rollouts, reconciling keeps the
/// last good reading, the scan counts the transcripts' tokens, the sessions' activity is completed from
/// their transcripts' last writes and the meters are assembled per account.
struct UsageReaders {
    using ReadDir = std::function<UsageDirSignals(const std::string& dir, const std::string& homeDir,
                                                  const UsageBridgeCache::ReadFile& readFile)>;
    using Scan = std::function<UsageTokenSnapshot(const std::string& claudeHome, TimePoint now,
                                                  UsageFileCache& cache)>;
    using CodexSignals = std::function<std::vector<UsageDirSignals>(TimePoint now)>;
    using Reconcile = std::function<std::vector<UsageDirSignals>(const std::vector<UsageDirSignals>& fresh,
                                                                 const std::vector<UsageDirSignals>& previous,
                                                                 TimePoint now)>;
    using SessionActivity = std::function<std::map<std::string, TimePoint>(
        const std::map<std::string, TimePoint>& known, const std::vector<UsageDirSignals>& signals,
        const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
        const std::map<std::string, std::string>& transcripts, TimePoint now)>;
    using Meters = std::function<std::vector<AccountMeter>(
        const std::vector<UsageDirSignals>& signals, const std::map<std::string, UsageTokenSnapshot>& tokens,
        const std::map<std::string, UsageBridgeCache::Reading>& orphanCaches,
        const UsageSessionMaps& sessions, const std::map<std::string, TimePoint>& activity, TimePoint now)>;

    ReadDir readDir;
    Scan scan;
    CodexSignals codexSignals;
    Reconcile reconcile;
    SessionActivity sessionActivity;
    Meters meters;
    /// The live Claude configuration folders, in order.
    std::function<std::vector<std::string>()> liveConfigDirs;

    /// The readers described above, with the live folders of ClaudeConfigPaths.
    static UsageReaders standard();
};

class UsageBodies : public std::enable_shared_from_this<UsageBodies> {
public:
    struct Setup {
        VidavClock clock;
        SerialQueue* queue = nullptr;
        UsageReaders readers = UsageReaders::standard();
        /// None: no card is read and nothing published. Outlives the bodies.
        UsageMeterCards* cards = nullptr;
        /// The home folder; the current one when empty.
        std::string homeDir;
    };

    explicit UsageBodies(Setup setup);

    /// The bodies for the scheduler. They keep this object (made with make_shared) alive, so a result the
    /// scheduler applies always finds it.
    UsageWork work();
    /// The application's bodies: the system clock, the standard readers and the current home, reading on
    /// `reads` and over `cards`, which outlive them.
    static UsageWork shippedWork(SerialQueue& reads, UsageMeterCards& cards);

    /// Which configuration folders have their transcripts scanned: one per distinct resolved "projects"
    /// folder, the first folder that holds it directly, else the first that reaches it through a link.
    static std::vector<std::string>
    usageScanOwners(const std::vector<std::string>& dirs,
                    const std::function<std::string(const std::string&)>& resolvedProjects,
                    const std::function<bool(const std::string&)>& projectsIsSymlink);
    /// Whether the folder's "projects" entry is a symbolic link.
    static bool usageProjectsIsSymlink(const std::string& dir);
    /// The folder's "projects" with every symbolic link resolved; the path as it is when it cannot be.
    static std::string resolvedProjects(const std::string& dir);

    const std::map<std::string, UsageFileCache>& usageFileCaches() const { return usageFileCaches_; }
    const std::vector<UsageDirSignals>& lastDirSignals() const { return lastDirSignals_; }
    const std::map<std::string, UsageTokenSnapshot>& lastTokenSnapshots() const {
        return lastTokenSnapshots_;
    }

private:
    struct Pass;
    void fullScan(UsageWorkDone done);
    void limitsRefresh(bool force, UsageWorkDone done);
    std::string homeDir() const;

    Setup setup_;
    std::map<std::string, UsageFileCache> usageFileCaches_;
    std::vector<UsageDirSignals> lastDirSignals_;
    std::map<std::string, UsageTokenSnapshot> lastTokenSnapshots_;
};

} // namespace vidav
