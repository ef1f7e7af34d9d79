#include "ZovirOrez/AccountUsage/AccountTag.h"

#include "ZovirOrez/Support/Text.h"

namespace vidav {

std::string AccountTagWords::line() const {
    if (!domain || domain->empty())
        return local;
    return local + " \u00b7 " + *domain;
}

std::optional<AccountTagWords>
AccountTagWords::fromObservation(const std::optional<SessionAccountObservation>& latest) {
    if (!latest || !latest->email)
        return std::nullopt;
    const std::string address = trimmed(*latest->email);
    const std::string local = trimmed(address.substr(0, address.find('@')));
    if (local.empty())
        return std::nullopt;
    return AccountTagWords{local, std::nullopt};
}

namespace AccountTag {

std::optional<std::string> herdrHint(const std::optional<std::string>& label) {
    if (!label)
        return std::nullopt;
    const std::string hint = lowercased(trimmed(*label));
    const auto at = hint.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == hint.size() ||
        hint.find('@', at + 1) != std::string::npos || hint.find(' ') != std::string::npos)
        return std::nullopt;
    return hint;
}

AccountTagSlot slot(bool enabled, bool hasAccount, bool wellOpen, bool atLimit) {
    if (!enabled || !hasAccount)
        return AccountTagSlot::none;
    if (atLimit)
        return AccountTagSlot::underCreature;
    return wellOpen ? AccountTagSlot::besideWell : AccountTagSlot::none;
}

} // namespace AccountTag

} // namespace vidav
