// The Labs page's state: whether software updates include betas. The switch changes only while an updater is
// attached; without one it shows the stored choice, unchangeable, over a note that this build cannot update.
#pragma once

#include "Vidav/SettingsUI/PageFollower.h"

#include <functional>

namespace vidav {

class L10n;
class SettingsBackend;

class LabsPage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
        /// Whether the application started an updater, asked at each look.
        std::function<bool()> updaterAttached;
    };

    explicit LabsPage(Services services);
    LabsPage(const LabsPage&) = delete;
    LabsPage& operator=(const LabsPage&) = delete;

    /// Runs after the language or the stored choice changed.
    void setOnChange(std::function<void()> onChange) { follower_.setOnChange(std::move(onChange)); }

    bool betaUpdates() const;
    /// Stores the choice, only while an updater is attached.
    void setBetaUpdates(bool beta);
    bool canChange() const { return services_.updaterAttached && services_.updaterAttached(); }

private:
    Services services_;
    PageFollower follower_;
};

} // namespace vidav
