#include "ZovirOrez/Herdr/HerdrStrategy.h"

#include "ZovirOrez/Herdr/HerdrOccupantLine.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <map>
#include <span>
#include <utility>

namespace vidav::HerdrStrategy {
namespace {

bool hasAnyKey(const EnvironmentVariables& environment, std::span<const std::string_view> keys) {
    return std::ranges::any_of(keys,
                               [&](std::string_view key) { return environment.contains(std::string(key)); });
}

struct LookedUp {
    std::optional<HerdrAgent> agent;
    HerdrRoster roster;
};

/// The session's agent and the roster it was found in: a fresh cached roster when it already holds the
/// session (no request at all), else a new one, which then replaces the cached one.
std::expected<LookedUp, JumpFailure> lookUp(const std::string& sessionID, const HerdrClient& client,
                                            HerdrRosterCache* cache) {
    if (cache != nullptr)
        if (auto cached = cache->fresh())
            if (auto agent = HerdrClient::agent(cached->agents, sessionID))
                return LookedUp{std::move(agent), std::move(*cached)};
    auto roster = client.roster();
    if (!roster)
        return std::unexpected(roster.error());
    if (cache != nullptr)
        cache->store(*roster);
    auto agent = HerdrClient::agent(roster->agents, sessionID);
    return LookedUp{std::move(agent), std::move(*roster)};
}

HerdrJumpResult failed(JumpFailure failure, std::optional<HerdrServerInfo> server = std::nullopt) {
    return {JumpOutcome::failed(std::move(failure)), std::move(server)};
}

/// Focuses `paneID`: `via` on success; on failure the cache is emptied, so the next jump asks herdr afresh.
HerdrJumpResult focus(const HerdrClient& client, HerdrRosterCache* cache, const std::string& paneID,
                      std::string via, const HerdrServerInfo& server) {
    auto focused = client.focusPane(paneID);
    if (focused)
        return {JumpOutcome::succeeded(std::move(via)), server};
    if (cache != nullptr)
        cache->invalidate();
    return failed(std::move(focused.error()), server);
}

} // namespace

bool environmentProvesHerdr(const EnvironmentVariables& environment) {
    return hasAnyKey(environment, herdrPaneMarkers);
}

bool envIsTrustworthy(const EnvironmentVariables& environment) {
    return !hasAnyKey(environment, multiplexerMarkers);
}

bool idLessOccupantIsSameAgent(const HerdrUnjoinableOccupant& occupant,
                               const std::optional<std::string>& cardCWD,
                               const std::optional<std::string>& cardTitle) {
    const auto paneFolder = HerdrOccupantLine::normalizedFolder(occupant.cwd);
    const auto cardFolder = HerdrOccupantLine::normalizedFolder(cardCWD);
    if (!paneFolder || !cardFolder || *paneFolder != *cardFolder || !cardTitle)
        return false;
    const std::string title = trimmed(*cardTitle);
    if (title.empty())
        return false;
    const auto& line = occupant.terminalTitleStripped;
    if (HerdrOccupantLine::isTruncated(line))
        return HerdrOccupantLine::truncatedLineMatches(line, title, cardFolder);
    return HerdrOccupantLine::paneTitle(line) == title;
}

std::vector<HerdrUnjoinableOccupant> codexPaneEvidence(const HerdrRoster& roster) {
    std::vector<HerdrUnjoinableOccupant> listed;
    for (const HerdrAgent& agent : roster.agents)
        listed.push_back({agent.paneID, agent.cwd, agent.terminalTitleStripped, agent.agent});
    for (const auto& [paneID, occupant] : roster.unjoinableOccupants)
        listed.push_back(occupant);
    std::map<std::string, int> entriesPerPane;
    for (const HerdrUnjoinableOccupant& entry : listed)
        ++entriesPerPane[entry.paneID];
    std::vector<HerdrUnjoinableOccupant> evidence;
    for (HerdrUnjoinableOccupant& entry : listed)
        if (entriesPerPane[entry.paneID] == 1 && entry.agent == "codex")
            evidence.push_back(std::move(entry));
    return evidence;
}

HerdrJumpResult resolve(const std::string& sessionID, const EnvironmentVariables& env,
                        const HerdrClient* client, HerdrRosterCache* cache,
                        const std::optional<std::set<std::string>>& liveSessionIDs,
                        const std::optional<std::string>& cardCWD,
                        const std::optional<std::string>& cardTitle, bool paneIsWitnessed) {
    const bool proves = environmentProvesHerdr(env);
    const auto paneEntry = env.find("HERDR_PANE_ID");
    const std::string paneID = paneEntry == env.end() ? std::string() : paneEntry->second;

    if (client == nullptr)
        return proves ? failed(JumpFailure::multiplexerUnreachable("herdr socket path")) : HerdrJumpResult{};
    auto found = lookUp(sessionID, *client, cache);
    if (!found)
        return proves ? failed(std::move(found.error())) : HerdrJumpResult{};
    const HerdrRoster& roster = found->roster;

    // herdr's own word: the pane its agent list ties to the session.
    if (found->agent)
        return focus(*client, cache, found->agent->paneID, "herdr", roster.server);
    if (!proves)
        return {JumpOutcome::notApplicable(), roster.server};

    // The environment's pane, while nothing says another session holds it now.
    const HerdrJumpResult notFound = failed(JumpFailure::paneNotFound(paneID), roster.server);
    if (!liveSessionIDs || paneID.empty() || !liveSessionIDs->contains(sessionID))
        return notFound;
    for (const HerdrAgent& agent : roster.agents)
        if (agent.paneID == paneID && (agent.sessionRefKind != HerdrAgent::SessionRefKind::id ||
                                       liveSessionIDs->contains(agent.sessionID)))
            return notFound;
    if (!paneIsWitnessed)
        if (const auto occupant = roster.unjoinableOccupants.find(paneID);
            occupant != roster.unjoinableOccupants.end() &&
            !idLessOccupantIsSameAgent(occupant->second, cardCWD, cardTitle)) {
            std::string folder = HerdrOccupantLine::normalizedFolder(occupant->second.cwd)
                                     .value_or(occupant->second.cwd.value_or(std::string()));
            return failed(JumpFailure::paneHeldElsewhere(paneID, std::move(folder)), roster.server);
        }
    HerdrJumpResult focused = focus(*client, cache, paneID, "herdr-env", roster.server);
    // The environment's pane is all this path had; whatever herdr said of it, the pane is not there.
    return focused.outcome.isFailure() ? notFound : focused;
}

HerdrJumpResult resolveDaemonHostedCodex(const HerdrClient* client, HerdrRosterCache* cache,
                                         const std::optional<std::string>& cardCWD,
                                         const std::optional<std::string>& cardTitle) {
    if (client == nullptr)
        return failed(JumpFailure::paneNotFound(""));
    auto roster = client->roster();
    if (!roster)
        return failed(std::move(roster.error()));
    if (cache != nullptr)
        cache->store(*roster);
    std::set<std::string> panes;
    for (const HerdrUnjoinableOccupant& entry : codexPaneEvidence(*roster))
        if (idLessOccupantIsSameAgent(entry, cardCWD, cardTitle))
            panes.insert(entry.paneID);
    if (panes.size() != 1)
        return failed(JumpFailure::paneNotFound(""), roster->server);
    return focus(*client, cache, *panes.begin(), "herdr-codex-title", roster->server);
}

} // namespace vidav::HerdrStrategy
