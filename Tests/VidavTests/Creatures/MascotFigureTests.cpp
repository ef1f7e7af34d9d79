// What a mascot view draws, over a real creature cast in a settings store of its own and a real animation
// gate on a main queue turned by hand: the forced original over an override over the cast, the skins, who is
// at ease, the speed and when the gate lets a mascot move.
#include "Vidav/Creatures/MascotFigure.h"

#include "CountedSettings.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/MascotAnimationGate.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

struct MascotFigureTest : ::testing::Test {
    testing::CountedSettings settings;
    CreatureCast cast{[this]() -> SettingsBackend& { return settings; }};

    void ruleForClaude(std::optional<std::string> species, std::optional<std::string> pool) {
        cast.setRule(CreatureRule{CreatureRuleScope::cli, "claude",
                                  species ? CreatureRuleAssignment::fixed : CreatureRuleAssignment::rotate,
                                  std::move(species), std::move(pool), TimePoint{}});
    }
};

MascotFigure creature(std::string id, bool atEase = false) {
    return {false, std::move(id), "classic", atEase};
}
MascotFigure rodar(std::string skin, bool atEase = false) {
    return {true, "", std::move(skin), atEase};
}

TEST_F(MascotFigureTest, TheForcedOriginalBeatsTheOverrideWhichBeatsTheCast) {
    // The cast answers a fixed species for every claude card.
    ruleForClaude("sandwaist", std::nullopt);
    struct FigureCase {
        const char* name;
        MascotFigureInputs inputs;
        MascotFigure drawn;
    };
    MascotFigureInputs card;
    card.sessionKey = "s1";
    const auto with = [card](auto change) {
        MascotFigureInputs inputs = card;
        change(inputs);
        return inputs;
    };
    const std::vector<FigureCase> cases{
        {"the cast decides", card, creature("sandwaist")},
        {"an override skips the cast", with([](auto& in) { in.speciesOverride = "pindle"; }),
         creature("pindle")},
        {"an unknown override falls back to the cast",
         with([](auto& in) { in.speciesOverride = "no-such-creature"; }), creature("sandwaist")},
        {"forced: the classic Vodav over override and cast", with([](auto& in) {
             in.forceOriginal = true;
             in.speciesOverride = "pindle";
         }),
         rodar("classic")},
        {"forced, in the skin asked for", with([](auto& in) {
             in.forceOriginal = true;
             in.rodarSkinOverride = "starlight";
         }),
         rodar("starlight")},
        {"forced, an unknown skin reads as none", with([](auto& in) {
             in.forceOriginal = true;
             in.rodarSkinOverride = "gold";
         }),
         rodar("classic")},
        {"the skin override plays no part for a species",
         with([](auto& in) { in.rodarSkinOverride = "starlight"; }), creature("sandwaist")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mascotFigure(c.inputs, cast), c.drawn);
    }
}

TEST_F(MascotFigureTest, TheCastsStarlightVodavTakesTheStarlightSkinUnlessOverridden) {
    ruleForClaude(std::nullopt, std::string(CreatureCast::rodarStarlightPool));
    MascotFigureInputs card;
    card.sessionKey = "s1";
    EXPECT_EQ(mascotFigure(card, cast), rodar("starlight"));
    card.rodarSkinOverride = "classic";
    EXPECT_EQ(mascotFigure(card, cast), rodar("classic"));

    ruleForClaude(std::nullopt, std::string(CreatureCast::rodarClassicPool));
    card.rodarSkinOverride = "starlight";
    EXPECT_EQ(mascotFigure(card, cast), rodar("starlight"));
    card.rodarSkinOverride.reset();
    EXPECT_EQ(mascotFigure(card, cast), rodar("classic"));

    // A decorative mascot (no keys) gets the cast's idle choice.
    cast.setIdleSpecies(CreatureCast::rodarStarlightPool);
    EXPECT_EQ(mascotFigure(MascotFigureInputs{}, cast), rodar("starlight"));
}

TEST_F(MascotFigureTest, OnlyVirareAtIdleIsAtEase) {
    using S = MascotAgentStatus;
    struct EaseCase {
        const char* source;
        S status;
        bool atEase;
    };
    const std::vector<EaseCase> cases{
        {"virare", S::idle, true},     {"virare", S::working, false}, {"virare", S::busy, false},
        {"virare", S::waiting, false}, {"virare", S::asking, false},  {"claude", S::idle, false},
        {"Virare", S::idle, false},    {"virare ", S::idle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::string(rawValue(c.status)));
        MascotFigureInputs inputs;
        inputs.source = c.source;
        inputs.status = c.status;
        EXPECT_EQ(mascotFigure(inputs, cast).atEase, c.atEase);
        inputs.forceOriginal = true;
        EXPECT_EQ(mascotFigure(inputs, cast).atEase, c.atEase);
    }
}

TEST(MascotFigureSpeedTests, TheSpeedSettingIsAPercentAndNothingBelowZero) {
    EXPECT_EQ(mascotSpeed(100.0), 1.0);
    EXPECT_EQ(mascotSpeed(50.0), 0.5);
    EXPECT_EQ(mascotSpeed(0.0), 0.0);
    EXPECT_EQ(mascotSpeed(250.0), 2.5);
    EXPECT_EQ(mascotSpeed(std::nullopt), 1.0);
    EXPECT_EQ(mascotSpeed(-20.0), 0.0);
    EXPECT_EQ(mascotSpeed(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(mascotSpeed(std::numeric_limits<double>::infinity()), 0.0);
}

TEST(MascotFigureGateTests, TheGateLetsAMascotMoveOnlyAwakeShownAndWithoutReduceMotion) {
    ManualMainQueue queue;
    MascotGateNotices notices;
    MascotAnimationGate gate(queue, notices);
    gate.start();
    EXPECT_TRUE(gatedAnimationsActive(&gate, false));
    EXPECT_TRUE(gatedAnimationsActive(nullptr, false));

    gate.setPanelVisible(false);
    EXPECT_FALSE(gatedAnimationsActive(&gate, false));
    EXPECT_TRUE(gatedAnimationsActive(&gate, true)) << "a container that animates while the panel is hidden";

    gate.setPanelVisible(true);
    notices.publish({MascotGateNotice::Kind::screenLock, true});
    queue.runPending();
    EXPECT_FALSE(gatedAnimationsActive(&gate, false));
    EXPECT_FALSE(gatedAnimationsActive(&gate, true)) << "asleep or locked wins over the container";
    notices.publish({MascotGateNotice::Kind::screenLock, false});
    notices.publish({MascotGateNotice::Kind::reduceMotion, true});
    queue.runPending();
    EXPECT_TRUE(gate.isAwake());
    EXPECT_FALSE(gatedAnimationsActive(&gate, true));
}

} // namespace
} // namespace vidav
