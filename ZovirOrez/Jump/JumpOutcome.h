// How one attempt to bring a session's terminal to the front ended.
#pragma once

#include "ZovirOrez/Jump/JumpFailure.h"

#include <optional>
#include <string>
#include <variant>

namespace vidav {

class PanelStrings;

/// Succeeded by a named route, failed for a stated reason, or not applicable to this session (the jump moves
/// on to the next route; not a failure). Equal when the case and its payload are equal.
struct JumpOutcome {
    struct Succeeded {
        std::string via; ///< the route that did it ("herdr", "herdr-env", "tmux" …)
        bool operator==(const Succeeded&) const = default;
    };
    struct NotApplicable {
        bool operator==(const NotApplicable&) const = default;
    };

    using Case = std::variant<Succeeded, JumpFailure, NotApplicable>;

    Case value;

    bool operator==(const JumpOutcome&) const = default;

    static JumpOutcome succeeded(std::string via) { return {Succeeded{std::move(via)}}; }
    static JumpOutcome failed(JumpFailure failure) { return {std::move(failure)}; }
    static JumpOutcome notApplicable() { return {NotApplicable{}}; }

    bool isFailure() const { return std::holds_alternative<JumpFailure>(value); }
    /// The failure of a failed outcome.
    std::optional<JumpFailure> failure() const;
    /// The failure's sentence, for a failed outcome only.
    std::optional<std::string> userMessage(const PanelStrings& strings) const;
    std::optional<std::string> userMessage() const;
    /// The failure's settings address, for a failed outcome only.
    std::optional<std::string> settingsDeepLink() const;
};

/// The outcome as a log reads it: "succeeded(via: tmux)", "failed(paneNotFound(paneID: %3))",
/// "notApplicable".
std::string describe(const JumpOutcome& outcome);

} // namespace vidav
