#include "Vidav/Visibility/QuietState.h"

#include "Vidav/Visibility/QuietHours.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace vidav {

namespace {

constexpr Duration kSamplingInterval = std::chrono::seconds(5);

// The other desktop's application ids, then the command names (as the kernel keeps them, at most 15
// characters) of the meeting and recording programs Linux users run.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kSharingApps{{
    {"com.apple.screencaptureui", "Screen Recording"},
    {"us.zoom.xos", "Zoom"},
    {"com.microsoft.teams", "Microsoft Teams"},
    {"com.microsoft.teams2", "Microsoft Teams"},
    {"com.cisco.webexmeetingsapp", "Webex"},
    {"com.obsproject.obs-studio", "OBS"},
    {"com.loom.desktop", "Loom"},
    {"zoom", "Zoom"},
    {"teams-for-linux", "Microsoft Teams"},
    {"teams", "Microsoft Teams"},
    {"skypeforlinux", "Skype"},
    {"obs", "OBS"},
    {"simplescreenrec", "SimpleScreenRecorder"},
    {"kazam", "Kazam"},
    {"kooha", "Kooha"},
    {"peek", "Peek"},
    {"vokoscreenNG", "vokoscreenNG"},
    {"gpu-screen-reco", "GPU Screen Recorder"},
}};

template <typename Value> bool publish(Value& field, Value value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

QuietState::QuietState(MainQueue& queue, SettingsBackend& settings, Services services)
    : queue_(queue), settings_(settings), services_(std::move(services)) {}

QuietState::~QuietState() {
    timer_.cancel();
}

void QuietState::start() {
    if (std::exchange(started_, true))
        return;
    recompute();
}

void QuietState::screenLockNotice(bool locked) {
    screenLocked_ = locked;
    recompute();
}

QuietState::FocusReading QuietState::readFocus() const {
    if (services_.readDoNotDisturb)
        return services_.readDoNotDisturb();
    const std::optional<std::string> text =
        services_.readFile ? services_.readFile(services_.focusAssertionsPath) : std::nullopt;
    return text ? parseFocus(*text) : FocusReading{};
}

QuietState::SourceReading QuietState::readScreenCast() const {
    return services_.readScreenCast ? services_.readScreenCast() : SourceReading{};
}

void QuietState::recompute() {
    bool changed = false;
    std::set<Reason> reasons;
    if (quietHoursActive(settings_, services_.clock()))
        reasons.insert(Reason::hours);
    // The Focus file is read only while its setting is on; off leaves the last readability as it was.
    if (settings_.boolean("quietWhileFocus").value_or(false)) {
        const FocusReading focus = readFocus();
        changed |= publish(focusReadable_, focus.readable);
        if (focus.active)
            reasons.insert(Reason::focus);
    }
    if (settings_.boolean("quietWhileScreenLocked").value_or(false) && screenLocked_)
        reasons.insert(Reason::screenLocked);
    if (settings_.boolean("quietWhileScreenShared").value_or(false)) {
        std::optional<std::string> name = runningSharingApp();
        const SourceReading cast = readScreenCast();
        changed |= publish(screenCastReadable_, cast.readable);
        if (name || cast.active)
            reasons.insert(Reason::screenShared);
        changed |= publish(sharingAppName_, std::move(name));
    } else {
        changed |= publish(sharingAppName_, std::optional<std::string>{});
    }
    changed |= publish(reasons_, std::move(reasons));
    updateSampling();
    if (changed)
        notify();
}

void QuietState::probeFocusReadability() {
    if (publish(focusReadable_, readFocus().readable))
        notify();
}

void QuietState::probeScreenCastReadability() {
    if (publish(screenCastReadable_, readScreenCast().readable))
        notify();
}

QuietState::ObserverID QuietState::addObserver(std::function<void()> observer) {
    observers_.emplace_back(nextObserver_, std::move(observer));
    return nextObserver_++;
}

void QuietState::removeObserver(ObserverID id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void QuietState::notify() const {
    // An observer may remove itself or another while it is told.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        if (std::ranges::any_of(observers_, [id](const auto& entry) { return entry.first == id; }))
            observer();
}

void QuietState::updateSampling() {
    if (!started_)
        return;
    const bool wanted = settings_.boolean("quietHoursEnabled").value_or(false) ||
                        settings_.boolean("quietWhileFocus").value_or(false) ||
                        settings_.boolean("quietWhileScreenShared").value_or(false);
    if (!wanted) {
        timer_.cancel();
        timer_ = {};
        return;
    }
    if (!sampling())
        timer_ = queue_.postAfter(kSamplingInterval, [this] { tick(); });
}

void QuietState::tick() {
    // The next tick is armed before the recompute, which keeps it or stops it.
    timer_ = queue_.postAfter(kSamplingInterval, [this] { tick(); });
    recompute();
}

QuietState::FocusReading QuietState::parseFocus(std::string_view data) {
    const auto parsed = parseJSON(data);
    if (!parsed || !parsed->is_object() || parsed->empty())
        return {};
    const JSONValue& top = *parsed;
    if (const auto header = top.find("header"); header != top.end() && header->is_object()) {
        const auto version = header->find("version");
        if (version != header->end() && version->is_number_integer() && version->get<long long>() >= 9)
            return {}; // a newer format than the one understood
    }
    const auto records = top.find("data");
    if (records == top.end() || !records->is_array() ||
        !std::ranges::all_of(*records, [](const JSONValue& element) { return element.is_object(); }))
        return {};
    const bool active = std::ranges::any_of(*records, [](const JSONValue& element) {
        const auto assertions = element.find("storeAssertionRecords");
        return assertions != element.end() && assertions->is_array() && !assertions->empty() &&
               std::ranges::all_of(*assertions, [](const JSONValue& record) { return record.is_object(); });
    });
    return {active, true};
}

std::optional<std::string> QuietState::matchSharingApp(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        const auto known =
            std::ranges::find(kSharingApps, id, &std::pair<std::string_view, std::string_view>::first);
        if (known != kSharingApps.end())
            return std::string(known->second);
    }
    return std::nullopt;
}

std::optional<std::string> QuietState::runningSharingApp() const {
    std::vector<std::string> ids = services_.runningAppIds();
    std::ranges::sort(ids);
    return matchSharingApp(ids);
}

} // namespace vidav
