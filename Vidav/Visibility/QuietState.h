// The quiet conditions that hold right now besides the fixed hours' own check at each play: quiet hours, a
// system Focus, a locked or dark screen, a shared screen. Each condition counts only while its setting is on;
// the sound player stays silent while any holds. Sampled every 5 seconds only while a time- or file-based
// condition is enabled; the lock follows the notices. The screen counts as shared while a sharing program
// runs or the desktop casts it.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

class QuietState {
public:
    enum class Reason { hours, focus, screenLocked, screenShared };

    /// What a desktop source says, and whether it could be read at all.
    struct SourceReading {
        bool active = false;
        bool readable = false;
        bool operator==(const SourceReading&) const = default;
    };
    using FocusReading = SourceReading;

    struct Services {
        std::function<TimePoint()> clock = [] { return std::chrono::system_clock::now(); };
        /// The desktop's own do-not-disturb; when given, it is read in place of the Focus file.
        std::function<FocusReading()> readDoNotDisturb;
        /// The whole text of a file; absent when it cannot be read.
        std::function<std::optional<std::string>(const std::filesystem::path&)> readFile;
        /// The desktop's screencasts (its portal's among them); when given, one that runs shares the screen.
        std::function<SourceReading()> readScreenCast;
        /// The application ids of the programs running now.
        std::function<std::vector<std::string>()> runningAppIds = [] { return std::vector<std::string>{}; };
        /// The system's Focus assertions file.
        std::filesystem::path focusAssertionsPath;
    };

    QuietState(MainQueue& queue, SettingsBackend& settings, Services services);
    ~QuietState();
    QuietState(const QuietState&) = delete;
    QuietState& operator=(const QuietState&) = delete;

    /// Begins observing; once.
    void start();
    /// Rebuilds the reasons and the published facts, then starts or stops sampling.
    void recompute();
    /// Reads the Focus file only to refresh `focusReadable`, whatever "quietWhileFocus" says.
    void probeFocusReadability();
    /// Reads the screencasts only to refresh `screenCastReadable`, whatever "quietWhileScreenShared" says.
    void probeScreenCastReadability();
    /// A lock or display notice: locked or dark (true), unlocked or woken (false).
    void screenLockNotice(bool locked);

    const std::set<Reason>& reasons() const { return reasons_; }
    bool focusReadable() const { return focusReadable_; }
    bool screenCastReadable() const { return screenCastReadable_; }
    /// The sharing program guessed from the running ones; a screencast alone names none.
    const std::optional<std::string>& sharingAppName() const { return sharingAppName_; }
    bool sampling() const { return timer_.isValid() && !timer_.isCancelled(); }
    /// `observer` runs after a published field changed, until it is removed.
    using ObserverID = std::uint64_t;
    ObserverID addObserver(std::function<void()> observer);
    void removeObserver(ObserverID id);

    /// A Focus assertions file's bytes: unreadable when not JSON, not a non-empty object, of a newer format
    /// (header version 9 or more) or without a "data" array of objects; active when any record list is
    /// non-empty.
    static FocusReading parseFocus(std::string_view data);
    /// The display name of the first id, in the order given, of a known sharing or recording program.
    static std::optional<std::string> matchSharingApp(const std::vector<std::string>& ids);
    /// The same over the running programs, sorted.
    std::optional<std::string> runningSharingApp() const;

private:
    FocusReading readFocus() const;
    SourceReading readScreenCast() const;
    void updateSampling();
    void tick();
    void notify() const;

    MainQueue& queue_;
    SettingsBackend& settings_;
    Services services_;
    std::set<Reason> reasons_;
    bool focusReadable_ = false;
    bool screenCastReadable_ = false;
    std::optional<std::string> sharingAppName_;
    bool screenLocked_ = false;
    CancelHandle timer_;
    bool started_ = false;
    std::vector<std::pair<ObserverID, std::function<void()>>> observers_;
    ObserverID nextObserver_ = 1;
};

} // namespace vidav
