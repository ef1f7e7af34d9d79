#include "ZovirOrez/AccountUsage/AccountTag.h"

#include "ZovirOrez/Support/Text.h"

namespace vidav {
namespace {

std::string folded(std::string_view address) {
    return lowercased(trimmed(address));
}

} // namespace

std::string AccountTagWords::line() const {
    if (!domain || domain->empty())
        return local;
    return local + " \u00b7 " + *domain;
}

namespace AccountTag {

std::optional<AccountTagIdentity> shownAccount(const std::optional<SessionAccountObservation>& first,
                                               const std::optional<SessionAccountObservation>& latest,
                                               bool signedOut, const std::optional<std::string>& herdrHint,
                                               const std::optional<std::string>& currentStore) {
    if (!first || !latest || signedOut)
        return std::nullopt;
    if (first->accountUuid != latest->accountUuid)
        return std::nullopt;
    if (currentStore && *currentStore != latest->store)
        return std::nullopt;
    if (!latest->email || latest->email->empty())
        return std::nullopt;
    if (herdrHint && *herdrHint != folded(*latest->email))
        return std::nullopt;
    return AccountTagIdentity{*latest->email, latest->accountUuid};
}

std::optional<std::string> herdrHint(const std::optional<std::string>& label) {
    if (!label)
        return std::nullopt;
    std::string hint = folded(*label);
    if (hint.find('@') == std::string::npos || hint.front() == '@' || hint.back() == '@' ||
        hint.find_first_of(" \t\n\r\v\f") != std::string::npos)
        return std::nullopt;
    return hint;
}

AccountTagWords words(std::string_view email, const std::vector<std::string>& among) {
    const std::string mine = folded(email);
    std::string local = localPart(mine);
    for (const std::string& other : among) {
        const std::string theirs = folded(other);
        if (theirs != mine && localPart(theirs) == local)
            return AccountTagWords{std::move(local), domainStem(mine)};
    }
    return AccountTagWords{std::move(local), std::nullopt};
}

std::string localPart(std::string_view address) {
    return std::string(address.substr(0, address.find('@')));
}

std::optional<std::string> domainStem(std::string_view address) {
    const auto at = address.find('@');
    if (at == std::string_view::npos || at + 1 == address.size())
        return std::nullopt;
    const std::string_view domain = address.substr(at + 1);
    const auto labels = nonEmptyPieces(domain, '.');
    if (labels.size() < 2)
        return std::string(domain);
    std::string stem;
    for (std::size_t index = 0; index + 1 < labels.size(); ++index) {
        if (index > 0)
            stem += '.';
        stem += labels[index];
    }
    return stem;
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
