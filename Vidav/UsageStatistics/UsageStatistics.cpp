#include "Vidav/UsageStatistics/UsageStatistics.h"

#include "Vidav/WhatsNew/WhatsNewLaunch.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/UUID.h"
#include "ZovirOrez/WhatsNew/WhatsNewDecision.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vidav {
namespace {

std::string key(std::string_view name) {
    return std::string(name);
}

double secondsSince1970(TimePoint time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace

UsageStatistics::UsageStatistics(Setup setup) : setup_(std::move(setup)) {
    if (!setup_.transport)
        setup_.buildAllowsSending = false;
    enabled_ = setup_.defaults->boolean(key(enabledKey)).value_or(false);
}

UsageStatistics::~UsageStatistics() {
    alive_.reset();
    cancelPending();
}

void UsageStatistics::setEnabled(bool enabled) {
    setup_.defaults->setValue(key(enabledKey), JSONValue(enabled));
    enabled_ = enabled;
    if (enabled)
        return;
    cancelPending();
    for (const std::string_view name : {idKey, announcedKey, lastPingKey, originKey})
        setup_.defaults->removeValue(key(name));
}

void UsageStatistics::cancelPending() {
    if (launchTask_)
        launchTask_->cancel();
    if (inFlight_)
        inFlight_->cancel();
    launchTask_.reset();
    inFlight_.reset();
}

void UsageStatistics::recordDisclosureRequirement() {
    SettingsBackend& defaults = *setup_.defaults;
    if (!buildAllowsSending() || defaults.value(key(WhatsNewLaunch::disclosureRequiredKey)))
        return;
    const bool ranBefore = defaults.value(key(WhatsNewMarkerStore::key)).has_value() ||
                           PriorRunEvidence::read(defaults).hasRunBefore();
    defaults.setValue(key(WhatsNewLaunch::disclosureRequiredKey), JSONValue(ranBefore));
}

void UsageStatistics::recordOrigin() {
    SettingsBackend& defaults = *setup_.defaults;
    if (!buildAllowsSending() || !enabled_ || storedOrigin())
        return;
    // The switch itself is no sign of an earlier run: it is stored whenever the statistics are on.
    const bool existing =
        PriorRunEvidence::read(defaults).hasRunBefore() ||
        std::ranges::any_of(std::initializer_list<std::string_view>{idKey, announcedKey, lastPingKey},
                            [&](std::string_view name) { return defaults.value(key(name)).has_value(); });
    defaults.setValue(key(originKey),
                      JSONValue(std::string(rawValue(existing ? UsageStatisticsOrigin::existing
                                                              : UsageStatisticsOrigin::newInstallation))));
}

void UsageStatistics::start() {
    if (!buildAllowsSending() || started_)
        return;
    started_ = true;
    launchTask_ =
        setup_.mainQueue->postAfter(setup_.launchDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired())
                return;
            launchTask_.reset();
            (void)send(UsagePing::Event::launch);
        });
}

bool UsageStatistics::send(UsagePing::Event event) {
    SettingsBackend& defaults = *setup_.defaults;
    if (!buildAllowsSending() || !enabled_)
        return false;
    if (defaults.boolean(key(WhatsNewLaunch::disclosureRequiredKey)).value_or(false) &&
        !defaults.boolean(key(WhatsNewLaunch::disclosureSeenKey)).value_or(false))
        return false;
    // Stamped before the request, so a failed one is not repeated before the next day.
    defaults.setValue(key(lastPingKey), JSONValue(secondsSince1970(setup_.clock())));

    const UsageStatisticsFacts facts = setup_.facts ? setup_.facts() : UsageStatisticsFacts{};
    UsagePing ping;
    ping.id = mintedID();
    ping.version = facts.version;
    ping.build = facts.build;
    ping.os = facts.os;
    ping.locale = facts.locale;
    ping.event = event;
    ping.isNew = !defaults.boolean(key(announcedKey)).value_or(false);
    ping.origin = storedOrigin().value_or(UsageStatisticsOrigin::existing);

    // Replaced, not cancelled: an earlier record still on its way may still be accepted.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const CancelHandle request = setup_.transport->post(
        ping.encoded(), [queue = setup_.mainQueue, alive = std::weak_ptr<bool>(alive_), cancelled, this,
                         id = ping.id, isNew = ping.isNew](std::optional<int> status) {
            if (status != 200 || !isNew)
                return;
            queue->post([alive, cancelled, this, id] {
                if (!alive.expired() && !cancelled->load())
                    markAnnounced(id);
            });
        });
    inFlight_ = CancelHandle(cancelled, [request] { request.cancel(); });
    return true;
}

void UsageStatistics::sendIfDue() {
    if (!buildAllowsSending() || !enabled_)
        return;
    if (isDue(setup_.clock()))
        (void)send(UsagePing::Event::daily);
}

bool UsageStatistics::isDue(TimePoint now) const {
    const auto last = setup_.defaults->number(key(lastPingKey));
    if (!last)
        return true;
    return std::abs(secondsSince1970(now) - *last) >= double(day.count());
}

std::optional<UsageStatisticsOrigin> UsageStatistics::storedOrigin() const {
    const auto text = setup_.defaults->string(key(originKey));
    return text ? enumFromRaw<UsageStatisticsOrigin>(*text) : std::nullopt;
}

std::string UsageStatistics::mintedID() {
    if (auto stored = setup_.defaults->string(key(idKey)))
        return *stored;
    std::string id = makeUUIDString();
    std::ranges::transform(id, id.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    setup_.defaults->setValue(key(idKey), JSONValue(id));
    return id;
}

void UsageStatistics::markAnnounced(const std::string& id) {
    // An id minted again after the statistics went off and on stays new.
    if (setup_.defaults->string(key(idKey)) == id)
        setup_.defaults->setValue(key(announcedKey), JSONValue(true));
}

} // namespace vidav
