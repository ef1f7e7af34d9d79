#include "ZovirOrez/Codex/CodexVisibility.h"

#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Herdr/HerdrOccupantLine.h"
#include "ZovirOrez/Herdr/HerdrStrategy.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Support/UUID.h"

#include <algorithm>

namespace vidav {
namespace {

bool paneMatchesCard(const HerdrUnjoinableOccupant& pane, const CodexPaneSeat::Card& card) {
    if (card.title)
        return HerdrStrategy::idLessOccupantIsSameAgent(pane, card.cwd, card.title);
    const auto paneFolder = HerdrOccupantLine::normalizedFolder(pane.cwd);
    return paneFolder && paneFolder == HerdrOccupantLine::normalizedFolder(card.cwd);
}

} // namespace

namespace CodexPaneSeat {

std::map<std::string, std::string> provenSeats(const std::vector<Card>& cards,
                                               const std::vector<HerdrUnjoinableOccupant>& rows,
                                               const std::set<std::string>& unavailablePanes) {
    std::map<std::string, int> rowsPerPane;
    for (const HerdrUnjoinableOccupant& row : rows)
        ++rowsPerPane[row.paneID];
    std::vector<const HerdrUnjoinableOccupant*> candidates;
    for (const HerdrUnjoinableOccupant& row : rows)
        if (rowsPerPane[row.paneID] == 1 && row.agent == "codex" && !unavailablePanes.contains(row.paneID))
            candidates.push_back(&row);
    std::map<std::string, std::string> seats;
    if (candidates.empty() || cards.empty())
        return seats;

    std::map<std::string, std::vector<std::string>> panesPerCard;
    std::map<std::string, int> cardsPerPane;
    for (const Card& card : cards)
        for (const HerdrUnjoinableOccupant* pane : candidates)
            if (paneMatchesCard(*pane, card)) {
                panesPerCard[card.key].push_back(pane->paneID);
                ++cardsPerPane[pane->paneID];
            }
    for (const auto& [key, panes] : panesPerCard)
        if (panes.size() == 1 && cardsPerPane[panes.front()] == 1)
            seats.emplace(key, panes.front());
    return seats;
}

} // namespace CodexPaneSeat

namespace CodexExecLauncher {

std::vector<std::string> launchingThreads(const std::map<std::string, std::string>& environment,
                                          std::string_view childThread) {
    std::vector<std::string> threads;
    const std::string child = lowercased(childThread);
    for (const std::string_view key : {threadKey, sessionKey}) {
        const auto value = environment.find(std::string(key));
        if (value == environment.end())
            continue;
        std::string thread = trimmed(value->second);
        if (!isUUIDText(thread))
            continue;
        const std::string folded = lowercased(thread);
        if (folded == child || std::ranges::any_of(threads, [&](const std::string& listed) {
                return lowercased(listed) == folded;
            }))
            continue;
        threads.push_back(std::move(thread));
    }
    return threads;
}

std::optional<std::pair<std::int32_t, std::vector<std::string>>> firstCodexHost(std::int32_t pid,
                                                                                const ProcessFacts& facts) {
    std::set<std::int32_t> visited{pid};
    std::optional<std::int32_t> current = facts.parentOf(pid);
    for (int examined = 0; examined < ancestorLimit; ++examined) {
        if (!current || *current < 2 || !visited.insert(*current).second)
            return std::nullopt;
        if (auto arguments = facts.arguments(*current); arguments && CodexArgv::isCodexHost(*arguments))
            return std::pair{*current, std::move(*arguments)};
        current = facts.parentOf(*current);
    }
    return std::nullopt;
}

} // namespace CodexExecLauncher

} // namespace vidav
