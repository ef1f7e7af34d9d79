// The one-shot marker that lets the first-run window open once per settings store.
#pragma once

#include <string_view>

namespace vidav {

class SettingsBackend;

class OnboardingPresentationStore {
public:
    /// True once the first-run window has been claimed; absent reads as false.
    static constexpr std::string_view key = "onboarding_v11_seen";

    explicit OnboardingPresentationStore(SettingsBackend& defaults) : defaults_(defaults) {}

    /// True exactly once per store: the marker is written before the answer, so a quit while the window is
    /// open does not bring it back.
    [[nodiscard]] bool claimPresentation();

private:
    SettingsBackend& defaults_;
};

} // namespace vidav
