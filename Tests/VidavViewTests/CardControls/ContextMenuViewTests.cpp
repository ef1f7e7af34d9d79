// The context menu host over a card and a group header in a real window on Xvfb, driven by the real pointer
// and keyboard (xdotool): which presses open the menu and which reach the card, what choosing and closing
// run, and the menus kept as PNGs of the whole screen (the menu is a popup window of its own).
#include "ViewTestHost.h"

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/CardControls/QmlContextMenuSource.h"
#include "Vidav/Qt/Creatures/MascotThumbnails.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

constexpr auto contextMenuGallery = R"(
import QtQuick
import Vidav
Rectangle {
    id: root
    width: 420; height: 200
    color: "#15171c"
    property var cardMenu
    property var headerMenu
    property int cardLeftClicks: 0
    property int headerRightClicks: 0
    Rectangle {
        objectName: "header"
        x: 20; y: 10; width: 300; height: 28
        color: "#22252c"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onPressed: root.headerRightClicks += 1
        }
        Text { x: 12; y: 6; text: "vidav"; color: "white" }
        ContextMenuHost { anchors.fill: parent; source: root.headerMenu }
    }
    Rectangle {
        objectName: "card"
        x: 20; y: 50; width: 300; height: 64
        radius: 10
        color: "#2a2d35"
        MouseArea { anchors.fill: parent; onClicked: root.cardLeftClicks += 1 }
        Text { x: 12; y: 10; text: "vidav · s1"; color: "white" }
        ContextMenuHost { anchors.fill: parent; source: root.cardMenu }
    }
}
)";

class ContextMenuView : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        host.engine.addImageProvider(MascotThumbnailProvider::name, new MascotThumbnailProvider);
        cardModel.sessionId = "s1";
        cardModel.source = "codex";
        cardModel.sourceLabel = "Codex";
        cardModel.projectKey = "/work/app";
        cardModel.canPark = cardModel.canPin = cardModel.canArchive = true;
        SessionCardMenuCallbacks callbacks;
        callbacks.onPark = [this] { calls.push_back("park"); };
        callbacks.onTogglePin = [this] { calls.push_back("pin"); };
        callbacks.onArchive = [this] { calls.push_back("archive"); };
        cardSource.reset(QmlContextMenuSource::forCard([this] { return cardModel; }, callbacks, cast,
                                                       L10n::shared(), [] { return TimePoint{}; }));
        headerModel = {"vidav", GroupHeaderMenuModel::Kind::workspace, false, false, {"s1", "s2"}};
        headerSource.reset(
            QmlContextMenuSource::forGroupHeader([this] { return headerModel; }, L10n::shared(),
                                                 [this](const std::vector<std::string>& ids) {
                                                     calls.push_back("archive " + ids[0] + "," + ids[1]);
                                                 },
                                                 [this] {
                                                     calls.push_back("fold");
                                                     headerModel.isCollapsed = !headerModel.isCollapsed;
                                                 },
                                                 [this] { calls.push_back("pin group"); }));
        ASSERT_NE(host.show(contextMenuGallery,
                            {{"cardMenu", QVariant::fromValue<QObject*>(cardSource.get())},
                             {"headerMenu", QVariant::fromValue<QObject*>(headerSource.get())}},
                            {420, 200}, QColor("#15171c")),
                  nullptr);
    }
    void TearDown() override {
        closeMenus();
        host.close();
        L10n::shared().setLanguage("system");
    }

    QQuickItem* item(const char* name) const { return host.root()->findChild<QQuickItem*>(name); }
    QPoint middleOf(const char* name) const {
        QQuickItem* target = item(name);
        return host.window()->mapToGlobal(
            target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
    }
    static void xdotool(const QStringList& arguments) {
        ASSERT_EQ(QProcess::execute("xdotool", arguments), 0);
    }
    static void clickAt(QPoint at, const QString& button = "1") {
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", button});
    }
    /// The open popup menu once it is shown, else null.
    static QMenu* openMenu() {
        QMenu* menu = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr && menu->isVisible();
            },
            5000);
        return menu;
    }
    static bool menuClosed() {
        return QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
    }
    static void closeMenus() {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    static std::vector<std::string> titles(const QMenu* menu) {
        std::vector<std::string> titles;
        for (const QAction* action : menu->actions())
            titles.push_back(action->isSeparator() ? "—" : action->text().toStdString());
        return titles;
    }
    static QAction* actionNamed(const QMenu* menu, const QString& title) {
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }
    static QPoint middleOfItem(const QMenu* menu, QAction* action) {
        return menu->mapToGlobal(menu->actionGeometry(action).center());
    }
    /// Points at the submenu item `title` of `menu`; its submenu once it shows, else null.
    static QMenu* hoverSubmenu(const QMenu* menu, const QString& title) {
        QAction* action = actionNamed(menu, title);
        if (action == nullptr)
            return nullptr;
        const QPoint at = middleOfItem(menu, action);
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        const bool shown =
            QTest::qWaitFor([&] { return action->menu() != nullptr && action->menu()->isVisible(); }, 5000);
        return shown ? action->menu() : nullptr;
    }
    static void keepScreen(const std::string& name) {
        QTest::qWait(100); // one paint of the popup; the screen grab has no frame signal to wait on
        std::filesystem::create_directories(ViewTestHost::screenshotsFolder());
        const auto file = ViewTestHost::screenshotsFolder() / (name + ".png");
        EXPECT_TRUE(
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file.string())))
            << file;
    }

    ViewTestHost host;
    InMemorySettingsBackend creatureSettings;
    CreatureCast cast{[this]() -> SettingsBackend& { return creatureSettings; }};
    SessionCardMenuModel cardModel;
    GroupHeaderMenuModel headerModel;
    std::unique_ptr<QmlContextMenuSource> cardSource;
    std::unique_ptr<QmlContextMenuSource> headerSource;
    std::vector<std::string> calls;
};

TEST_F(ContextMenuView, RightClickOpensTheCardMenuAtThePointerAndAPlainClickReachesTheCard) {
    clickAt(middleOf("card"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.root()->property("cardLeftClicks").toInt() == 1; }, 5000));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    const QPoint at = middleOf("card");
    clickAt(at, "3");
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Mark as priority", "Pin", "Archive session", "—", "Mascot"}));
    EXPECT_LE((menu->geometry().topLeft() - at).manhattanLength(), 4) << "the menu opens at the pointer";
    keepScreen("ContextMenu-card");

    // The mascot submenu opens under the pointer; its rungs are the session, project and agent ones.
    QMenu* mascot = hoverSubmenu(menu, "Mascot");
    ASSERT_NE(mascot, nullptr);
    EXPECT_EQ(titles(mascot),
              (std::vector<std::string>{"Pin This Session", "This Project", "All Codex Sessions"}));
    QMenu* projectRung = hoverSubmenu(mascot, "This Project");
    ASSERT_NE(projectRung, nullptr);
    keepScreen("ContextMenu-card-mascot");
    // Each creature of the rung shows its still picture, rendered from a real mascot view.
    for (const char* title : {"Accretia", "Vodav"}) {
        const QAction* entry = actionNamed(projectRung, title);
        ASSERT_NE(entry, nullptr);
        const QImage picture = entry->icon().pixmap(18, 18).toImage();
        ASSERT_FALSE(picture.isNull()) << title;
        EXPECT_GT(picture.pixelColor(picture.width() / 2, picture.height() / 2).alpha(), 200) << title;
    }
    EXPECT_TRUE(actionNamed(menu, "Pin")->icon().isNull()) << "only mascot entries carry a picture";

    // Choosing a species writes the project rule, once, and closes the menus.
    clickAt(middleOfItem(projectRung, actionNamed(projectRung, "Accretia")));
    ASSERT_TRUE(menuClosed());
    EXPECT_EQ(cast.rules(), (std::vector<CreatureRule>{
                                {CreatureRuleScope::project, "/work/app", CreatureRuleAssignment::fixed,
                                 std::string("accretia-dopplerii"), std::nullopt, TimePoint{}}}));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(host.root()->property("cardLeftClicks").toInt(), 1);
}

TEST_F(ContextMenuView, CtrlClickOpensTheMenuChoosingRunsOnceAndEscapeRunsNothing) {
    xdotool({"mousemove", QString::number(middleOf("card").x()), QString::number(middleOf("card").y()),
             "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(host.root()->property("cardLeftClicks").toInt(), 0) << "the catcher took the ctrl-click";
    clickAt(middleOfItem(menu, actionNamed(menu, "Pin")));
    ASSERT_TRUE(menuClosed());
    EXPECT_EQ(calls, (std::vector<std::string>{"pin"}));

    clickAt(middleOf("card"), "3");
    ASSERT_NE(openMenu(), nullptr);
    xdotool({"key", "Escape"});
    ASSERT_TRUE(menuClosed());
    QTest::qWait(50); // a late trigger would have landed by now
    EXPECT_EQ(calls, (std::vector<std::string>{"pin"}));
}

TEST_F(ContextMenuView, TheHeaderMenuIsBuiltAfreshAtEachClickAndAHeaderWithoutOneLetsTheClickThrough) {
    clickAt(middleOf("header"), "3");
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Archive group", "—", "Collapse", "Pin"}));
    keepScreen("ContextMenu-header");
    clickAt(middleOfItem(menu, actionNamed(menu, "Collapse")));
    ASSERT_TRUE(menuClosed());
    EXPECT_EQ(calls, (std::vector<std::string>{"fold"}));

    clickAt(middleOf("header"), "3");
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Archive group", "—", "Expand", "Pin"}));
    clickAt(middleOfItem(menu, actionNamed(menu, "Archive group")));
    ASSERT_TRUE(menuClosed());
    EXPECT_EQ(calls, (std::vector<std::string>{"fold", "archive s1,s2"}));
    EXPECT_EQ(host.root()->property("headerRightClicks").toInt(), 0);

    // A bare header with nothing to archive has no menu: the right click reaches the header itself.
    headerModel = {"", GroupHeaderMenuModel::Kind::bare, false, false, {}};
    headerSource->refreshActive();
    clickAt(middleOf("header"), "3");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return host.root()->property("headerRightClicks").toInt() == 1; }, 5000));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
} // namespace vidav::testing
