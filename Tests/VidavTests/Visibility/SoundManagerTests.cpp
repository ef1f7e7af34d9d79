// The sound player's gates (master switch, quiet hours in a fixed zone, quiet conditions, per-event switches)
// and its picks (the user's file, the cached or shipped cue, the beep), over an output that records each ask.
#include "Vidav/Visibility/SoundManager.h"

#include "RecordingSoundOutput.h"
#include "TestSupport.h"
#include "Vidav/Settings/SettingsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

const TimePoint kNoon = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 12h;

struct SoundManagerTest : ::testing::Test {
    struct ZoneReset {
        ~ZoneReset() { ::tzset(); }
    } zoneReset;
    testing::ScopedVariable timeZone{"TZ"};
    testing::TemporaryDirectory folder;
    InMemorySettingsBackend settings;
    std::shared_ptr<testing::RecordingSoundOutput> output = std::make_shared<testing::RecordingSoundOutput>();
    TimePoint now = kNoon;
    bool quiet = false;
    std::unique_ptr<SoundManager> sounds;

    SoundManagerTest() {
        // Quiet hours are local time; a fixed zone makes the clock's hours the local ones.
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        SettingsManager::registerDefaults(settings);
        std::filesystem::create_directories(folder.path() / "cues");
        std::filesystem::create_directories(folder.path() / "mine");
        for (const char* name : {"8bit_start", "8bit_complete", "8bit_round", "8bit_error", "8bit_approval",
                                 "8bit_submit", "8bit_boot", "boot_sunrise", "boot_vidav"})
            testing::writeFile(folder.path() / "cues" / (std::string(name) + ".wav"), "RIFF cue");
        makePlayer();
    }

    void makePlayer() {
        SoundManager::Services services;
        services.output = output;
        services.settings = &settings;
        services.clock = [this] { return now; };
        services.quietReasonsHold = [this] { return quiet; };
        services.soundsFolder = folder.path() / "cues";
        sounds = std::make_unique<SoundManager>(std::move(services));
        output->take();
    }

    /// How many sounds started since the last look.
    long plays() {
        return std::ranges::count_if(output->take(),
                                     [](const std::string& call) { return call.starts_with("play"); });
    }

    std::filesystem::path userFile(const std::string& name, const std::string& contents = "RIFF mine") {
        const std::filesystem::path path = folder.path() / "mine" / name;
        testing::writeFile(path, contents);
        return path;
    }
};

TEST_F(SoundManagerTest, TheEventCuesAreDecodedOnceWhenThePlayerIsMade) {
    makePlayer();
    EXPECT_TRUE(output->take().empty());
    std::filesystem::remove_all(folder.path() / "cues");
    output = std::make_shared<testing::RecordingSoundOutput>();
    makePlayer();
    EXPECT_TRUE(output->take().empty()) << "missing cues are not loaded";
}

TEST_F(SoundManagerTest, TheMasterSwitchSilencesEventsJingleAndChimeButNotPreviews) {
    sounds->handleEvent("SessionStart");
    sounds->playBoot();
    sounds->playVirareAsk();
    EXPECT_EQ(output->take(), Calls{}) << "sound is off by default";
    sounds->preview("8bit_start");
    sounds->previewCustom(userFile("own.wav").string());
    EXPECT_EQ(output->take(), (Calls{"play 8bit_start.wav at 0.5", "load own.wav", "play own.wav at 0.5"}));

    settings.setValue("soundEnabled", true);
    sounds->playBoot();
    sounds->playVirareAsk();
    EXPECT_EQ(output->take(), (Calls{"load boot_sunrise.wav", "play boot_sunrise.wav at 0.5",
                                     "play 8bit_approval.wav at 0.5"}));
}

TEST_F(SoundManagerTest, EventsPlayByExactNameAndTheirOwnSwitch) {
    settings.setValue("soundEnabled", true);
    struct Case {
        std::string event;
        std::string played; ///< empty: nothing
    };
    const std::vector<Case> cases{
        {"SessionStart", "play 8bit_start.wav at 0.5"},
        {"sessionstart", ""},
        {"Stop", ""},
        {"SessionEnd", ""},
        {"Vidav.SessionSettled", "play 8bit_complete.wav at 0.5"},
        {"Vidav.FailurePinned", "play 8bit_error.wav at 0.5"},
        {"PermissionRequest", "play 8bit_approval.wav at 0.5"},
        {"Vidav.RoundComplete", ""},
        {"UserPromptSubmit", ""},
    };
    for (const Case& testCase : cases) {
        sounds->handleEvent(testCase.event);
        EXPECT_EQ(output->take(), testCase.played.empty() ? Calls{} : Calls{testCase.played})
            << testCase.event;
    }
    settings.setValue("soundRoundComplete", true);
    settings.setValue("soundPromptSubmit", true);
    settings.setValue("soundSessionStart", false);
    sounds->handleEvent("Vidav.RoundComplete");
    sounds->handleEvent("UserPromptSubmit");
    sounds->handleEvent("SessionStart");
    EXPECT_EQ(output->take(), (Calls{"play 8bit_round.wav at 0.5", "play 8bit_submit.wav at 0.5"}));
}

TEST_F(SoundManagerTest, QuietHoursSilenceTheirWindowInLocalTime) {
    settings.setValue("soundEnabled", true);
    settings.setValue("quietHoursEnabled", true);
    struct Case {
        std::optional<int> start, end; ///< absent: not stored
        std::chrono::minutes at;
        bool silent;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, 21h + 59min, false},
        {std::nullopt, std::nullopt, 22h, true},
        {std::nullopt, std::nullopt, 7h + 59min, true},
        {std::nullopt, std::nullopt, 8h, false},
        {780, 840, 13h, true},
        {780, 840, 14h, false},
        {600, 600, 10h, false},
        {600, 600, 3h, false},
        {0, std::nullopt, 0min, true}, // a stored 0 is midnight
        {0, std::nullopt, 23h, false}, // so the window is 00:00 to 08:00
        {std::nullopt, 0, 23h, true},  // 22:00 to midnight
        {std::nullopt, 0, 0min, false},
    };
    for (const Case& testCase : cases) {
        settings.removeValue("quietHoursStart");
        settings.removeValue("quietHoursEnd");
        // The registered defaults stand in for a missing value, as at launch.
        if (testCase.start)
            settings.setValue("quietHoursStart", *testCase.start);
        if (testCase.end)
            settings.setValue("quietHoursEnd", *testCase.end);
        now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + testCase.at;
        sounds->handleEvent("SessionStart");
        EXPECT_EQ(output->take().empty(), testCase.silent)
            << testCase.start.value_or(-1) << "-" << testCase.end.value_or(-1) << " at "
            << testCase.at.count();
    }
    now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 23h;
    settings.removeValue("quietHoursStart");
    settings.removeValue("quietHoursEnd");
    sounds->preview("8bit_start");
    EXPECT_EQ(plays(), 1) << "previews go through no gate";
    settings.setValue("quietHoursEnabled", false);
    sounds->handleEvent("SessionStart");
    EXPECT_EQ(plays(), 1);
}

TEST_F(SoundManagerTest, AnyQuietConditionSilencesEverythingButPreviews) {
    settings.setValue("soundEnabled", true);
    quiet = true;
    sounds->handleEvent("SessionStart");
    sounds->playBoot();
    sounds->playVirareAsk();
    EXPECT_EQ(output->take(), Calls{});
    sounds->preview("8bit_error");
    EXPECT_EQ(output->take(), Calls{"play 8bit_error.wav at 0.5"});
}

TEST_F(SoundManagerTest, TheUsersFileLoadsAfreshEachPlayAndFallsBackToTheShippedCueThenTheBeep) {
    settings.setValue("soundEnabled", true);
    const std::filesystem::path mine = userFile("ping.wav");
    settings.setValue("soundCustomPath_8bit_approval", mine.string());
    sounds->handleEvent("PermissionRequest");
    sounds->handleEvent("PermissionRequest");
    EXPECT_EQ(output->take(),
              (Calls{"load ping.wav", "play ping.wav at 0.5", "load ping.wav", "play ping.wav at 0.5"}))
        << "two fresh objects overlap: nothing is stopped";

    testing::writeFile(mine, "not a sound");
    sounds->handleEvent("PermissionRequest");
    std::filesystem::remove(mine);
    sounds->handleEvent("PermissionRequest");
    EXPECT_EQ(output->take(), (Calls{"load ping.wav", "play 8bit_approval.wav at 0.5",
                                     "stop 8bit_approval.wav", "play 8bit_approval.wav at 0.5"}))
        << "the cached cue asked again while playing restarts";

    sounds->preview("boot_vidav");
    sounds->preview("no_such_cue");
    EXPECT_EQ(output->take(), (Calls{"load boot_vidav.wav", "play boot_vidav.wav at 0.5", "beep"}))
        << "a shipped sound outside the cache is loaded for the play";

    // A cue missing when the player was made is looked for again at each play.
    std::filesystem::remove(folder.path() / "cues" / "8bit_round.wav");
    makePlayer();
    sounds->preview("8bit_round");
    testing::writeFile(folder.path() / "cues" / "8bit_round.wav", "RIFF back");
    sounds->preview("8bit_round");
    EXPECT_EQ(output->take(), (Calls{"beep", "load 8bit_round.wav", "play 8bit_round.wav at 0.5"}));

    sounds->previewCustom((folder.path() / "mine" / "gone.wav").string());
    sounds->previewCustom(userFile("notes.txt", "hello").string());
    EXPECT_EQ(output->take(), (Calls{"load gone.wav", "beep", "load notes.txt", "beep"}));
}

TEST_F(SoundManagerTest, VolumeIsThePercentageUnclamped) {
    for (const auto& [percent, played] : std::vector<std::pair<int, std::string>>{
             {0, "at 0"}, {100, "at 1"}, {150, "at 1.5"}, {35, "at 0.35"}}) {
        settings.setValue("soundVolume", percent);
        sounds->preview("8bit_submit");
        const Calls calls = output->take();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "play 8bit_submit.wav " + played);
    }
}

TEST_F(SoundManagerTest, TheStartUpSoundFollowsTheChosenJingleOrTheUsersFile) {
    const auto fileExists = [](const std::filesystem::path& path) { return std::filesystem::exists(path); };
    struct Case {
        std::optional<std::string> choice;
        std::string sound;
    };
    for (const Case& testCase : std::vector<Case>{{"classic", "8bit_boot"},
                                                  {"sunrise", "boot_sunrise"},
                                                  {"zidize", "boot_zidize"},
                                                  {"vidav", "boot_vidav"},
                                                  {"desk", "boot_desk"},
                                                  {"Classic", "boot_sunrise"},
                                                  {"", "boot_sunrise"}}) {
        settings.setValue("soundBootChoice", *testCase.choice);
        EXPECT_EQ(SoundManager::bootSoundName(settings, fileExists), testCase.sound) << *testCase.choice;
    }
    settings.setValue("soundBootChoice", 7);
    EXPECT_EQ(SoundManager::bootSoundName(settings, fileExists), "boot_sunrise") << "not a text";

    settings.setValue("soundEnabled", true);
    settings.setValue("soundBootChoice", "vidav");
    const std::filesystem::path mine = userFile("hello.wav");
    settings.setValue("soundCustomPath_8bit_boot", mine.string());
    sounds->playBoot();
    std::filesystem::remove(mine);
    sounds->playBoot();
    settings.setValue("soundBoot", false);
    sounds->playBoot();
    EXPECT_EQ(output->take(), (Calls{"load hello.wav", "play hello.wav at 0.5", "load boot_vidav.wav",
                                     "play boot_vidav.wav at 0.5"}));
}

TEST_F(SoundManagerTest, TheVirareChimeFollowsTheApprovalSwitchOrItsOwn) {
    settings.setValue("soundEnabled", true);
    struct Case {
        bool follows, approval, own, chimes;
    };
    for (const Case& testCase : std::vector<Case>{{true, true, false, true},
                                                  {true, false, true, false},
                                                  {false, false, true, true},
                                                  {false, true, false, false}}) {
        settings.setValue("virareChimeFollowsSound", testCase.follows);
        settings.setValue("soundApprovalNeeded", testCase.approval);
        settings.setValue("virareAskChime", testCase.own);
        EXPECT_EQ(SoundManager::virareAskChimeArmed(settings), testCase.chimes);
        sounds->playVirareAsk();
        EXPECT_EQ(plays(), testCase.chimes ? 1 : 0) << testCase.follows << testCase.approval << testCase.own;
    }
}

} // namespace
} // namespace vidav
