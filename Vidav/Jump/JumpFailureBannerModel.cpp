#include "Vidav/Jump/JumpFailureBannerModel.h"

#include "Vidav/L10n/L10n.h"

#include <algorithm>

namespace vidav {

JumpFailureBannerModel::JumpFailureBannerModel(Inputs inputs)
    : fontSize_(inputs.fontSize), message_(inputs.failure.userMessage(inputs.strings)),
      dismissLabel_(inputs.l10n["jump_failed_dismiss"]), onDismiss_(std::move(inputs.onDismiss)),
      open_(std::move(inputs.open)) {
    if (auto link = inputs.failure.settingsDeepLink(); link && inputs.canOpen(*link)) {
        settingsLink_ = std::move(link);
        settingsLabel_ = inputs.l10n["jump_failed_open_settings"];
    }
}

double JumpFailureBannerModel::textFontSize() const {
    return std::max(fontSize_ - 1, 10.0);
}

void JumpFailureBannerModel::dismiss() const {
    if (onDismiss_)
        onDismiss_();
}

void JumpFailureBannerModel::openSettings() const {
    if (settingsLink_)
        (void)open_(*settingsLink_);
}

} // namespace vidav
