#include "Vidav/SettingsUI/PageFollower.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <string>

namespace vidav {

PageFollower::PageFollower(L10n& l10n, SettingsBackend& settings,
                           std::initializer_list<std::string_view> keys, std::function<void()> onChange)
    : l10n_(l10n), settings_(settings), onChange_(std::move(onChange)) {
    l10nObserver_ = l10n_.addObserver([this] { changed(); });
    for (const std::string_view key : keys)
        keyObservers_.push_back(settings_.observeKey(std::string(key), [this] { changed(); }));
}

PageFollower::~PageFollower() {
    for (const auto id : keyObservers_)
        settings_.removeKeyObserver(id);
    l10n_.removeObserver(l10nObserver_);
}

void PageFollower::changed() const {
    if (onChange_)
        onChange_();
}

} // namespace vidav
