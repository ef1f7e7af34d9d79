// Which agents have our hooks in place, read off the main thread by one walk that every caller asking while
// it runs shares. The agents page asks when it is shown and after every change; the last published answer is
// kept in the settings so a new page shows it before its own walk has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class MainQueue;
class SettingsBackend;
class SerialQueue;

class CLIStatusWalk {
public:
    /// Agent source key to "our hooks are present"; "claude:removableHooks" says whether Claude's settings
    /// hold entries of ours that can be removed.
    using StatusMap = std::map<std::string, bool>;
    using Sources = std::function<std::vector<std::string>()>;
    using Read = std::function<bool(const std::string&)>;
    /// Why a key read false is not in place, when its files tell.
    using Explain = std::function<std::optional<std::string>(const std::string&)>;
    using Problems = std::map<std::string, std::string>;
    using Done = std::function<void(StatusMap)>;
    /// Runs a walk somewhere other than the main thread.
    using Runner = std::function<void(std::function<void()>)>;

    static constexpr const char* snapshotKey = "cliInstalledSnapshot";
    static constexpr const char* removableHooksKey = "claude:removableHooks";

    /// `runner` absent: walks run on a queue of their own. Everything else is called on the main thread.
    /// `explain` absent: the installer's own account of each agent's files.
    explicit CLIStatusWalk(MainQueue& mainQueue, Runner runner = nullptr, Explain explain = nullptr);
    ~CLIStatusWalk();
    CLIStatusWalk(const CLIStatusWalk&) = delete;
    CLIStatusWalk& operator=(const CLIStatusWalk&) = delete;

    /// The application's walk, once installed at launch; absent in a process without one.
    static CLIStatusWalk* shared();
    static void setShared(CLIStatusWalk* walk);

    /// Hands `done` the status map on the main thread. `force`: the map must come from a walk that began
    /// after this call (or after its `promise()`, when `promisedAlready`). Never fails.
    void refreshed(bool force, bool promisedAlready, SettingsBackend& defaults, Sources sources, Read read,
                   Done done);
    /// Announces a forced refresh that follows: a walk running now is no longer published, and every caller
    /// waits for the forced one. Must be followed by exactly one forced, promised `refreshed`.
    void promise();

    /// The built-in agents, then the custom ones, without "virare", then "opencode" and the removable key.
    static std::vector<std::string> shippedSources(const SettingsBackend& defaults);
    /// Each key's answer, with the switches read in `defaults` (which must outlive the walks it is given
    /// to); "cline" switched off reads false without reading its files.
    static Read shippedRead(const SettingsBackend& defaults);

    /// The map stored under the snapshot key; empty when missing or not every value is a Boolean.
    static StatusMap storedSnapshot(const SettingsBackend& defaults);

    const std::optional<StatusMap>& latest() const { return latest_; }
    /// Why each key the latest published walk read false is not in place, where that walk could tell.
    const Problems& problems() const { return problems_; }

private:
    struct Walk {
        std::uint64_t number = 0;
        /// Run on the main thread once the walk has ended, after its starter has published.
        std::vector<std::function<void()>> waiters;
    };

    void startWalk(bool force, SettingsBackend& defaults, Sources sources, Read read, Done done);
    void finishWalk(std::uint64_t number, StatusMap map, Problems problems, SettingsBackend& defaults,
                    Done done);
    void afterForcedWait(SettingsBackend& defaults, Sources sources, Read read, Done done);
    void settle(Done done);
    void wakeSettlers();

    MainQueue& mainQueue_;
    Runner runner_;
    Explain explain_;
    std::unique_ptr<SerialQueue> ownQueue_;
    std::shared_ptr<Walk> inFlight_;
    std::uint64_t nextID_ = 0;
    std::uint64_t publishFloor_ = 0;
    std::uint64_t promised_ = 0;
    std::optional<StatusMap> latest_;
    Problems problems_;
    /// Callers waiting only for announced forced refreshes to start.
    std::vector<Done> settlers_;
};

} // namespace vidav
