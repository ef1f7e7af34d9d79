// The one channel through which any part of the application asks the settings window for a page.
#pragma once

#include "Vidav/SettingsUI/SettingsPage.h"
#include "ZovirOrez/Support/ObserverList.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vidav {

/// Holds the page another part wants the settings window to show, absent when no request is pending. A part
/// sets the request and then calls `SettingsWindowController::show()`; the settings view takes the request
/// when it is first shown and on every change. Main thread only.
class SettingsNavigation {
public:
    using ObserverID = ObserverList::ID;

    /// The one instance, created on first use and kept for the life of the process.
    static SettingsNavigation& shared();

    const std::optional<SettingsPage>& requestedPage() const { return requestedPage_; }
    /// Every write tells the observers, even one that leaves the value as it was.
    void setRequestedPage(std::optional<SettingsPage> page);

    ObserverID addObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void removeObserver(ObserverID id) { observers_.remove(id); }

private:
    std::optional<SettingsPage> requestedPage_;
    ObserverList observers_;
};

} // namespace vidav
