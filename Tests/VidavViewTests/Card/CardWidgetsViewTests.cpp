// The card's small widgets in a real window on Xvfb: keys, switches, badges, tags, the typing indicator,
// folder doors and the app-group pieces, each in its states, measured in the live tree, driven by the real
// pointer (xdotool) and kept as PNGs in the screenshots folder.
#include "ViewTestHost.h"

#include "Vidav/Card/TerminalFolderDoor.h"
#include "Vidav/Card/TypingIndicatorBand.h"
#include "Vidav/Card/VirareFolderDoor.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Card/QmlCardWidgetStyle.h"
#include "Vidav/Qt/Card/QmlDragCaptionVoice.h"
#include "Vidav/Qt/Panel/CliIcons.h"

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

constexpr auto cardWidgetsGallery = R"(
import QtQuick
import Vidav
Rectangle {
    id: root
    width: 720; height: 460
    color: "#15171c"
    property bool switchOn: false
    property bool switchReduceMotion: false
    property bool focusOn: false
    property bool focusReduceMotion: false
    property bool captionShown: true
    property string captionText: CardWidgetStyle.appGroupRefusalCaption("claudechat")
    property var folders: ["", "   ", "/a", "/b"]
    property string doorFolder: ""
    property bool cardHovering: false
    property real typingTime: 0
    property bool typingStill: true
    property int keyClicks: 0

    Column {
        x: 16; y: 12
        spacing: 10
        Row {
            spacing: 8
            MachinedKey { objectName: "keyPlain"; label: "deny" }
            MachinedKey { objectName: "keyPrimary"; label: "allow once"; primary: true; lamp: "lit"
                          lampColor: VidavTheme.done; onClicked: root.keyClicks += 1 }
            MachinedKey { objectName: "keyRing"; label: "Later"; lamp: "ring"; lampColor: VidavTheme.alert }
            MachinedKey { objectName: "keyLong"; label: "always allow in this folder from now on" }
        }
        Row {
            spacing: 16
            PanelSwitch { objectName: "panelSwitch"; seatWidth: 60; seatHeight: 30; checked: root.switchOn
                          reduceMotion: root.switchReduceMotion; onToggled: root.switchOn = !root.switchOn }
            FocusSwitch { objectName: "focusSwitch"; on: root.focusOn; reduceMotion: root.focusReduceMotion
                          onToggled: root.focusOn = !root.focusOn }
            Item { width: 20; height: 10; SunburstChip { objectName: "sunburst"; anchors.fill: parent
                                                         tint: VidavTheme.textPrimary } }
            AppGroupMark { objectName: "markClaude"; mark: "claude" }
            AppGroupMark { objectName: "markCodex"; mark: "codex" }
            AppGroupWord { objectName: "appWord"; word: CardWidgetStyle.appGroup("codex").word }
        }
        Row {
            objectName: "badgeRow"
            spacing: 10
            TerminalBadge { objectName: "badgeEmpty"; source: "gemini" }
            TerminalBadge { objectName: "badgeLocal"; terminalName: "kitty"; source: "claude" }
            TerminalBadge { objectName: "badgeRemote"; isRemote: true; terminalName: "devbox"
                            remoteColor: VidavTheme.interactive }
            TerminalBadge { objectName: "badgeRemoteSymbol"; isRemote: true; remoteColor: VidavTheme.interactive }
            SessionTag { objectName: "tag"; text: "opus 4.1"; color: VidavTheme.done; systemImage: "network" }
        }
        Row {
            objectName: "typingRow"
            spacing: 0
            TypingIndicator { objectName: "typingNone" }
            TypingIndicator { objectName: "typing"; label: "Thinking…"; fontSize: 14; time: root.typingTime
                              still: root.typingStill }
            TypingIndicator { objectName: "typingBright"; label: "Bash"; bright: true; fontSize: 14
                              color: VidavTheme.toolAccent("Bash"); time: root.typingTime; still: root.typingStill }
        }
        Row {
            objectName: "doorRow"
            spacing: 12
            TerminalFolderDoor { objectName: "terminalDoor"; cwd: root.doorFolder; cardHovering: root.cardHovering
                                 height: 22 }
            VirareFolderDoor { objectName: "virareBlank"; folders: ["", "  ", "\n"] }
            VirareFolderDoor { objectName: "virareDoor"; folders: root.folders }
            VirareFolderDoor { objectName: "virareWell"; folders: root.folders; style: "well" }
        }
        Loader {
            objectName: "captionLoader"
            width: 260
            active: root.captionShown
            sourceComponent: DragCaption { objectName: "caption"; text: root.captionText }
        }
    }
}
)";

QString cardWidgetsRefusalCaption(const QString& source) {
    return QmlCardWidgetStyle().appGroupRefusalCaption(source);
}

class CardWidgetsView : public ::testing::Test {
protected:
    void SetUp() override {
        previousOpener =
            QmlCardWidgetStyle::setFolderOpener([this](const QUrl& url) { opened.push_back(url); });
        previousVoice = QmlDragCaptionVoice::setPost(
            [this](QQuickItem*, const QString& text) { spoken.push_back(text.toStdString()); });
        host.engine.addImageProvider("cli-icon", new CliIconProvider);
        ASSERT_NE(host.show(cardWidgetsGallery, {}, {720, 460}, QColor("#15171c")), nullptr);
    }
    void TearDown() override {
        host.close();
        QmlCardWidgetStyle::setFolderOpener(std::move(previousOpener));
        QmlDragCaptionVoice::setPost(std::move(previousVoice));
    }

    QQuickItem* item(const char* name) const {
        auto* found = host.root()->findChild<QQuickItem*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QQuickItem* child(QQuickItem* parent, const char* name) const {
        auto* found = parent->findChild<QQuickItem*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QRectF frame(QQuickItem* target) const {
        return target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    }
    QPoint onScreen(QQuickItem* target, QPointF local) const {
        return host.window()->mapToGlobal(target->mapToScene(local).toPoint());
    }
    void pointerTo(QPoint screen) {
        ASSERT_EQ(QProcess::execute("xdotool",
                                    {"mousemove", QString::number(screen.x()), QString::number(screen.y())}),
                  0);
    }
    void pointerToMiddle(QQuickItem* target) {
        pointerTo(onScreen(target, {target->width() / 2, target->height() / 2}));
    }
    void clickAt(QPoint screen) {
        ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(screen.x()),
                                                QString::number(screen.y()), "click", "1"}),
                  0);
    }
    void xdotool(const QStringList& arguments) { ASSERT_EQ(QProcess::execute("xdotool", arguments), 0); }
    /// Keeps the part of `image` under `target` as `<name>.png`.
    void keepCrop(const QImage& image, QQuickItem* target, const std::string& name) {
        const qreal scale = image.devicePixelRatio();
        const QRectF area = frame(target).adjusted(-4, -4, 4, 4);
        const QImage crop = image.copy(QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect());
        crop.save(QString::fromStdString((ViewTestHost::screenshotsFolder() / (name + ".png")).string()));
    }
    QColor themeColor(const char* token) {
        QObject* theme = host.engine.singletonInstance<QObject*>(qmlTypeId("Vidav", 1, 0, "VidavTheme"));
        return theme->property(token).value<QColor>();
    }

    ViewTestHost host;
    std::vector<QUrl> opened;
    std::vector<std::string> spoken;
    QmlCardWidgetStyle::FolderOpener previousOpener;
    QmlDragCaptionVoice::Post previousVoice;
};

TEST_F(CardWidgetsView, KeysMeasureAndInkAsTheStyleSays) {
    auto* plain = item("keyPlain");
    auto* primary = item("keyPrimary");
    auto* longKey = item("keyLong");
    ASSERT_TRUE(plain && primary && longKey);
    for (auto* key : {plain, primary, longKey})
        EXPECT_EQ(key->height(), 22) << key->objectName().toStdString();
    // No lamp: the label stands alone in the 10 pt padding, with no 6 pt gap before it.
    EXPECT_EQ(child(plain, "keyRow")->x(), 10);
    EXPECT_EQ(child(plain, "keyLabel")->mapToItem(plain, QPointF()).x(), 10);
    EXPECT_DOUBLE_EQ(plain->width(), child(plain, "keyLabel")->width() + 20);
    // A lamp takes 6 and 6 more before the label.
    EXPECT_EQ(child(primary, "keyLabel")->mapToItem(primary, QPointF()).x(), 22);
    EXPECT_EQ(child(primary, "keyLabel")->property("text").toString(), "ALLOW ONCE");
    // A long label widens the key on one line.
    auto* longLabel = child(longKey, "keyLabel");
    EXPECT_EQ(longLabel->property("lineCount").toInt(), 1);
    EXPECT_GT(longKey->width(), 250);
    EXPECT_FALSE(longLabel->property("truncated").toBool());

    const QImage rest = host.grab("CardWidgets-rest");
    keepCrop(rest, primary, "CardWidgets-key-lit");
    keepCrop(rest, item("keyRing"), "CardWidgets-key-ring");
    const QColor inkAsk = themeColor("inkAsk");
    EXPECT_EQ(child(primary, "keyLabel")->property("color").value<QColor>(), inkAsk);
    EXPECT_EQ(
        child(primary, "keyWell")->property("border").value<QObject*>()->property("color").value<QColor>(),
        themeColor("wellInsetRing"));

    // Hovered: the primary label keeps its ink while the rim turns to the rest stroke.
    pointerToMiddle(primary);
    ASSERT_TRUE(QTest::qWaitFor([&] { return primary->property("hovering").toBool(); }, 5000));
    auto* rim = child(primary, "keyWell")->property("border").value<QObject*>();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rim->property("color").value<QColor>() == themeColor("restStroke"); }, 5000));
    EXPECT_EQ(child(primary, "keyLabel")->property("color").value<QColor>(), inkAsk);
    keepCrop(host.grab("CardWidgets-key-hovered-window"), primary, "CardWidgets-key-hovered");

    // Pressed: the whole key at 0.7, the hover rim and ink kept.
    xdotool({"mousedown", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return primary->property("pressed").toBool(); }, 5000));
    EXPECT_DOUBLE_EQ(primary->opacity(), 0.7);
    keepCrop(host.grab("CardWidgets-key-pressed-window"), primary, "CardWidgets-key-pressed");
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.root()->property("keyClicks").toInt() == 1; }, 5000));
    EXPECT_DOUBLE_EQ(primary->opacity(), 1);
}

TEST_F(CardWidgetsView, SwitchesMeasureFlipFromTheSeatsMarginAndHonourReduceMotion) {
    auto* seat = item("panelSwitch");
    ASSERT_TRUE(seat);
    auto* track = child(seat, "switchTrack");
    auto* knob = child(seat, "switchKnob");
    EXPECT_EQ(track->size(), QSizeF(36, 16));
    EXPECT_EQ(knob->size(), QSizeF(21, 13));
    EXPECT_EQ(track->position(), QPointF(12, 7)) << "centred in its 60 × 30 seat";
    EXPECT_EQ(knob->x(), 1.5);

    // A click in the seat's corner, outside the drawn track, flips it.
    clickAt(onScreen(seat, {3, 3}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.root()->property("switchOn").toBool(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return knob->x() == 13.5; }, 5000)) << "slides to the right end";
    EXPECT_EQ(track->property("color").value<QColor>(), themeColor("working"));
    keepCrop(host.grab("CardWidgets-switch-on-window"), seat, "CardWidgets-switch-on");

    // With motion the knob starts from where it was; with reduce motion it is at once where it goes.
    host.root()->setProperty("switchOn", false);
    EXPECT_EQ(knob->x(), 13.5) << "animates";
    ASSERT_TRUE(QTest::qWaitFor([&] { return knob->x() == 1.5; }, 5000));
    host.root()->setProperty("switchReduceMotion", true);
    host.root()->setProperty("switchOn", true);
    EXPECT_EQ(knob->x(), 13.5);
    EXPECT_EQ(track->property("color").value<QColor>(), themeColor("working"));

    // The focus switch: a 54 × 24 seat at 0.8 in a 43.2 × 19.2 frame, after the word.
    auto* focus = item("focusSwitch");
    auto* focusSeat = child(focus, "focusSwitchSeat");
    auto* focusFrame = child(focus, "focusSwitchFrame");
    EXPECT_EQ(focusSeat->size(), QSizeF(54, 24));
    EXPECT_DOUBLE_EQ(focusSeat->scale(), 0.8);
    EXPECT_NEAR(focusFrame->width(), 43.2, 1e-9);
    EXPECT_NEAR(focusFrame->height(), 19.2, 1e-9);
    const QRectF drawnTrack = frame(child(focusSeat, "switchTrack"));
    EXPECT_NEAR(drawnTrack.width(), 28.8, 1e-6);
    EXPECT_NEAR(drawnTrack.height(), 12.8, 1e-6);
    EXPECT_NEAR(drawnTrack.center().x(), frame(focusFrame).center().x(), 1e-6);
    EXPECT_EQ(child(focus, "focusSwitchWord")->property("on").toBool(), false);
    host.root()->setProperty("focusReduceMotion", true);
    clickAt(onScreen(focusFrame, {focusFrame->width() / 2, focusFrame->height() / 2}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.root()->property("focusOn").toBool(); }, 5000));
    EXPECT_EQ(child(focusSeat, "switchKnob")->x(), 13.5) << "reduce motion: no slide";
    EXPECT_EQ(child(focus, "focusSwitchWord")->property("on").toBool(), true);
    keepCrop(host.grab("CardWidgets-focus-on-window"), focus, "CardWidgets-focus-on");
}

TEST_F(CardWidgetsView, BadgesTagsAndTheSunburstChip) {
    auto* empty = item("badgeEmpty");
    auto* local = item("badgeLocal");
    auto* remote = item("badgeRemote");
    auto* symbol = item("badgeRemoteSymbol");
    ASSERT_TRUE(empty && local && remote && symbol);
    // Local with no name and no icon: nothing, and no room taken.
    EXPECT_EQ(empty->implicitWidth(), 0);
    EXPECT_EQ(child(local, "badgeName")->property("text").toString(), "kitty");
    EXPECT_FALSE(child(local, "badgeIcon")->isVisible()) << "no application icons here";
    EXPECT_TRUE(child(remote, "badgeRemoteTag")->isVisible());
    EXPECT_EQ(child(child(remote, "badgeRemoteTag"), "tagText")->property("text").toString(), "devbox");
    EXPECT_TRUE(child(symbol, "badgeRemoteSymbol")->isVisible());
    EXPECT_EQ(symbol->findChild<QQuickItem*>("badgeRemoteTag"), nullptr) << "only the form shown is made";
    EXPECT_GT(symbol->implicitWidth(), 12);

    // The sunburst in a 20 × 10 rectangle is 10 × 10 from the left: its ink stays in the left half.
    auto* sunburst = item("sunburst");
    const QImage image = host.grab("CardWidgets-badges");
    keepCrop(image, empty, "CardWidgets-badge-empty");
    keepCrop(image, remote, "CardWidgets-badge-remote");
    keepCrop(image, symbol, "CardWidgets-badge-remote-symbol");
    const QRectF area = frame(sunburst);
    const qreal scale = image.devicePixelRatio();
    int leftInk = 0, rightInk = 0;
    for (int y = int(area.top() * scale); y < int(area.bottom() * scale); ++y)
        for (int x = int(area.left() * scale); x < int(area.right() * scale); ++x)
            if (QColor(image.pixel(x, y)).lightness() > 80)
                (x < (area.left() + 10.5) * scale ? leftInk : rightInk) += 1;
    EXPECT_GT(leftInk, 10);
    EXPECT_EQ(rightInk, 0);
}

/// The summed lightness of `image`'s pixels under `target` whose x, from the target's left, lies in
/// [`from`, `to`).
int cardWidgetsInk(const QImage& image, const QRectF& target, double from, double to) {
    const qreal scale = image.devicePixelRatio();
    int ink = 0;
    for (int y = int(target.top() * scale); y < int(target.bottom() * scale); ++y)
        for (int x = int((target.left() + from) * scale); x < int((target.left() + to) * scale); ++x)
            ink += QColor(image.pixel(x, y)).lightness();
    return ink;
}

TEST_F(CardWidgetsView, TheTypingBandSweepsAndALabellessIndicatorTakesNoRoom) {
    auto* none = item("typingNone");
    auto* typing = item("typing");
    ASSERT_TRUE(none && typing);
    EXPECT_EQ(none->width(), 0);
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(typing->x(), 0) << "the label-less indicator before it takes no room";
    auto* shimmer = child(typing, "typingShimmer");
    const auto bandStart = [](QQuickItem* indicator) {
        return indicator->findChild<QQuickItem*>("typingShimmer")->property("start").toPointF().x();
    };
    EXPECT_EQ(bandStart(typing), -60) << "still: the band rests left of the text";
    EXPECT_FALSE(shimmer->isVisible());
    const QImage still = host.grab("CardWidgets-typing-still");
    host.root()->setProperty("typingStill", false);
    host.root()->setProperty("typingTime", -1.25); // wrapped into the period: half way
    EXPECT_NEAR(bandStart(typing), 10, 1e-6);
    EXPECT_NEAR(shimmer->property("end").toPointF().x(), 70, 1e-6) << "the band is 60 wide";
    EXPECT_NEAR(bandStart(item("typingBright")), 10, 1e-6);
    // On screen the band lights the letters under its middle (10 + 30 from the label's left) and leaves
    // those left of it as they were.
    const QImage swept = host.grab("CardWidgets-typing-swept");
    const QRectF area = frame(typing);
    EXPECT_GT(cardWidgetsInk(swept, area, 30, 50), cardWidgetsInk(still, area, 30, 50) * 11 / 10);
    EXPECT_EQ(cardWidgetsInk(swept, area, 0, 8), cardWidgetsInk(still, area, 0, 8));
    host.root()->setProperty("typingTime", 1.0);
    EXPECT_NEAR(bandStart(typing), TypingIndicatorBand::forBright(false).offset(1.0, false), 1e-6);
    EXPECT_GT(bandStart(typing), -60);
    keepCrop(host.grab("CardWidgets-typing-window"), item("typingRow"), "CardWidgets-typing-band");
}

TEST_F(CardWidgetsView, FolderDoorsShowTheirFoldersInkByPointerAndOpenOnlyExistingFolders) {
    auto* blank = item("virareBlank");
    auto* door = item("virareDoor");
    ASSERT_TRUE(blank && door);
    EXPECT_FALSE(blank->isVisible());
    EXPECT_EQ(blank->implicitWidth(), 0);
    EXPECT_EQ(door->x(), item("terminalDoor")->width() + 12) << "a blank door takes no room";
    const QVariantMap model = door->property("door").toMap();
    EXPECT_EQ(model["destination"].toString(), "/a");
    EXPECT_EQ(model["tooltip"].toString(), "Open /a\n/b");
    EXPECT_EQ(child(door, "virareDoorText")->property("text").toString(), "ACCESS FOLDER");

    const std::filesystem::path site =
        std::filesystem::path(QDir::homePath().toStdString()) / "Projects" / "site";
    std::filesystem::create_directories(site);
    host.root()->setProperty("folders", QStringList{QString::fromStdString(site.string())});
    EXPECT_EQ(door->property("door").toMap()["spokenLabel"].toString(), "Access Folder site");

    // The rail door's ink: tertiary, secondary on a hovered card, primary under the pointer.
    auto* terminalDoor = item("terminalDoor");
    auto* outline = child(terminalDoor, "doorOutline");
    host.root()->setProperty("doorFolder", QString::fromStdString(site.string()));
    EXPECT_EQ(terminalDoor->property("hoverText").toString().toStdString(), "Open " + site.string());
    EXPECT_EQ(outline->property("ink").value<QColor>(), themeColor("textTertiary"));
    host.root()->setProperty("cardHovering", true);
    EXPECT_EQ(outline->property("ink").value<QColor>(), themeColor("textSecondary"));
    host.root()->setProperty("cardHovering", false);
    pointerToMiddle(terminalDoor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminalDoor->property("pointerInSeat").toBool(); }, 5000));
    EXPECT_EQ(outline->property("ink").value<QColor>(), themeColor("textPrimary"));
    keepCrop(host.grab("CardWidgets-doors-window"), item("doorRow"), "CardWidgets-door-hovered");

    // A click on a door of an existing folder asks the desktop to open it; a file or a missing path, nothing.
    clickAt(onScreen(terminalDoor, {terminalDoor->width() / 2, terminalDoor->height() / 2}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QString::fromStdString(site.string())));
    const auto file = site / "run.desktop";
    { std::ofstream(file) << "[Desktop Entry]\n"; }
    for (const auto& path : {file.string(), (site / "missing").string()}) {
        host.root()->setProperty("doorFolder", QString::fromStdString(path));
        clickAt(onScreen(terminalDoor, {terminalDoor->width() / 2, terminalDoor->height() / 2}));
    }
    host.root()->setProperty("folders", QStringList{QString::fromStdString(site.string())});
    clickAt(onScreen(door, {door->width() / 2, door->height() / 2}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() >= 2; }, 5000));
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(site.string())),
                                         QUrl::fromLocalFile(QString::fromStdString(site.string()))}))
        << "the file and the missing path were not opened";
}

TEST_F(CardWidgetsView, OpenFolderDoorsSpeakTheNewLanguageWithoutBeingDrawnAgain) {
    struct LanguageReset {
        ~LanguageReset() { L10n::shared().setLanguage("system"); }
    } reset;
    L10n::shared().setLanguage("en");
    host.root()->setProperty("doorFolder", "/srv/site");
    host.root()->setProperty("folders", QStringList{"/srv/site"});
    const auto doorNames = [&] {
        return host.accessibleNames([](QAccessibleInterface& node) {
            return node.role() == QAccessible::Button && !node.state().invisible &&
                   node.text(QAccessible::Name).contains("site");
        });
    };
    // The rail's door, then the Virare doors of the link row and of the well.
    EXPECT_EQ(doorNames(),
              (std::vector<std::string>{"Open /srv/site", "Access Folder site", "Access Folder site"}));

    L10n::shared().setLanguage("de");
    const std::vector<std::string> german{TerminalFolderDoor::hoverText("/srv/site"),
                                          VirareFolderDoor::spokenLabel("/srv/site"),
                                          VirareFolderDoor::spokenLabel("/srv/site")};
    ASSERT_NE(german.front(), "Open /srv/site") << "the German table has its own words";
    EXPECT_TRUE(QTest::qWaitFor([&] { return doorNames() == german; }, 5000))
        << ::testing::PrintToString(doorNames());
}

TEST_F(CardWidgetsView, AppGroupPiecesAndTheCaptionSpokenOncePerShowing) {
    auto* claude = item("markClaude");
    auto* codex = item("markCodex");
    ASSERT_TRUE(claude && codex);
    EXPECT_EQ(claude->size(), QSizeF(10, 10));
    EXPECT_TRUE(child(claude, "markSunburst")->isVisible());
    EXPECT_TRUE(child(codex, "markCodex")->isVisible());
    EXPECT_EQ(child(item("appWord"), "appGroupWord")->property("text").toString(), "APP");

    auto* caption = item("caption");
    ASSERT_TRUE(caption);
    EXPECT_EQ(child(caption, "captionText")->property("text").toString(),
              "Claude Chat lives in the Claude app. Cards can't move here.");
    EXPECT_EQ(spoken,
              (std::vector<std::string>{"Claude Chat lives in the Claude app. Cards can't move here."}));
    keepCrop(host.grab("CardWidgets-caption-window"), caption, "CardWidgets-caption");

    host.root()->setProperty("captionText", cardWidgetsRefusalCaption("claudechat"));
    host.root()->setProperty("captionText", cardWidgetsRefusalCaption("codex"));
    host.root()->setProperty("captionText", cardWidgetsRefusalCaption("codex"));
    EXPECT_EQ(spoken.size(), 2u) << "a text set again while shown is not spoken again";
    EXPECT_EQ(spoken.back(), "Codex lives in the ChatGPT app. Cards can't move here.");
    // A long caption wraps onto two lines and is cut after them.
    host.root()->setProperty("captionText", QString("Pinned stays on top. ").repeated(12));
    EXPECT_EQ(child(item("caption"), "captionText")->property("lineCount").toInt(), 2);
    EXPECT_TRUE(child(item("caption"), "captionText")->property("truncated").toBool());

    host.root()->setProperty("captionShown", false);
    host.root()->setProperty("captionText", cardWidgetsRefusalCaption("codex"));
    host.root()->setProperty("captionShown", true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return host.root()->findChild<QQuickItem*>("caption") != nullptr; }, 5000));
    EXPECT_EQ(spoken.size(), 4u) << "shown afresh, the caption speaks again";
    EXPECT_EQ(spoken.back(), "Codex lives in the ChatGPT app. Cards can't move here.");
    EXPECT_EQ(QmlCardWidgetStyle().appGroup("~/work").isValid(), false);
    EXPECT_EQ(QmlCardWidgetStyle().appGroupRefusalCaption("virare"),
              "Virare lives in the Claude app. Cards can't move here.");
}

} // namespace
} // namespace vidav::testing
