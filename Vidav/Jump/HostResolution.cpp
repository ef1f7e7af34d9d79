#include "Vidav/Jump/HostResolution.h"

#include "Vidav/Jump/TerminalAutomation.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Log.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

namespace vidav::HostResolution {
namespace {

constexpr int maximumParentSteps = 32;
constexpr auto raisePoll = std::chrono::milliseconds(20);

std::optional<ProcessEntry> snapshotEntry(std::int32_t pid, std::optional<std::string_view> commPrefix) {
    const auto text = ProcessInfo::readStatText(pid);
    if (!text)
        return std::nullopt;
    const auto stat = ProcessInfo::parseStat(*text);
    const auto command = ProcessInfo::commandNameInStat(*text);
    if (!stat || !command)
        return std::nullopt;
    if (commPrefix && !command->starts_with(*commPrefix))
        return std::nullopt;
    static const double ticksPerSecond = static_cast<double>(std::max(::sysconf(_SC_CLK_TCK), 1L));
    static const double booted = [] {
        const auto boot = ProcessInfo::bootTime();
        return boot ? std::chrono::duration<double>(boot->time_since_epoch()).count() : 0.0;
    }();
    ProcessEntry entry;
    entry.pid = pid;
    entry.parentPID = stat->parentPID;
    entry.executablePath = ProcessInfo::linkedExecutablePath(pid).value_or(std::string(*command));
    entry.startTime = booted + static_cast<double>(stat->startTicks) / ticksPerSecond;
    return entry;
}

std::vector<ProcessEntry> snapshotOf(std::optional<std::string_view> commPrefix) {
    std::vector<ProcessEntry> entries;
    for (const std::int32_t pid : ProcessTable::reader().allPids()) {
        if (pid < 1)
            continue;
        if (auto entry = snapshotEntry(pid, commPrefix))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view raiseResultName(RaiseResult result) {
    switch (result.kind) {
    case RaiseResult::Kind::frontmostButInvisible:
        return result.accessibilityTrusted ? "frontmostButInvisible(trusted)" : "frontmostButInvisible";
    case RaiseResult::Kind::raised:
        return "raised";
    case RaiseResult::Kind::neverBecameFrontmost:
        return "neverBecameFrontmost";
    }
    return "raised";
}

std::string applicationLabel(const std::optional<RunningApplication>& application) {
    if (!application)
        return "none";
    if (!application->localizedName.empty())
        return application->localizedName;
    if (!application->bundleIdentifier.empty())
        return application->bundleIdentifier;
    return "the terminal";
}

} // namespace

std::vector<ProcessEntry> processSnapshot() {
    return snapshotOf(std::nullopt);
}

std::vector<ProcessEntry> processSnapshot(std::string_view commPrefix) {
    return snapshotOf(commPrefix);
}

std::optional<std::int32_t> liveParentPID(std::int32_t pid) {
    return ProcessInfo::parentPid(pid);
}

std::vector<std::int32_t> herdrClientPIDs(const std::vector<ProcessEntry>& snapshot, bool daemonIsDetached) {
    std::vector<ProcessEntry> clients;
    for (const ProcessEntry& entry : snapshot) {
        if (lastComponent(entry.executablePath) != "herdr")
            continue;
        if (daemonIsDetached && entry.parentPID < 2)
            continue;
        clients.push_back(entry);
    }
    std::ranges::stable_sort(clients, [](const ProcessEntry& a, const ProcessEntry& b) {
        if (a.startTime != b.startTime)
            return a.startTime < b.startTime;
        return a.pid < b.pid;
    });
    std::vector<std::int32_t> pids;
    for (const ProcessEntry& client : clients)
        pids.push_back(client.pid);
    return pids;
}

std::vector<std::int32_t> hostWalkCandidates(const std::vector<std::int32_t>& clientPIDs,
                                             std::optional<std::int32_t> agentPID, bool daemonIsDetached) {
    if (daemonIsDetached || !agentPID || *agentPID < 2 ||
        std::ranges::find(clientPIDs, *agentPID) != clientPIDs.end())
        return clientPIDs;
    std::vector<std::int32_t> candidates = clientPIDs;
    candidates.push_back(*agentPID);
    return candidates;
}

std::optional<RunningApplication>
guiApplication(const std::vector<std::int32_t>& clientPIDs,
               const std::vector<RunningApplication>& regularApplications,
               const std::function<std::optional<std::int32_t>(std::int32_t)>& parentOf) {
    std::map<std::int32_t, const RunningApplication*> byPid;
    for (const RunningApplication& application : regularApplications)
        byPid[application.pid] = &application;
    std::vector<const RunningApplication*> hosts;
    for (const std::int32_t candidate : clientPIDs) {
        std::set<std::int32_t> visited;
        std::int32_t pid = candidate;
        for (int steps = 0;;) {
            if (!visited.insert(pid).second)
                break;
            if (const auto found = byPid.find(pid); found != byPid.end()) {
                if (std::ranges::find(hosts, found->second) == hosts.end())
                    hosts.push_back(found->second);
                break;
            }
            const auto parent = parentOf(pid);
            if (!parent || *parent < 2 || ++steps > maximumParentSteps)
                break;
            pid = *parent;
        }
    }
    if (hosts.size() != 1)
        return std::nullopt;
    return *hosts.front();
}

WindowVisibility windowVisibility(std::int32_t pid, const std::vector<WorkspaceWindow>& windows) {
    bool any = false;
    for (const WorkspaceWindow& window : windows) {
        if (window.ownerPid != pid || !window.normal)
            continue;
        if (window.onScreen)
            return WindowVisibility::onScreen;
        any = true;
    }
    return any ? WindowVisibility::offScreen : WindowVisibility::noWindow;
}

bool spacesSwitchOnActivateEnabled() {
    const auto stored = SettingsStore::defaults().storedValue("AppleSpacesSwitchOnActivate");
    if (stored && stored->is_boolean())
        return stored->get<bool>();
    if (stored && stored->is_number())
        return stored->get<double>() != 0;
    return true;
}

RaiseClock RaiseClock::system() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::steady_clock::duration length) { std::this_thread::sleep_for(length); }};
}

bool waitUntilFrontmost(Workspace& workspace, std::int32_t pid,
                        std::chrono::steady_clock::time_point deadline,
                        std::chrono::steady_clock::duration poll, const RaiseClock& clock) {
    while (true) {
        if (workspace.frontmostApplicationPid() == pid)
            return true;
        const auto left = deadline - clock.now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        clock.pause(std::min(left, poll));
        if (clock.now() >= deadline)
            return false;
    }
}

JumpOutcome raiseHerdrHost(Workspace& workspace, bool daemonIsDetached, std::optional<std::int32_t> agentPID,
                           const RaiseInputs& inputs) {
    const std::vector<ProcessEntry> snapshot = inputs.snapshot();
    std::map<std::int32_t, std::int32_t> parents;
    for (const ProcessEntry& entry : snapshot)
        parents[entry.pid] = entry.parentPID;
    const auto candidates =
        hostWalkCandidates(herdrClientPIDs(snapshot, daemonIsDetached), agentPID, daemonIsDetached);
    std::vector<RunningApplication> regular;
    for (RunningApplication& application : workspace.runningApplications())
        if (application.regular)
            regular.push_back(std::move(application));
    const auto host =
        guiApplication(candidates, regular, [&](std::int32_t pid) -> std::optional<std::int32_t> {
            const auto found = parents.find(pid);
            if (found == parents.end())
                return std::nullopt;
            return found->second;
        });
    if (!host)
        return JumpOutcome::failed(JumpFailure::noForegroundClient());

    const RaiseClock& clock = inputs.clock;
    const auto started = clock.now();
    const bool trusted = TerminalAutomation::isAccessibilityTrusted();
    if (host->hidden)
        workspace.unhide(host->pid);
    workspace.activate(host->pid);
    const auto longDeadline = clock.now() + std::chrono::seconds(1);
    const auto shortDeadline = clock.now() + std::chrono::milliseconds(500);

    RaiseResult result;
    if (!waitUntilFrontmost(workspace, host->pid, shortDeadline, raisePoll, clock)) {
        // Asked once more, as opening a running application again would.
        workspace.activate(host->pid);
        if (!waitUntilFrontmost(workspace, host->pid, longDeadline, raisePoll, clock))
            result.kind = RaiseResult::Kind::neverBecameFrontmost;
    }
    if (result.kind == RaiseResult::Kind::raised) {
        while (windowVisibility(host->pid, workspace.windows()) == WindowVisibility::offScreen) {
            const auto left = longDeadline - clock.now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                result = {RaiseResult::Kind::frontmostButInvisible, trusted};
                break;
            }
            clock.pause(std::min<std::chrono::steady_clock::duration>(left, raisePoll));
            if (clock.now() >= longDeadline) {
                result = {RaiseResult::Kind::frontmostButInvisible, trusted};
                break;
            }
        }
    }

    std::optional<RunningApplication> front;
    if (const auto frontPid = workspace.frontmostApplicationPid()) {
        for (RunningApplication& application : workspace.runningApplications())
            if (application.pid == *frontPid) {
                front = std::move(application);
                break;
            }
        if (!front)
            front = RunningApplication{.pid = *frontPid};
    }
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.2fs",
                  std::chrono::duration<double>(clock.now() - started).count());
    Logger("Jump").info(std::string("raise host=") + applicationLabel(host) +
                        " result=" + std::string(raiseResultName(result)) + " elapsed=" + elapsed +
                        " front=" + applicationLabel(front));

    switch (result.kind) {
    case RaiseResult::Kind::raised:
        return JumpOutcome::succeeded("herdr");
    case RaiseResult::Kind::neverBecameFrontmost:
        return JumpOutcome::failed(JumpFailure::spaceSwitchBlocked(spacesSwitchOnActivateEnabled()));
    case RaiseResult::Kind::frontmostButInvisible:
        if (!result.accessibilityTrusted)
            return JumpOutcome::failed(JumpFailure::accessibilityDenied(applicationLabel(host)));
        return JumpOutcome::failed(JumpFailure::spaceSwitchBlocked(spacesSwitchOnActivateEnabled()));
    }
    return JumpOutcome::succeeded("herdr");
}

} // namespace vidav::HostResolution
