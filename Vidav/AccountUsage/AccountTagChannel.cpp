#include "Vidav/AccountUsage/AccountTagChannel.h"

#include "Vidav/AccountUsage/HerdrAccountHints.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vidav {

AccountTagChannel::AccountTagChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

AccountTagChannel::~AccountTagChannel() = default;

AccountIdentityFileCache& AccountTagChannel::identityFileCache() {
    static AccountIdentityFileCache cache;
    return cache;
}

void AccountTagChannel::maybeResolveAccount(const std::string& sessionId) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || !card->claudeStore || card->remoteHostId)
        return;
    if (SessionSnapshot::normalizedSupportedSource(card->source) != "claude")
        return;
    if (!inFlight_.insert(sessionId).second)
        return;
    probeDetached(sessionId, *card->claudeStore);
}

void AccountTagChannel::probeDetached(const std::string& sessionId, const std::string& store) {
    if (!dispatch_ && !queue_)
        queue_ = std::make_unique<SerialQueue>("account-probe");
    const auto dispatch =
        dispatch_
            ? dispatch_
            : Dispatch([queue = queue_.get()](std::function<void()> work) { queue->async(std::move(work)); });
    // The home is taken here, on the main thread; `this` is touched only back there, behind the token.
    dispatch([this, sessionId, store, home = VidavHome::current().standardizedPath,
              alive = std::weak_ptr<bool>(links_.alive), mainQueue = links_.mainQueue] {
        if (const auto token = alive.lock(); !token || !*token)
            return;
        const auto path = SessionAccountResolver::identityFilePath(store, home);
        SessionAccountRead read =
            path ? identityFileCache().read(*path) : SessionAccountRead(IdentityFileAbsent{});
        if (alive.expired())
            return;
        mainQueue->post([this, alive, sessionId, store, read = std::move(read)] {
            const auto token = alive.lock();
            if (token && *token)
                apply(sessionId, store, read);
        });
    });
}

void AccountTagChannel::apply(const std::string& sessionId, const std::string& store,
                              const SessionAccountRead& read) {
    inFlight_.erase(sessionId);
    const SessionSnapshot* card = store_.card(sessionId);
    // A read of a store the card has left since says nothing of it.
    if (!card || card->claudeStore != store)
        return;
    auto first = card->accountFirst;
    auto latest = card->accountLatest;
    bool signedOut = card->accountSignedOut;
    SessionAccountResolver::apply(read, store, links_.clock(), first, latest, signedOut);
    if (first == card->accountFirst && latest == card->accountLatest && signedOut == card->accountSignedOut)
        return;
    store_.update({sessionId}, [&](const std::string&, SessionSnapshot& stored) {
        stored.accountFirst = first;
        stored.accountLatest = latest;
        stored.accountSignedOut = signedOut;
    });
    links_.chores->scheduleSave();
}

std::optional<AccountTagIdentity> AccountTagChannel::shownAccount(const std::string& sessionId) const {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card)
        return std::nullopt;
    std::optional<std::string> hint;
    if (links_.herdr)
        if (const auto& hints = links_.herdr->sessionHerdrAccounts(); hints.contains(sessionId))
            hint = hints.at(sessionId);
    return AccountTag::shownAccount(card->accountFirst, card->accountLatest, card->accountSignedOut, hint,
                                    card->claudeStore);
}

std::optional<AccountTagWords> AccountTagChannel::accountTagWords(const std::string& sessionId) const {
    const auto shown = shownAccount(sessionId);
    if (!shown)
        return std::nullopt;
    std::vector<std::string> among;
    for (const auto& [key, card] : store_.cards())
        for (const auto* observation : {&card.accountFirst, &card.accountLatest})
            if (*observation && (*observation)->email)
                among.push_back(*(*observation)->email);
    return AccountTag::words(shown->email, among);
}

void AccountTagChannel::waitForProbes() {
    if (queue_)
        queue_->waitUntilIdle();
}

std::map<std::string, std::string> AccountTagChannel::accountEmailMap(const SessionMap& sessions) {
    std::map<std::string, std::string> emails;
    for (const auto& [key, card] : sessions)
        for (const auto* observation : {&card.accountFirst, &card.accountLatest})
            if (*observation && (*observation)->email && !(*observation)->email->empty())
                emails.insert_or_assign((*observation)->accountUuid, *(*observation)->email);
    return emails;
}

std::map<std::string, TimePoint> AccountTagChannel::sessionActivityMap(const SessionMap& sessions) {
    std::map<std::string, TimePoint> activity;
    for (const auto& [key, card] : sessions)
        activity.emplace(key, std::max(card.startTime, card.lastActivity));
    return activity;
}

std::optional<TimePoint> AccountTagChannel::transcriptLastWrite(const std::string& path) {
    const auto stamp = AccountIdentityFileCache::stamp(path);
    if (!stamp)
        return std::nullopt;
    return stamp->modified;
}

} // namespace vidav
