#include "Vidav/Claudechat/ClaudechatAccessibilityHintModel.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Jump/JumpFailure.h"
#include "ZovirOrez/Support/ProductName.h"

namespace vidav {

AccessibilityTrustSeams AccessibilityTrustSeams::system() {
    return {
        .isTrusted = [] { return false; },
        .prompt = [] { return false; },
        // The settings addresses are the other desktop's; no program here opens them.
        .openURL = [](const std::string&) {},
        .isSystem = true,
    };
}

ClaudechatAccessibilityHintModel::ClaudechatAccessibilityHintModel(AccessibilityTrustSeams seams,
                                                                   SettingsBackend& defaults)
    : seams_(std::move(seams)), defaults_(defaults), trusted_(seams_.isTrusted()) {}

ClaudechatAccessibilityHintModel& ClaudechatAccessibilityHintModel::shared() {
    static ClaudechatAccessibilityHintModel model(AccessibilityTrustSeams::system(),
                                                  SettingsStore::defaults());
    return model;
}

void ClaudechatAccessibilityHintModel::setTrusted(bool trusted) {
    if (trusted == trusted_)
        return;
    trusted_ = trusted;
    observers_.notify();
}

void ClaudechatAccessibilityHintModel::refresh() {
    setTrusted(seams_.isTrusted());
}

void ClaudechatAccessibilityHintModel::requestAccess() {
    const bool askedBefore = defaults_.boolean(promptShownKey).value_or(false);
    defaults_.setValue(promptShownKey, true);
    if (seams_.prompt()) {
        setTrusted(true);
        return;
    }
    // The first time the desktop's own prompt is all the help given.
    if (!askedBefore)
        return;
    if (const auto link = JumpFailure::accessibilityDenied(std::string(productName)).settingsDeepLink())
        seams_.openURL(*link);
}

} // namespace vidav
