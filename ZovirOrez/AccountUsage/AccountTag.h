// Which account a card names, with which words, and where the card draws them. A card names an account only
// while it is unambiguous: the session still has the account it started with, in the store it now uses, and
// herdr (when it names one for the session's pane) names the same address. Two accounts whose addresses share
// the part before the "@" are told apart by their domains.
#pragma once

#include "ZovirOrez/AccountUsage/SessionAccountObservation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// The account a card shows.
struct AccountTagIdentity {
    std::string email; ///< as the latest observation spells it
    std::string accountUuid;

    bool operator==(const AccountTagIdentity&) const = default;
};

struct AccountTagWords {
    std::string local;                 ///< the address's local part, trimmed and lower-cased
    std::optional<std::string> domain; ///< the domain stem, only when needed to tell accounts apart

    /// `local`, then " · " and the domain when there is a non-empty one.
    std::string line() const;

    bool operator==(const AccountTagWords&) const = default;
};

enum class AccountTagSlot { none, besideWell, underCreature };

namespace AccountTag {

/// The account a card shows: none unless both observations exist, the session is not signed out, both name
/// the same account, the latest was made in `currentStore` (when given), its e-mail is not empty and
/// `herdrHint` (when given) is that e-mail trimmed and lower-cased.
std::optional<AccountTagIdentity> shownAccount(const std::optional<SessionAccountObservation>& first,
                                               const std::optional<SessionAccountObservation>& latest,
                                               bool signedOut, const std::optional<std::string>& herdrHint,
                                               const std::optional<std::string>& currentStore);

/// A herdr pane's usage label as an account hint: trimmed and lower-cased, only when it holds an "@", no
/// white space, and no "@" at either end (how many "@" it holds is not checked).
std::optional<std::string> herdrHint(const std::optional<std::string>& label);

/// The words of `email` (trimmed, lower-cased): its local part, with its domain stem when another address of
/// `among` (trimmed, lower-cased alike) has the same local part.
AccountTagWords words(std::string_view email, const std::vector<std::string>& among);

/// The text before the first "@", or all of it without one.
std::string localPart(std::string_view address);

/// The domain after the first "@" without its last label ("acme.co.uk" is "acme.co"); a domain of one label,
/// once empty pieces are dropped, as it stands. None without an "@" or with nothing after it.
std::optional<std::string> domainStem(std::string_view address);

/// None unless enabled and there is an account; under the creature at a limit; beside an open well.
AccountTagSlot slot(bool enabled, bool hasAccount, bool wellOpen, bool atLimit);

} // namespace AccountTag

} // namespace vidav
