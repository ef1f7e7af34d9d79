#include "Vidav/Shell/DefaultsMigration.h"

#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/JSONValue.h"

namespace vidav::DefaultsMigration {

namespace {

bool done(const SettingsBackend& target) {
    return target.boolean(std::string(doneFlag)).value_or(false);
}

} // namespace

void migrateIfNeeded(SettingsBackend& target, const std::string& oldDomainName) {
    if (done(target))
        return;
    migrateDomainIfNeeded(target, FileSettingsBackend::readDomain(oldDomainName));
}

void migrateDomainIfNeeded(SettingsBackend& target, const std::optional<JSONValue>& oldDomain) {
    if (done(target))
        return;
    if (oldDomain && oldDomain->is_object()) {
        for (auto entry = oldDomain->begin(); entry != oldDomain->end(); ++entry) {
            if (entry.key() == doneFlag || target.value(entry.key()))
                continue;
            target.setValue(entry.key(), entry.value());
        }
    }
    target.setValue(std::string(doneFlag), true);
}

} // namespace vidav::DefaultsMigration
