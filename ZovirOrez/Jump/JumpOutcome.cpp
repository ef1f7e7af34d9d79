#include "ZovirOrez/Jump/JumpOutcome.h"

namespace vidav {

std::optional<JumpFailure> JumpOutcome::failure() const {
    if (const auto* failure = std::get_if<JumpFailure>(&value))
        return *failure;
    return std::nullopt;
}

std::optional<std::string> JumpOutcome::userMessage(const PanelStrings& strings) const {
    if (const auto* failure = std::get_if<JumpFailure>(&value))
        return failure->userMessage(strings);
    return std::nullopt;
}

std::optional<std::string> JumpOutcome::userMessage() const {
    if (const auto* failure = std::get_if<JumpFailure>(&value))
        return failure->userMessage();
    return std::nullopt;
}

std::optional<std::string> JumpOutcome::settingsDeepLink() const {
    if (const auto* failure = std::get_if<JumpFailure>(&value))
        return failure->settingsDeepLink();
    return std::nullopt;
}

} // namespace vidav
