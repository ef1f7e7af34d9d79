#include "Vidav/SettingsUI/LabsPage.h"

#include "ZovirOrez/Host/SettingsStore.h"

namespace vidav {

LabsPage::LabsPage(Services services)
    : services_(std::move(services)),
      follower_(services_.l10n, services_.defaults, {"betaUpdates"}, nullptr) {}

bool LabsPage::betaUpdates() const {
    return services_.defaults.boolean("betaUpdates").value_or(false);
}

void LabsPage::setBetaUpdates(bool beta) {
    if (canChange())
        services_.defaults.setValue("betaUpdates", beta);
}

} // namespace vidav
