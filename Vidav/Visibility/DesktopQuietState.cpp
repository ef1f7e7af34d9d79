#include "Vidav/Visibility/DesktopQuietState.h"

#include "Vidav/Platform/DesktopDoNotDisturb.h"
#include "Vidav/Platform/DesktopScreenCast.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Support/SmallFile.h"

#include <optional>
#include <string>

namespace vidav::DesktopQuietState {

namespace {

/// A stat file is a line of a few hundred bytes.
constexpr std::size_t statFileLimit = 4096;

} // namespace

std::vector<std::string> runningCommandNames() {
    std::vector<std::string> names;
    for (const std::int32_t pid : ProcessTableReader::system().allPids()) {
        const auto stat = readSmallRegularFile("/proc/" + std::to_string(pid) + "/stat", statFileLimit);
        if (!stat)
            continue;
        if (const auto name = ProcessInfo::commandNameInStat(*stat))
            names.emplace_back(*name);
    }
    return names;
}

QuietState::Services services() {
    QuietState::Services services;
    services.readDoNotDisturb = [] {
        const DesktopDoNotDisturb::State state = DesktopDoNotDisturb::state(DesktopDoNotDisturb::read());
        return QuietState::FocusReading{state.active, state.readable};
    };
    services.readScreenCast = [] {
        const DesktopScreenCast::State state = DesktopScreenCast::state(DesktopScreenCast::introspect());
        return QuietState::SourceReading{state.active, state.readable};
    };
    services.runningAppIds = [] { return runningCommandNames(); };
    return services;
}

SettingsFollower::SettingsFollower(SettingsBackend& settings, MainQueue& queue, QuietState& state)
    : settings_(settings) {
    for (const std::string_view key : quietSettingKeys) {
        // A write may come from any thread; the recompute runs on the main one, while this follower lives.
        observers_.push_back(
            settings_.observeKey(std::string(key), [&queue, &state, alive = std::weak_ptr<bool>(alive_)] {
                queue.post([&state, alive] {
                    if (alive.lock())
                        state.recompute();
                });
            }));
    }
}

SettingsFollower::~SettingsFollower() {
    for (const SettingsBackend::KeyObserverID id : observers_)
        settings_.removeKeyObserver(id);
}

} // namespace vidav::DesktopQuietState
