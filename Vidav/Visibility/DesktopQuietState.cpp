#include "Vidav/Visibility/DesktopQuietState.h"

#include "Vidav/Platform/RunningBundleIdentifierIndex.h"
#include "Vidav/Platform/X11Workspace.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/SmallFile.h"

#include <optional>
#include <string>

namespace vidav::DesktopQuietState {

namespace {

/// The Focus file is a few kilobytes; anything far larger is not one.
constexpr std::size_t focusFileLimit = 4 * 1024 * 1024;

/// The running programs, over an X connection made at the first ask.
class RunningPrograms {
public:
    std::vector<std::string> ids() {
        if (!tried_) {
            tried_ = true;
            workspace_ = X11Workspace::connect();
            if (workspace_)
                index_.emplace(*workspace_);
        }
        if (!index_)
            return {};
        const std::set<std::string>& ids = index_->bundleIdentifiers();
        return {ids.begin(), ids.end()};
    }

private:
    bool tried_ = false;
    std::unique_ptr<X11Workspace> workspace_;
    std::optional<RunningBundleIdentifierIndex> index_;
};

} // namespace

QuietState::Services services() {
    QuietState::Services services;
    services.readFile = [](const std::filesystem::path& path) {
        return readSmallRegularFile(path.string(), focusFileLimit);
    };
    auto programs = std::make_shared<RunningPrograms>();
    services.runningAppIds = [programs] { return programs->ids(); };
    // The home the system gives, not the application's injectable one.
    services.focusAssertionsPath = std::filesystem::path(VidavHome::system().standardizedPath) /
                                   "Library/DoNotDisturb/DB/Assertions.json";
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
