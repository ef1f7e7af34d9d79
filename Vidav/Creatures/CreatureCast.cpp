#include "Vidav/Creatures/CreatureCast.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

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
    observers_.notify();
}

} // namespace vidav
