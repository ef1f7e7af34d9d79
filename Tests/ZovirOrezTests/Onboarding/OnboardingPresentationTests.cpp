#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Onboarding/AppLocation.h"
#include "ZovirOrez/Onboarding/OnboardingInventory.h"
#include "ZovirOrez/Onboarding/OnboardingPresentationStore.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(OnboardingPresentationStore, ClaimsOncePerStore) {
    InMemorySettingsBackend fresh;
    OnboardingPresentationStore store(fresh);
    EXPECT_TRUE(store.claimPresentation());
    EXPECT_EQ(fresh.boolean("onboarding_v11_seen"), true);
    EXPECT_FALSE(store.claimPresentation());
    EXPECT_FALSE(OnboardingPresentationStore(fresh).claimPresentation());

    InMemorySettingsBackend seen;
    seen.setValue("onboarding_v11_seen", JSONValue(true));
    EXPECT_FALSE(OnboardingPresentationStore(seen).claimPresentation());
    // A value of another type is no claim.
    InMemorySettingsBackend odd;
    odd.setValue("onboarding_v11_seen", JSONValue("yes"));
    EXPECT_TRUE(OnboardingPresentationStore(odd).claimPresentation());
}

TEST(OnboardingInventory, CodexHasItsOwnPlaceOutsideTheConnectedList) {
    const OnboardingInventory inventory{{
        {"claude", "Claude Code", true, true, true},
        {"codex", "Codex", true, false, false},
        {"gemini", "Gemini CLI", true, true, false},
        {"cursor", "Cursor", true, true, true},
    }};
    const auto connected = inventory.connectedAgents();
    ASSERT_EQ(connected.size(), 2u);
    EXPECT_EQ(connected[0].source, "claude");
    EXPECT_EQ(connected[1].source, "cursor");
    ASSERT_TRUE(inventory.codex());
    EXPECT_EQ(inventory.codex()->name, "Codex");

    const OnboardingInventory connectedCodex{{{"codex", "Codex", true, true, true}}};
    EXPECT_TRUE(connectedCodex.connectedAgents().empty());
    EXPECT_TRUE(connectedCodex.codex());
    EXPECT_FALSE(OnboardingInventory{}.codex());
    EXPECT_TRUE(OnboardingInventory{}.connectedAgents().empty());
}

TEST(AppLocation, TranslocationOrAReadOnlyVolumeNeedsTheMoveNote) {
    int asked = 0;
    const auto readOnly = [&asked](bool answer) {
        return [&asked, answer](const std::string&) {
            ++asked;
            return answer;
        };
    };
    EXPECT_TRUE(
        AppLocation::needsMoveNote("/private/var/folders/x/AppTranslocation/ab/Vidav.app", readOnly(false)));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(AppLocation::needsMoveNote("/Volumes/Vidav/Vidav.app", readOnly(true)));
    EXPECT_FALSE(AppLocation::needsMoveNote("/Applications/Vidav.app", readOnly(false)));
    EXPECT_FALSE(AppLocation::needsMoveNote("/x/apptranslocation/Vidav.app", readOnly(false)));
    EXPECT_EQ(asked, 3);
}

} // namespace
} // namespace vidav
