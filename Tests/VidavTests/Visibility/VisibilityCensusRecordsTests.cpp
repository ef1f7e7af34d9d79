// The census's kept card texts against making every card's object afresh, over random changes of cards and
// of their placements: a card whose placement moved is made again though no write named it.
#include "Vidav/Visibility/VisibilityCensus.h"

#include "../Jump/BlankCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

namespace vidav::testing {
namespace {

using namespace std::chrono;

TEST(VisibilityCensusRecords, KeptTextsWriteTheBytesOfMakingEveryCard) {
    std::mt19937 random(20261228);
    const auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    SessionMap cards;
    std::map<std::string, VisibilityPlacement> placements;
    VisibilityCensus::Records records;
    const TimePoint writtenAt = sys_days{year{2026} / 12 / 28};
    for (int step = 0; step < 300; ++step) {
        CardChanges changed;
        const std::string key = "card/" + std::to_string(pick(10));
        switch (pick(6)) {
        case 0: {
            SessionSnapshot card = blankCard();
            card.cwd = "/work/p" + std::to_string(pick(3));
            card.source = pick(2) == 0 ? "codex" : "claude";
            card.cliPid = pick(1000);
            cards.insert_or_assign(key, card);
            changed.add(key);
            break;
        }
        case 1:
            cards.erase(key);
            changed.add(key);
            break;
        case 2:
            if (auto found = cards.find(key); found != cards.end()) {
                found->second.status = pick(2) == 0 ? AgentActivity::working : AgentActivity::needsInput;
                found->second.entrypoint = "cli";
                changed.add(key);
            }
            break;
        case 3: {
            // A placement moves with no card named: the grouping or the hidden set changed.
            VisibilityPlacement placement;
            placement.kind =
                pick(2) == 0 ? VisibilityPlacement::Kind::group : VisibilityPlacement::Kind::hidden;
            if (placement.kind == VisibilityPlacement::Kind::hidden)
                placement.hiddenReason = "pattern";
            else
                placement.groupId = "folder:/work/p" + std::to_string(pick(3));
            placements.insert_or_assign(key, placement);
            break;
        }
        case 4:
            placements.erase(key);
            break;
        default:
            changed.addAll();
            break;
        }
        const VisibilityCensus::Inputs census{
            cards, placements, {}, writtenAt, pick(10) == 0 ? nullptr : &changed};
        ASSERT_EQ(records.encode(census, "4711"), VisibilityCensus::encode(census, "4711"))
            << "step " << step;
    }
}

} // namespace
} // namespace vidav::testing
