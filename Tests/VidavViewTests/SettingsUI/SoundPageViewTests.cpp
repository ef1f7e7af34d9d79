// The Sound page in a real settings window on the test display, over the real sound player playing into an
// output that records each file it plays: fresh it shows only the master switch; on, the volume and the
// seven rows; a user's file shows its name and plays in the preview; the picker plays a newly picked jingle.
#include "RecordingSoundOutput.h"
#include "SettingsWindowViewFixture.h"
#include "TestSupport.h"
#include "Vidav/Qt/SettingsUI/QmlSoundPage.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/Visibility/SoundManager.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

class SoundPageView : public testing::SettingsWindowView {
protected:
    SoundPageView() {
        SettingsManager::registerDefaults(*settings);
        SoundManager::Services services;
        services.output = output;
        services.settings = settings.get();
        services.soundsFolder = SoundManager::shippedSoundsFolder();
        controller.setSoundManager(std::make_shared<SoundManager>(std::move(services)));
        output->take();
    }
    ~SoundPageView() override {
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setSoundManager(nullptr);
    }

    bool openOnSound() {
        navigation.setRequestedPage(SettingsPage::sound);
        return openAndShown() && QTest::qWaitFor([&] { return model() != nullptr; }, 20000);
    }
    QmlSoundPage* model() const {
        QQuickItem* page = one("soundPage");
        return page ? qobject_cast<QmlSoundPage*>(page->property("model").value<QObject*>()) : nullptr;
    }
    QQuickItem* row(const std::string& soundName) const {
        return one(QString::fromStdString("soundRow-" + soundName));
    }
    QString text(const QString& name, QQuickItem* under = nullptr) const {
        QQuickItem* found = one(name, under);
        return found ? found->property("text").toString() : QString("<none>");
    }
    /// The files played since the last look.
    std::vector<std::string> played() {
        std::vector<std::string> files;
        for (const std::string& call : output->take())
            if (call.starts_with("play "))
                files.push_back(call.substr(5, call.find(" at ") - 5));
            else if (call == "beep")
                files.push_back(call);
        return files;
    }
    /// The rows as drawn top to bottom, each with its switch; empty until every row is placed below the one
    /// before it (rows built afresh after a change are placed on a later frame).
    std::vector<std::string> laidOutRows() const {
        std::vector<std::string> rows;
        double above = -1;
        for (const char* name : {"8bit_start", "8bit_complete", "8bit_round", "8bit_error", "8bit_approval",
                                 "8bit_submit", "8bit_boot"}) {
            QQuickItem* each = row(name);
            if (each == nullptr || each->mapToScene(QPointF(0, 0)).y() <= above)
                return {};
            above = each->mapToScene(QPointF(0, 0)).y();
            rows.push_back(std::string(name) +
                           (one("soundRowSwitch", each)->property("checked").toBool() ? " on" : " off"));
        }
        return rows;
    }
    void clickIn(const std::string& soundName, const QString& part) {
        ASSERT_TRUE(until([&] { return !laidOutRows().empty(); }));
        QQuickItem* item = one(part, row(soundName));
        ASSERT_NE(item, nullptr) << soundName << " " << part.toStdString();
        click(item);
    }
    void grab(const std::string& name) const {
        // A switch's knob slides for a moment after a click: the picture waits for it to rest.
        QTest::qWait(300);
        testing::grabAs(host.window(), name);
    }

    std::shared_ptr<testing::RecordingSoundOutput> output = std::make_shared<testing::RecordingSoundOutput>();
};

TEST_F(SoundPageView, FreshOnlyTheMasterShowsAndSwitchedOnTheVolumeAndTheSevenRows) {
    ASSERT_TRUE(openOnSound());
    ASSERT_NE(one("soundEnabledSwitch"), nullptr);
    EXPECT_EQ(one("soundVolumeLine"), nullptr);
    EXPECT_TRUE(testing::itemsNamed(host.window()->contentItem(), "soundRow-").empty());
    grab("settings-sound-off");

    click(one("soundEnabledSwitch"));
    ASSERT_TRUE(until([&] { return one("soundVolumeLine") != nullptr; }));
    EXPECT_EQ(text("soundVolumeText"), "50%");
    const std::vector<std::string> expected{"8bit_start on", "8bit_complete on", "8bit_round off",
                                            "8bit_error on", "8bit_approval on", "8bit_submit off",
                                            "8bit_boot on"};
    EXPECT_TRUE(until([&] { return laidOutRows() == expected; })) << ::testing::PrintToString(laidOutRows());
    EXPECT_TRUE(one("soundEnabledSwitch")->property("checked").toBool());
    EXPECT_EQ(one("soundJinglePicker")->property("displayText").toString(), "Sunrise");
    EXPECT_EQ(one("soundBootCustomNote"), nullptr);
    EXPECT_TRUE(played().empty()) << "switching sound on plays nothing";
    grab("settings-sound-on");

    // A stored volume off the steps shows as it is, until the slider is moved: a click at a third of its
    // track stores the nearest step.
    settings->setValue("soundVolume", JSONValue(37));
    ASSERT_TRUE(until([&] { return text("soundVolumeText") == "37%"; }));
    QQuickItem* slider = one("soundVolumeSlider");
    const QPoint third = host.window()->mapToGlobal(
        slider->mapToScene(QPointF(slider->width() / 3, slider->height() / 2)).toPoint());
    desktop.run("xdotool mousemove " + std::to_string(third.x()) + " " + std::to_string(third.y()) +
                " click 1");
    ASSERT_TRUE(until([&] { return settings->integer("soundVolume") != 37; }));
    const long long stored = settings->integer("soundVolume").value_or(-1);
    EXPECT_EQ(stored % 5, 0) << stored;
    EXPECT_GT(stored, 15);
    EXPECT_LT(stored, 50);
    ASSERT_TRUE(until([&] { return text("soundVolumeText") == QString::number(stored) + "%"; }));
    EXPECT_TRUE(played().empty()) << "the volume plays nothing";
}

TEST_F(SoundPageView, AUsersFileShowsItsNameAndPlaysAndANewJinglePlaysOnce) {
    settings->setValue("soundEnabled", JSONValue(true));
    const std::filesystem::path mine = testing::testHome() / "Music" / "bell.wav";
    std::filesystem::create_directories(mine.parent_path());
    testing::writeFile(mine, "RIFF bell");
    ASSERT_TRUE(openOnSound());
    ASSERT_NE(row("8bit_complete"), nullptr);
    EXPECT_EQ(text("soundRowCaption", row("8bit_complete")),
              "The session finished and nothing else is running");

    // The dialog hands the file to the model; the row shows its name in orange.
    model()->chooseCustomFile("8bit_complete", QUrl::fromLocalFile(QString::fromStdString(mine.string())));
    ASSERT_TRUE(until([&] { return text("soundRowCaption", row("8bit_complete")) == "Custom: bell.wav"; }));
    EXPECT_EQ(one("soundRowCaption", row("8bit_complete"))->property("color").value<QColor>(),
              model()->orange());
    clickIn("8bit_complete", "soundRowPreview");
    ASSERT_TRUE(until([&] { return !output->calls.empty(); }));
    EXPECT_EQ(played(), std::vector<std::string>{"bell.wav"});

    // Its menu offers Reset while a file is set; Reset removes the key and the description comes back.
    clickIn("8bit_complete", "soundRowMenu");
    ASSERT_TRUE(until([&] { return one("soundRowReset") != nullptr; }));
    EXPECT_EQ(text("soundRowChoose"), "Choose Sound File");
    EXPECT_EQ(text("soundRowReset"), "Reset to Default");
    grab("settings-sound-menu");
    click(one("soundRowReset"));
    ASSERT_TRUE(until([&] { return !settings->storedValue("soundCustomPath_8bit_complete"); }));
    ASSERT_TRUE(until([&] {
        return text("soundRowCaption", row("8bit_complete")) ==
               "The session finished and nothing else is running";
    }));
    clickIn("8bit_complete", "soundRowMenu");
    ASSERT_TRUE(until([&] { return one("soundRowChoose") != nullptr; }));
    EXPECT_EQ(one("soundRowReset"), nullptr) << "no Reset without a file";
    desktop.run("xdotool key Escape");
    ASSERT_TRUE(until([&] { return one("soundRowChoose") == nullptr; }));

    // The start-up row's own file brings the note under the picker.
    model()->chooseCustomFile("8bit_boot", QUrl::fromLocalFile(QString::fromStdString(mine.string())));
    ASSERT_TRUE(until([&] { return one("soundBootCustomNote") != nullptr; }));
    grab("settings-sound-custom");
    model()->resetCustomFile("8bit_boot");
    ASSERT_TRUE(until([&] { return one("soundBootCustomNote") == nullptr; }));
    EXPECT_EQ(settings->storedValue("soundCustomPath_8bit_boot"), std::nullopt);

    // Picking Desk in the picker plays it once; the startup row's preview then plays it too.
    click(one("soundJinglePicker"));
    ASSERT_TRUE(until([&] { return one("soundJingleOption-desk") != nullptr; }));
    grab("settings-sound-jingles");
    click(one("soundJingleOption-desk"));
    ASSERT_TRUE(until([&] { return settings->string("soundBootChoice") == "desk"; }));
    ASSERT_TRUE(until([&] { return !output->calls.empty(); }));
    EXPECT_EQ(played(), std::vector<std::string>{"boot_desk.wav"});
    ASSERT_TRUE(
        until([&] { return one("soundJinglePicker")->property("displayText").toString() == "Desk"; }));
    clickIn("8bit_boot", "soundRowPreview");
    ASSERT_TRUE(until([&] { return !output->calls.empty(); }));
    EXPECT_EQ(played(), std::vector<std::string>{"boot_desk.wav"});

    // A stored choice that names no jingle marks none.
    settings->setValue("soundBootChoice", JSONValue("boot_desk"));
    ASSERT_TRUE(until([&] { return one("soundJinglePicker")->property("currentIndex").toInt() == -1; }));
    EXPECT_EQ(one("soundJinglePicker")->property("displayText").toString(), "");
}

} // namespace
} // namespace vidav
