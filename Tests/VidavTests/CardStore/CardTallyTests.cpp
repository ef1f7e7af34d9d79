#include "Vidav/CardStore/CardTally.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <random>

namespace vidav {
namespace {

// The tally follows cards changed one at a time, and cards hidden and shown, and always says what the
// summary over every card says.
TEST(CardTally, KeptFromTheChangedCardsItAgreesWithTheSummaryOverEveryCard) {
    std::mt19937 random(7);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const VidavClock clock{[] { return TimePoint{std::chrono::seconds{1'000}}; }};
    const AgentActivity statuses[] = {AgentActivity::idle, AgentActivity::working,
                                      AgentActivity::workingBackground, AgentActivity::finishedFlare,
                                      AgentActivity::needsInput};
    const char* sources[] = {"claude", "codex", "gemini"};
    SessionMap cards;
    std::set<std::string> hidden;
    CardTally tally;
    tally.update(cards, CardChanges::everything(), hidden);
    for (int step = 0; step < 2'000; ++step) {
        const std::string id = "card-" + std::to_string(pick(12));
        CardChanges changes;
        switch (pick(6)) {
        case 0:
            cards.erase(id);
            changes.add(id);
            break;
        case 1:
            if (!hidden.erase(id))
                hidden.insert(id);
            break;
        default: {
            SessionSnapshot& card = cards.try_emplace(id, SessionSnapshot(std::nullopt, clock)).first->second;
            card.status = statuses[pick(5)];
            card.archived = pick(4) == 0;
            card.flareSuppressed = pick(3) == 0;
            card.source = sources[pick(3)];
            card.lastActivity = TimePoint{std::chrono::seconds{pick(20)}};
            changes.add(id);
        }
        }
        tally.update(cards, changes, hidden);
        ASSERT_EQ(tally.summary(cards), deriveSessionSummary(cards, hidden)) << "step " << step;
        std::set<std::string> flaring;
        for (const auto& [key, card] : cards)
            if (card.status == AgentActivity::finishedFlare && !card.flareSuppressed)
                flaring.insert(key);
        ASSERT_EQ(tally.flaring(), flaring) << "step " << step;
    }
}

} // namespace
} // namespace vidav
