// The Sound page over a settings store and the real sound player, which plays into an output that records
// each file it loads and plays: fresh and switched-on states, the volume's steps, the rows' own files and
// previews, and the jingle picker.
#include "Vidav/SettingsUI/SoundPage.h"

#include "RecordingSoundOutput.h"
#include "TestSupport.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/Visibility/SoundManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using Calls = std::vector<std::string>;

class SoundPageTest : public ::testing::Test {
protected:
    /// The player over the recording output, with every shipped cue's name in a folder of its own.
    std::shared_ptr<SoundManager> makePlayer() {
        SettingsManager::registerDefaults(settings);
        std::filesystem::create_directories(folder.path() / "cues");
        for (const char* name :
             {"8bit_start", "8bit_complete", "8bit_round", "8bit_error", "8bit_approval", "8bit_submit",
              "8bit_boot", "boot_sunrise", "boot_zidize", "boot_vidav", "boot_desk"})
            testing::writeFile(folder.path() / "cues" / (std::string(name) + ".wav"), "RIFF cue");
        SoundManager::Services services;
        services.output = output;
        services.settings = &settings;
        services.soundsFolder = folder.path() / "cues";
        auto player = std::make_shared<SoundManager>(std::move(services));
        output->take();
        return player;
    }

    SoundEventRow row(std::string_view soundName) const {
        for (SoundEventRow& each : page.rows())
            if (each.soundName == soundName)
                return each;
        ADD_FAILURE() << "no row " << soundName;
        return {};
    }
    /// The plays since the last look, each as "<file> at <volume>".
    Calls plays() {
        Calls played;
        for (const std::string& call : output->take())
            if (call.starts_with("play ") || call == "beep")
                played.push_back(call == "beep" ? call : call.substr(5));
        return played;
    }

    /// The language a test picks is stored in a store of the test's own, not the process's.
    struct OwnDefaults {
        OwnDefaults() { SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>()); }
        ~OwnDefaults() { SettingsStore::setDefaultsOverride(nullptr); }
    } ownDefaults;
    testing::TemporaryDirectory folder;
    InMemorySettingsBackend settings;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    std::shared_ptr<testing::RecordingSoundOutput> output = std::make_shared<testing::RecordingSoundOutput>();
    std::shared_ptr<SoundManager> sounds = makePlayer();
    int changes = 0;
    SoundPage page{{l10n, settings, sounds}, [this] { ++changes; }};
};

TEST_F(SoundPageTest, SoundIsOffWhenFreshAndSwitchedOnShowsTheRegisteredChoices) {
    EXPECT_FALSE(page.soundEnabled());
    page.setSoundEnabled(true);
    EXPECT_TRUE(page.soundEnabled());
    EXPECT_EQ(page.volumeText(), "50%");
    struct Row {
        std::string soundName;
        SoundEventRow::Section section;
        std::string title;
        std::optional<std::string> caption;
        bool on;
    };
    using S = SoundEventRow::Section;
    const Row expected[] = {
        {"8bit_start", S::sessions, "Session start", std::nullopt, true},
        {"8bit_complete", S::sessions, "Session complete", "The session finished and nothing else is running",
         true},
        {"8bit_round", S::sessions, "Turn complete",
         "A quieter sound when a turn ends but background work continues", false},
        {"8bit_error", S::sessions, "Session failed",
         "A failed turn — not a dead subagent, not every failed tool call", true},
        {"8bit_approval", S::interaction, "Approval needed", "A permission request or a question", true},
        {"8bit_submit", S::interaction, "Message sent", std::nullopt, false},
        {"8bit_boot", S::system, "Startup sound", std::nullopt, true},
    };
    const std::vector<SoundEventRow> rows = page.rows();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(expected[index].soundName);
        EXPECT_EQ(rows[index].soundName, expected[index].soundName);
        EXPECT_EQ(rows[index].section, expected[index].section);
        EXPECT_EQ(rows[index].title, expected[index].title);
        EXPECT_EQ(rows[index].caption, expected[index].caption);
        EXPECT_FALSE(rows[index].captionIsCustom);
        EXPECT_EQ(rows[index].isOn, expected[index].on);
        EXPECT_EQ(rows[index].previewLabel, "Preview — " + expected[index].title);
    }
    EXPECT_EQ(page.chosenJingleIndex(), 1);
    EXPECT_EQ(page.jingles().at(1), (SoundPage::JingleOption{"sunrise", "Sunrise"}));
    EXPECT_FALSE(page.showsBootCustomNote());

    // Off and on again: every switch as it was.
    page.setOn("8bit_submit", true);
    page.setSoundEnabled(false);
    page.setSoundEnabled(true);
    EXPECT_TRUE(row("8bit_submit").isOn);
    EXPECT_EQ(settings.storedValue("soundPromptSubmit"), JSONValue(true));
}

TEST_F(SoundPageTest, TheSliderStoresMultiplesOfFiveAndAStoredValueShowsAsItIs) {
    settings.setValue("soundVolume", JSONValue(37));
    EXPECT_EQ(page.volumeText(), "37%");
    EXPECT_EQ(page.volume(), 37);
    struct Case {
        double slider;
        long long stored;
    };
    for (const Case& test : {Case{37.4, 35}, Case{37.5, 40}, Case{2.4, 0}, Case{2.5, 5}, Case{99.9, 100},
                             Case{100, 100}, Case{-3, 0}, Case{140, 100}, Case{62.49, 60}}) {
        SCOPED_TRACE(test.slider);
        page.setVolume(test.slider);
        EXPECT_EQ(settings.integer("soundVolume"), test.stored);
        EXPECT_EQ(page.volumeText(), std::to_string(test.stored) + "%");
    }
    EXPECT_TRUE(plays().empty()) << "moving the volume plays nothing";
}

TEST_F(SoundPageTest, AnOwnFileShowsItsNameReplacesThePreviewAndResetRemovesTheKey) {
    // An empty string is no file.
    settings.setValue("soundCustomPath_8bit_complete", JSONValue(""));
    EXPECT_FALSE(row("8bit_complete").captionIsCustom);
    EXPECT_TRUE(row("8bit_complete").customPath.empty());
    page.preview("8bit_complete");
    EXPECT_EQ(plays(), (Calls{"8bit_complete.wav at 0.5"}));

    const std::filesystem::path mine = folder.path() / "my sounds" / "done.wav";
    std::filesystem::create_directories(mine.parent_path());
    testing::writeFile(mine, "RIFF mine");
    page.chooseCustomFile("8bit_complete", mine.string());
    EXPECT_EQ(settings.storedValue("soundCustomPath_8bit_complete"), JSONValue(mine.string()));
    EXPECT_EQ(row("8bit_complete").caption, "Custom: done.wav");
    EXPECT_TRUE(row("8bit_complete").captionIsCustom);
    // The preview plays it with every switch off.
    page.setSoundEnabled(false);
    page.setOn("8bit_complete", false);
    page.preview("8bit_complete");
    EXPECT_EQ(plays(), (Calls{"done.wav at 0.5"}));

    // Every "%@" takes the name; a translation without one shows none.
    l10n.setLanguage("fr");
    EXPECT_EQ(row("8bit_complete").caption, "Personnalisé : done.wav");
    l10n.setLanguage("en");

    // A file that is gone or not audio: the caption stays, the preview beeps.
    testing::writeFile(mine, "not audio");
    page.preview("8bit_complete");
    EXPECT_EQ(plays(), (Calls{"beep"}));
    const std::filesystem::path fifo = folder.path() / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    page.chooseCustomFile("8bit_complete", fifo.string());
    EXPECT_EQ(row("8bit_complete").caption, "Custom: pipe.wav");

    page.resetCustomFile("8bit_complete");
    EXPECT_EQ(settings.storedValue("soundCustomPath_8bit_complete"), std::nullopt);
    EXPECT_FALSE(row("8bit_complete").captionIsCustom);
    page.preview("8bit_complete");
    EXPECT_EQ(plays(), (Calls{"8bit_complete.wav at 0.5"}));
}

TEST_F(SoundPageTest, AJinglePlaysOnceWhenNewlyPickedAndTheStartupRowPreviewsTheChosenOne) {
    page.chooseJingle("sunrise");
    EXPECT_TRUE(plays().empty()) << "the picked jingle is picked again";
    page.chooseJingle("desk");
    EXPECT_EQ(plays(), (Calls{"boot_desk.wav at 0.5"}));
    EXPECT_EQ(page.chosenJingleIndex(), 4);
    page.preview("8bit_boot");
    EXPECT_EQ(plays(), (Calls{"boot_desk.wav at 0.5"}));

    // A choice that names no jingle marks none; the startup row previews Sunrise for it.
    settings.setValue("soundBootChoice", JSONValue("boot_desk"));
    EXPECT_EQ(page.chosenJingleIndex(), -1);
    EXPECT_EQ(row("8bit_boot").previewName, "boot_sunrise");
    page.preview("8bit_boot");
    EXPECT_EQ(plays(), (Calls{"boot_sunrise.wav at 0.5"}));

    // The startup row's own file: the note shows, the preview and Classic play it.
    const std::filesystem::path mine = folder.path() / "hello.wav";
    testing::writeFile(mine, "RIFF hello");
    page.chooseCustomFile("8bit_boot", mine.string());
    EXPECT_TRUE(page.showsBootCustomNote());
    page.preview("8bit_boot");
    EXPECT_EQ(plays(), (Calls{"hello.wav at 0.5"}));
    page.chooseJingle("classic");
    EXPECT_EQ(plays(), (Calls{"hello.wav at 0.5"}));
    page.chooseJingle("vidav");
    EXPECT_EQ(plays(), (Calls{"boot_vidav.wav at 0.5"}));
    page.resetCustomFile("8bit_boot");
    EXPECT_FALSE(page.showsBootCustomNote());

    // The launch plays the chosen jingle's file.
    settings.setValue("soundEnabled", JSONValue(true));
    sounds->playBoot();
    EXPECT_EQ(plays(), (Calls{"boot_vidav.wav at 0.5"}));
}

TEST_F(SoundPageTest, EveryChangeOfASoundSettingRedrawsThePage) {
    const int before = changes;
    settings.setValue("soundCustomPath_8bit_boot", JSONValue("/x.wav"));
    EXPECT_EQ(changes, before + 1);
    settings.setValue("soundTaskError", JSONValue(false));
    EXPECT_EQ(changes, before + 2);
    settings.setValue("shortcutsEnabled", JSONValue(false));
    EXPECT_EQ(changes, before + 2);
}

} // namespace
} // namespace vidav
