// The updater's gate: which keys are usable, the channels, and that nothing here offers update controls.
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "Vidav/Shell/SoftwareUpdates.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <string>

namespace vidav {
namespace {

// 32 bytes 0x00..0x1f, 31 bytes and 33 bytes, in standard Base64.
constexpr const char* key32 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* key31 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==";
constexpr const char* key33 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g";

TEST(SoftwareUpdatesTest, OnlyAKeyDecodingToThirtyTwoBytesIsUsable) {
    ASSERT_EQ(std::string(key32).size(), 44u);
    struct Case {
        std::string key;
        bool usable;
    };
    const Case cases[] = {
        {key32, true},
        {std::string(key32) + "\n", false},
        {std::string(" ") + key32, false},
        {key31, false},
        {key33, false},
        {"", false},
        {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", false},  // unpadded
        {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdH=8=", false}, // padding inside
        {"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd-h8=", false}, // URL alphabet
    };
    for (const auto& each : cases)
        EXPECT_EQ(UpdaterPublicKey::isUsable(each.key), each.usable) << each.key;
    EXPECT_EQ(UpdaterPublicKey::decodedBase64("TWFu"), "Man");
    EXPECT_EQ(UpdaterPublicKey::decodedBase64("TWE="), "Ma");
    EXPECT_EQ(UpdaterPublicKey::decodedBase64("TQ=="), "M");
}

TEST(SoftwareUpdatesTest, TheBetaChannelFollowsTheSettingWhenAsked) {
    EXPECT_EQ(UpdaterDelegate::channels(true), std::set<std::string>{"beta"});
    EXPECT_TRUE(UpdaterDelegate::channels(false).empty());
    InMemorySettingsBackend settings;
    EXPECT_TRUE(UpdaterDelegate::allowedChannels(settings).empty());
    settings.setValue("betaUpdates", true);
    EXPECT_EQ(UpdaterDelegate::allowedChannels(settings), std::set<std::string>{"beta"});
}

TEST(SoftwareUpdatesTest, WithoutAnUpdateFrameworkEvenAUsableKeyOffersNoControls) {
    class Switch final : public UpdaterControls {
    public:
        bool automaticallyChecksForUpdates() const override { return true; }
        void setAutomaticallyChecksForUpdates(bool) override {}
    } leftover;
    for (const auto& key : {std::optional<std::string>(key32), std::optional<std::string>(key31),
                            std::optional<std::string>()}) {
        SettingsWindowController controller;
        controller.setCheckForUpdates([] {});
        controller.setUpdaterControls(&leftover);
        const auto started = startUpdaterIfKeyed(key, controller);
        EXPECT_EQ(started, key && *key == key32 ? UpdaterStart::noFramework : UpdaterStart::noUsableKey);
        EXPECT_FALSE(controller.checkForUpdates());
        EXPECT_EQ(controller.updaterControls(), nullptr);
    }
    EXPECT_FALSE(UpdaterPublicKey::raw().has_value()) << "the build setting is empty by default";
}

} // namespace
} // namespace vidav
