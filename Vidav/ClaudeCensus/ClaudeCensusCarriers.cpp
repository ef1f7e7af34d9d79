#include "Vidav/ClaudeCensus/ClaudeCensusCarriers.h"

#include "Vidav/ClaudeCensus/CensusIdentity.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <signal.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <utility>

namespace vidav {

namespace {

bool isLocalClaudeCard(const SessionSnapshot& card) {
    return card.source == "claude" && !card.isRemote();
}

bool namesCensusSession(const SessionSnapshot& card, const std::string& sessionID) {
    return isLocalClaudeCard(card) && card.claudeAgentListIdentity &&
           card.claudeAgentListIdentity->sessionID == sessionID;
}

} // namespace

ClaudeCensusCarriers::ClaudeCensusCarriers(const CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

std::set<std::string> ClaudeCensusCarriers::carrierKeys(const std::string& sessionID) const {
    // Asked for every card the panel presents: from the index, not a look at every card.
    std::set<std::string> keys = carriersOf(sessionID);
    if (store_.contains(sessionID))
        keys.insert(sessionID);
    return keys;
}

std::optional<std::string> ClaudeCensusCarriers::liveCarrier(const std::set<std::string>& keys,
                                                             const std::string& sessionID) const {
    if (keys.size() < 2)
        return keys.empty() ? std::nullopt : std::optional<std::string>(*keys.begin());
    // Only cards of one and the same process can share a session: anything else is two runs.
    std::optional<std::pair<std::int32_t, TimePoint>> process;
    for (const auto& key : keys) {
        const SessionSnapshot* card = store_.card(key);
        if (card == nullptr)
            return std::nullopt;
        if (card->claudeAgentListOnly || !card->cliPid || !card->cliStartTime)
            return std::nullopt;
        const std::pair<std::int32_t, TimePoint> own{*card->cliPid, *card->cliStartTime};
        if (process && *process != own)
            return std::nullopt;
        process = own;
    }
    // herdr's own rows, not their join to cards: the join asks this very question, once per row. A roster
    // event sets the rows in order and by pane together, so the ordered rows are all of them.
    if (CensusIdentity::runsInTwoPlaces(sessionID, links_.census->censusProcesses(), herdr_->herdrRoster()))
        return std::nullopt;

    // The freshest card wins: one whose identity still fits its store, then the later activity; on a full
    // tie the key that sorts first.
    const auto rank = [&](const std::string& key) {
        const SessionSnapshot& card = *store_.card(key);
        return std::pair{!CensusIdentity::identityIsStale(card), card.lastActivity};
    };
    std::string choice = *keys.begin();
    for (const auto& key : keys)
        if (rank(key) > rank(choice))
            choice = key;
    return choice;
}

bool ClaudeCensusCarriers::canJump(const std::string& sessionId) const {
    const SessionSnapshot* found = store_.card(sessionId);
    if (found == nullptr)
        return true;
    const SessionSnapshot& card = *found;
    const auto& identity = card.claudeAgentListIdentity;
    if (isLocalClaudeCard(card)) {
        const std::string session = identity && identity->sessionID ? *identity->sessionID : sessionId;
        if (!liveCarrier(carrierKeys(session), session))
            return false;
    }
    if (!card.claudeAgentListOnly)
        return true;
    if (!identity || !identity->sessionID)
        return false;
    for (const auto& [key, row] : herdr_->rosterRowsBySession())
        if (row.sessionID == identity->sessionID)
            return true;
    return card.claudeAgentListTerminal.has_value() || card.claudeAgentListDesktopHost.has_value();
}

std::optional<std::string> ClaudeCensusCarriers::answerHintKey(const SessionSnapshot& card, bool canJump) {
    if (!card.claudeAgentListOnly || card.status != AgentActivity::needsInput ||
        card.claudeAgentListActivity != ClaudeAgentList::Activity::waiting || !card.openPrompts.empty() ||
        card.holdsUnseenFailure() || canJump)
        return std::nullopt;
    return card.claudeAgentListBackground ? "claude_list_agent_view_hint" : "claude_list_answer_hint";
}

std::optional<std::string> ClaudeCensusCarriers::answerHintKey(const std::string& sessionId) const {
    const SessionSnapshot* card = store_.card(sessionId);
    if (card == nullptr)
        return std::nullopt;
    // Only a waiting census-only card can show a hint: the jump test, which reads herdr, waits till then.
    if (!answerHintKey(*card, false))
        return std::nullopt;
    return answerHintKey(*card, canJump(sessionId));
}

// ---- Adoption ----

std::optional<HookEvent> ClaudeCensusCarriers::adoptedEvent(const HookEvent& event) const {
    const JSONValue& payload = event.rawJSON;
    if (jsonMember(payload, "_remote_host_id") != nullptr)
        return std::nullopt;
    if (const JSONValue* source = jsonMember(payload, "_source");
        source != nullptr && source->is_string() && source->get_ref<const std::string&>() != "claude")
        return std::nullopt;
    if (!event.sessionId)
        return std::nullopt;

    if (const JSONValue* ppid = jsonMember(payload, "_ppid"); ppid != nullptr && ppid->is_number_integer()) {
        const bool fits = ppid->is_number_unsigned()
                              ? ppid->get<std::uint64_t>() <= INT32_MAX
                              : ppid->get<std::int64_t>() >= 1 && ppid->get<std::int64_t>() <= INT32_MAX;
        if (fits) {
            const auto pid = static_cast<std::int32_t>(ppid->get<std::int64_t>());
            if (pid >= 1 && ::kill(pid, 0) == 0) {
                links_.hookProcesses->noteHookProcess(pid);
            }
        }
    }

    std::optional<std::string> profile;
    if (const JSONValue* folder = jsonMember(payload, "_claude_config_dir"); folder && folder->is_string())
        profile = CensusIdentity::nativeListProfile(folder->get<std::string>());
    std::optional<std::string> carrier;
    for (const std::string& key : carriersOf(*event.sessionId)) {
        const SessionSnapshot& card = *store_.card(key);
        if (profile && card.claudeAgentListIdentity->profile != *profile)
            continue;
        if (carrier)
            return std::nullopt;
        carrier = key;
    }
    if (!carrier || *carrier == *event.sessionId)
        return std::nullopt;
    return StatusDriverRouting::readdressed(event, *carrier);
}

const std::set<std::string>& ClaudeCensusCarriers::carriersOf(const std::string& sessionID) const {
    const auto index = [this](const std::string& key, const SessionSnapshot& card) {
        if (!isLocalClaudeCard(card) || !card.claudeAgentListIdentity ||
            !card.claudeAgentListIdentity->sessionID)
            return;
        const std::string& session = *card.claudeAgentListIdentity->sessionID;
        carriersBySession_[session].insert(key);
        sessionOfCarrier_.emplace(key, session);
    };
    const auto unindex = [this](const std::string& key) {
        const auto was = sessionOfCarrier_.find(key);
        if (was == sessionOfCarrier_.end())
            return;
        if (const auto carriers = carriersBySession_.find(was->second);
            carriers != carriersBySession_.end()) {
            carriers->second.erase(key);
            if (carriers->second.empty())
                carriersBySession_.erase(carriers);
        }
        sessionOfCarrier_.erase(was);
    };
    const CardChanges changes = store_.changesFor(CardChangeTracker::Reader::censusCarriers);
    if (changes.all()) {
        carriersBySession_.clear();
        sessionOfCarrier_.clear();
        for (const auto& [key, card] : store_.cards())
            index(key, card);
    } else {
        changes.visit(
            store_.cards(),
            [&](const std::string& key, const SessionSnapshot& card) {
                unindex(key);
                index(key, card);
            },
            unindex);
    }
    static const std::set<std::string> none;
    const auto found = carriersBySession_.find(sessionID);
    return found == carriersBySession_.end() ? none : found->second;
}

std::optional<std::string> ClaudeCensusCarriers::discoveredKey(const DiscoveredSession& session) const {
    if (session.source != "claude" || !session.transcriptPath)
        return std::nullopt;
    const std::filesystem::path transcript =
        std::filesystem::path(*session.transcriptPath).lexically_normal();
    if (!transcript.is_absolute() || transcript.filename().string() != session.sessionId + ".jsonl")
        return std::nullopt;
    const std::string standardized = transcript.string();
    std::optional<std::string> carrier;
    for (const auto& [key, card] : store_.cards()) {
        if (!namesCensusSession(card, session.sessionId) ||
            !standardized.starts_with(card.claudeAgentListIdentity->profile + "/projects/"))
            continue;
        if (carrier)
            return std::nullopt;
        carrier = key;
    }
    return carrier;
}

} // namespace vidav
