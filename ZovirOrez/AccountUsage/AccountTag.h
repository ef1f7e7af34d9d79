// Which account a card names, and where the card draws that name. Stand-in for the words: the local part of
// the address the session was last seen under, without comparing it with the other sessions' accounts.
#pragma once

#include "ZovirOrez/AccountUsage/SessionAccountObservation.h"

#include <optional>
#include <string>

namespace vidav {

struct AccountTagWords {
    std::string local;                 ///< the part of the address that tells it apart
    std::optional<std::string> domain; ///< the domain stem, when it is needed

    /// `local`, then " · " and the domain when there is one.
    std::string line() const;

    /// The words of the address last observed; none without an address or with nothing before its "@".
    static std::optional<AccountTagWords>
    fromObservation(const std::optional<SessionAccountObservation>& latest);

    bool operator==(const AccountTagWords&) const = default;
};

enum class AccountTagSlot { none, besideWell, underCreature };

namespace AccountTag {

/// None unless enabled and there is an account; under the creature at a limit; beside an open well.
AccountTagSlot slot(bool enabled, bool hasAccount, bool wellOpen, bool atLimit);

/// A herdr pane's usage label as an account hint: trimmed and lower-cased, only when it reads as an e-mail
/// address (exactly one "@", not at either end, no space).
std::optional<std::string> herdrHint(const std::optional<std::string>& label);

} // namespace AccountTag

} // namespace vidav
