#include "Vidav/Creatures/CreatureCast.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>

namespace vidav {

CreatureCast& CreatureCast::shared() {
    static CreatureCast cast;
    return cast;
}

CreatureCast::CreatureCast(std::function<SettingsBackend&()> settings) : settings_(std::move(settings)) {}

SettingsBackend& CreatureCast::settings() const {
    return settings_ ? settings_() : SettingsStore::defaults();
}

std::string CreatureCast::idleSpeciesID() const {
    return settings().string(idleSpeciesKey).value_or("");
}

void CreatureCast::setIdleSpecies(const std::string& id) {
    settings().setValue(idleSpeciesKey, JSONValue(id));
    const auto observers = observers_;
    for (const auto& [each, observer] : observers)
        observer();
}

CreatureCast::ObserverID CreatureCast::addObserver(std::function<void()> observer) {
    const ObserverID id = nextObserver_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void CreatureCast::removeObserver(ObserverID id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

} // namespace vidav
