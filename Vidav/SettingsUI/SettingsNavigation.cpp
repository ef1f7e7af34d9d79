#include "Vidav/SettingsUI/SettingsNavigation.h"

#include <algorithm>

namespace vidav {

SettingsNavigation& SettingsNavigation::shared() {
    static SettingsNavigation navigation;
    return navigation;
}

void SettingsNavigation::setRequestedPage(std::optional<SettingsPage> page) {
    requestedPage_ = page;
    // An observer may add or remove observers: it runs from a copy.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer();
}

SettingsNavigation::ObserverID SettingsNavigation::addObserver(std::function<void()> observer) {
    const ObserverID id = nextObserver_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void SettingsNavigation::removeObserver(ObserverID id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

} // namespace vidav
