// The conversation well in a real window on Xvfb over a real AppState fed Claude Code's own hook payloads:
// the drawer measured in the live tree as the centre's run moves it, its turns, and the thin scroll view
// under real wheel events (xdotool). PNGs of the closed, half-open and open well go to the screenshots
// folder.
#include "ViewTestHost.h"

#include "CardViewSupport.h"

#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Qt/Card/QmlConversationWells.h"
#include "ZovirOrez/Support/JSONValue.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto conversationWellDocument = R"(
import QtQuick
import Vidav
Rectangle {
    id: root
    width: 420; height: 200
    color: "#15171c"
    required property ConversationWells wells
    property string sessionId
    ConversationWell {
        objectName: "well"
        x: 10; y: 10
        width: 400
        wells: root.wells
        sessionId: root.sessionId
    }
}
)";

constexpr auto thinScrollDocument = R"(
import QtQuick
import Vidav
Rectangle {
    id: root
    width: 300; height: 200
    color: "#15171c"
    property int rows: 2
    property real scrollWidth: 280
    ThinScrollView {
        id: scroll
        objectName: "scroll"
        x: 10; y: 10
        width: root.scrollWidth
        height: implicitHeight
        maxHeight: 100
        anchorsBottom: true
        Column {
            objectName: "content"
            width: parent.width
            spacing: 4
            Repeater {
                model: root.rows
                Rectangle { width: parent.width; height: 20; color: index % 2 ? "#334" : "#556" }
            }
        }
    }
}
)";

constexpr auto chatRowsDocument = R"(
import QtQuick
import Vidav
Rectangle {
    id: root
    width: 360; height: 150
    color: "#15171c"
    required property ConversationWells wells
    property string sessionId
    property bool atRest: false
    Column {
        x: 10; y: 10
        width: 300
        spacing: 6
        ChatMessageRow { objectName: "agentRow"; width: parent.width; wells: root.wells
                         text: "::git-push{branch=\"main\"}\nFirst line of the answer\nsecond line\nthird **line**" }
        ChatMessageRow { objectName: "userRow"; width: parent.width; wells: root.wells; isUser: true
                         text: "first line of the question\nsecond line" }
        ConversationDisclosure { objectName: "disclosure"; wells: root.wells; sessionId: root.sessionId
                                 stateInk: VidavTheme.done; isAtRest: root.atRest; reduceMotion: true }
    }
}
)";

/// p(t) = 0.5 of the reveal curve, found by bisection.
Duration wellHalfRevealTime() {
    double low = 0, high = 1;
    for (int i = 0; i < 80; ++i) {
        const double mid = (low + high) / 2;
        (ConversationPreviewCenter::revealFraction(mid) < 0.5 ? low : high) = mid;
    }
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(high));
}

/// A loopback TCP listener that accepts nothing by itself: the test asks how many connections wait.
class WellLoopbackListener {
public:
    WellLoopbackListener() {
        descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(descriptor_, 16) == 0 &&
            ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~WellLoopbackListener() { ::close(descriptor_); }
    std::uint16_t port() const { return port_; }
    /// Takes every connection that waits and counts it.
    int accepted() {
        while (true) {
            const int connection = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection < 0)
                return accepted_;
            ::close(connection);
            ++accepted_;
        }
    }

private:
    int descriptor_ = -1;
    std::uint16_t port_ = 0;
    int accepted_ = 0;
};

class ConversationWellView : public ::testing::Test {
protected:
    const std::string sessionId = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";

    void SetUp() override { makeViewTestWells(host, center, wells); }
    void TearDown() override {
        host.close();
        wells.reset();
        center.reset();
    }

    /// Sends one of the real turn's payloads, changed by `adjust`, through the real state.
    void send(const std::string& name, const std::function<void(JSONValue&)>& adjust = {}) {
        sendBashTurnPayload(host, name, adjust);
    }
    /// The real turn, then a second question answered at length.
    void feedTurns(const std::string& lastAnswer) {
        for (const char* name :
             {"01-SessionStart", "02-UserPromptSubmit", "03-PreToolUse", "04-PostToolUse", "05-Stop"})
            send(name);
        send("02-UserPromptSubmit",
             [](JSONValue& payload) { payload["prompt"] = "now list the files\nand explain"; });
        send("05-Stop", [&](JSONValue& payload) { payload["last_assistant_message"] = lastAnswer; });
    }
    void showWell() {
        ASSERT_NE(host.show(conversationWellDocument,
                            {{"wells", QVariant::fromValue<QObject*>(wells.get())},
                             {"sessionId", QString::fromStdString(sessionId)}},
                            {420, 200}, QColor("#15171c")),
                  nullptr);
    }
    /// Moves the centre's clock and its queue together, then lets the window draw a frame.
    void after(Duration delay) {
        host.app.clock.advance(delay);
        host.app.queue.advance(delay);
        frames();
    }
    void frames() {
        for (int i = 0; i < 3; ++i) {
            host.window()->requestUpdate();
            QTest::qWait(20);
        }
    }
    QQuickItem* item(const char* name) const {
        auto* found = host.root()->findChild<QQuickItem*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    /// The turns' texts on show, in the order the visual tree holds them (a repeater's rows are not its
    /// object children).
    QList<QQuickItem*> turnTexts() const {
        QList<QQuickItem*> visible;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == "turnText" && item->isVisible())
                visible.push_back(item);
            for (auto* child : item->childItems())
                walk(child);
        };
        walk(qobject_cast<QQuickItem*>(host.root()));
        return visible;
    }

    ViewTestHost host;
    std::unique_ptr<ConversationPreviewCenter> center;
    std::unique_ptr<QmlConversationWells> wells;
};

std::string wellLongAnswer(int lines) {
    std::string text = "Here is what changed:\n";
    for (int line = 1; line < lines; ++line)
        text += std::string("- line ") + std::to_string(line) + " of the answer\n";
    return text;
}

TEST_F(ConversationWellView, TheDrawerFollowsTheRunFrameByFrameAndRestsAfterTheSettle) {
    host.app.settings.setValue("conversationWellHeight", 140.0);
    feedTurns(wellLongAnswer(20));
    ASSERT_EQ(host.app.state->cards().at(sessionId).recentMessages.size(), 4u);
    showWell();
    auto* well = item("well");
    auto* body = item("wellBody");
    auto* fill = item("wellFill");
    auto* driver = host.root()->findChild<QObject*>("wellFrames");
    ASSERT_TRUE(well && body && fill && driver);

    // Closed: no height, no fill, no border, nothing built, no frames.
    EXPECT_EQ(well->height(), 0);
    EXPECT_FALSE(fill->isVisible());
    EXPECT_TRUE(turnTexts().isEmpty());
    EXPECT_FALSE(driver->property("running").toBool());
    host.grab("ConversationWell-closed");

    wells->toggle(QString::fromStdString(sessionId));
    EXPECT_TRUE(driver->property("running").toBool());
    after(wellHalfRevealTime());
    EXPECT_NEAR(well->height(), 71.5, 0.01);
    EXPECT_NEAR(body->y(), 3, 1e-9);
    EXPECT_NEAR(body->height(), 68.5, 0.01);
    EXPECT_TRUE(fill->isVisible());
    host.grab("ConversationWell-half-open");

    // The settle empties the run: the drawer rests open and the frame driver stops.
    after(400ms);
    EXPECT_FALSE(driver->property("running").toBool());
    EXPECT_EQ(well->height(), 143);
    EXPECT_EQ(body->height(), 140);
    EXPECT_EQ(item("wellScroll")->height(), 128);

    // Turns: the user's with ">" and as sent, the last answer a tail window of its last 6 lines.
    const auto texts = turnTexts();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0]->property("text").toString(), "say hello using bash");
    EXPECT_EQ(texts[1]->property("text").toString(), "Done: the command ran.");
    EXPECT_EQ(texts[2]->property("text").toString(), "now list the files<br>and explain");
    EXPECT_EQ(texts[2]->property("lineCount").toInt(), 2);
    auto* tail = texts[3]->parentItem();
    ASSERT_EQ(tail->objectName(), "tailWindow");
    QQuickItem* fade = nullptr;
    for (auto* child : tail->childItems())
        if (child->objectName() == "tailFade")
            fade = child;
    ASSERT_NE(fade, nullptr);
    const double pitch = texts[3]->property("height").toDouble() / texts[3]->property("lineCount").toDouble();
    EXPECT_EQ(texts[3]->property("lineCount").toInt(), 20);
    EXPECT_NEAR(tail->height(), 6 * pitch, 1.5);
    // The text's last line ends on the window's bottom; half a line of fade sits over the cut-off top.
    EXPECT_NEAR(texts[3]->y() + texts[3]->height(), tail->height(), 0.5);
    EXPECT_NEAR(fade->height(), pitch / 2, 1);
    host.grab("ConversationWell-open-long-tail");

    // The page scrolled to the newest turn: the tail window's bottom is in view.
    auto* scroll = item("wellScroll");
    auto* flick = scroll->property("flickable").value<QQuickItem*>();
    ASSERT_NE(flick, nullptr);
    const double contentHeight = flick->property("contentHeight").toDouble();
    const double pageTop = flick->property("contentY").toDouble();
    EXPECT_NEAR(pageTop, std::max(contentHeight - 128, 0.0), 0.5);
    // The page's top falls on a line boundary of the turn it cuts: no half line shows at the top.
    bool cutInsideATurn = false;
    for (auto* text : texts) {
        auto* row = text->parentItem()->parentItem();
        const double top = row->y(), lines = text->property("lineCount").toDouble();
        if (text == texts.back() || pageTop <= top || pageTop >= top + row->height() || lines < 1)
            continue;
        cutInsideATurn = true;
        const double pitch = text->height() / lines;
        const double into = std::fmod(pageTop - top, pitch);
        EXPECT_TRUE(into < 0.01 || pitch - into < 0.01) << into << " of a " << pitch << " pt line";
    }
    EXPECT_TRUE(cutInsideATurn);

    // The close button closes it; the drawer runs shut and the well empties after the settle.
    QTest::mouseClick(host.window(), Qt::LeftButton, {},
                      item("wellDismiss")->mapToScene(QPointF(8, 8)).toPoint());
    EXPECT_EQ(center->openSessionId(), std::nullopt);
    after(400ms);
    EXPECT_EQ(well->height(), 0);
    EXPECT_FALSE(fill->isVisible());
    EXPECT_TRUE(turnTexts().isEmpty());
}

TEST_F(ConversationWellView, AReplysImagesAndLinksShowAsTextAndLoadNothing) {
    WellLoopbackListener listener;
    ASSERT_NE(listener.port(), 0);
    const std::string port = std::to_string(listener.port());
    feedTurns(std::string("See <img src=\"http://127.0.0.1:") + port +
              "/x\"> and [the notes](file:///etc/passwd) or " + "![pic](http://127.0.0.1:" + port +
              "/y.png) **done**");
    showWell();
    wells->toggle(QString::fromStdString(sessionId));
    after(400ms);
    frames();
    QCoreApplication::processEvents();
    const auto texts = turnTexts();
    ASSERT_EQ(texts.size(), 4);
    const QString markup = texts[3]->property("text").toString();
    EXPECT_TRUE(markup.contains("&lt;img src=&quot;http://127.0.0.1:" + QString::fromStdString(port)));
    EXPECT_FALSE(markup.contains("<img"));
    EXPECT_FALSE(markup.contains("<a"));
    EXPECT_TRUE(markup.contains("<b>done</b>"));
    // A click on the link's words opens nothing.
    QTest::mouseClick(host.window(), Qt::LeftButton, {}, texts[3]->mapToScene(QPointF(60, 6)).toPoint());
    host.grab("ConversationWell-untrusted-reply");
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.accepted(), 0);
}

TEST_F(ConversationWellView, ChatRowsShowTheLinesTheSettingAllowsAndTheChevronTurnsAndSpeaks) {
    struct Case {
        int storedLines;
        int agentLines;
        bool ellipsis;
    };
    for (const Case& each : {Case{0, 3, false}, Case{1, 1, true}}) {
        host.app.settings.setValue("aiMessageLines", each.storedLines);
        ASSERT_NE(host.show(chatRowsDocument,
                            {{"wells", QVariant::fromValue<QObject*>(wells.get())},
                             {"sessionId", QString::fromStdString(sessionId)}},
                            {360, 150}, QColor("#15171c")),
                  nullptr);
        const auto rowText = [&](const char* row) {
            return item(row)->findChild<QQuickItem*>("chatRowText");
        };
        auto* agent = rowText("agentRow");
        auto* user = rowText("userRow");
        ASSERT_TRUE(agent && user);
        EXPECT_EQ(agent->property("lineCount").toInt(), each.agentLines) << each.storedLines;
        // One line: the first, ending in an ellipsis; none: every line, no ellipsis.
        EXPECT_EQ(agent->property("text").toString().endsWith(QChar(0x2026)), each.ellipsis)
            << each.storedLines;
        EXPECT_TRUE(agent->property("text").toString().startsWith("First line of the answer"));
        EXPECT_EQ(user->property("lineCount").toInt(), 1);
        EXPECT_EQ(user->property("text").toString(), QString("first line of the question") + QChar(0x2026));
        host.grab(std::string("ConversationChatRows-lines-") + std::to_string(each.storedLines));
        host.close();
    }

    ASSERT_NE(host.show(chatRowsDocument,
                        {{"wells", QVariant::fromValue<QObject*>(wells.get())},
                         {"sessionId", QString::fromStdString(sessionId)}},
                        {360, 150}, QColor("#15171c")),
              nullptr);
    auto* disclosure = item("disclosure");
    auto* chevron = disclosure->findChild<QQuickItem*>("chevron");
    ASSERT_TRUE(disclosure && chevron);
    EXPECT_EQ(chevron->parentItem()->rotation(), 0);
    EXPECT_EQ(disclosure->property("label").toString(), "Show conversation");
    EXPECT_TRUE(disclosure->findChild<QQuickItem*>("innerGlow")->isVisible());

    // A real click on the chevron opens the well by hand.
    const QPoint at = host.window()->mapToGlobal(disclosure->mapToScene(QPointF(6, 6)).toPoint());
    ASSERT_EQ(QProcess::execute(
                  "xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}),
              0);
    QTRY_COMPARE_WITH_TIMEOUT(center->openSessionId(), std::optional<std::string>(sessionId), 5000);
    EXPECT_FALSE(center->openedByHover());
    QTRY_COMPARE_WITH_TIMEOUT(chevron->parentItem()->rotation(), 180.0, 5000);
    EXPECT_EQ(disclosure->property("label").toString(), "Hide conversation");
    host.grab("ConversationDisclosure-open");

    host.root()->setProperty("atRest", true);
    EXPECT_FALSE(disclosure->findChild<QQuickItem*>("innerGlow")->isVisible());
    EXPECT_FALSE(disclosure->findChild<QQuickItem*>("outerGlow")->isVisible());
}

class ThinScrollViewTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.show(thinScrollDocument, {}, {300, 200}, QColor("#15171c")), nullptr);
        scroll = host.root()->findChild<QQuickItem*>("scroll");
        ASSERT_NE(scroll, nullptr);
        flick = scroll->property("flickable").value<QQuickItem*>();
        ASSERT_NE(flick, nullptr);
    }
    void TearDown() override { host.close(); }

    void setRows(int rows) {
        host.root()->setProperty("rows", rows);
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i)
            QTest::qWait(10);
    }
    double contentY() const { return flick->property("contentY").toDouble(); }
    double bottomY() const { return flick->property("contentHeight").toDouble() - flick->height(); }
    bool pinned() const { return std::abs(contentY() - bottomY()) <= 0.5; }
    bool scrolledAway() const { return scroll->property("readerScrolledAway").toBool(); }
    /// Real wheel clicks over the scroll view: 4 up, 5 down; waits until the flick has come to rest.
    void wheel(const char* button, int clicks) {
        const QPoint at = host.window()->mapToGlobal(scroll->mapToScene(QPointF(100, 50)).toPoint());
        ASSERT_EQ(QProcess::execute("xdotool",
                                    {"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                                     "--repeat", QString::number(clicks), "--delay", "30", button}),
                  0);
        QTRY_VERIFY_WITH_TIMEOUT(!flick->property("moving").toBool(), 5000);
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(!flick->property("moving").toBool(), 5000);
    }

    ViewTestHost host;
    QQuickItem* scroll = nullptr;
    QQuickItem* flick = nullptr;
};

TEST_F(ThinScrollViewTests, ContentShorterThanTheCapSetsTheHeight) {
    EXPECT_EQ(scroll->height(), 44);
    setRows(3);
    EXPECT_EQ(scroll->height(), 68);
    setRows(10);
    EXPECT_EQ(scroll->height(), 100);
}

TEST_F(ThinScrollViewTests, AppendedRowsKeepTheBottomInViewUntilTheReaderScrollsUp) {
    setRows(10);
    ASSERT_GT(bottomY(), 100);
    EXPECT_TRUE(pinned());
    setRows(12);
    EXPECT_TRUE(pinned());

    wheel("4", 2);
    EXPECT_TRUE(scrolledAway());
    const double readerAt = contentY();
    EXPECT_LT(readerAt, bottomY() - 2);
    setRows(14);
    EXPECT_EQ(contentY(), readerAt);

    // Back down to the bottom: pinned again, and new rows keep it there.
    wheel("5", 12);
    EXPECT_FALSE(scrolledAway());
    setRows(16);
    EXPECT_TRUE(pinned());
    host.grab("ThinScrollView-pinned");
}

TEST_F(ThinScrollViewTests, AResizeIsNotTakenForScrollingAway) {
    setRows(10);
    ASSERT_TRUE(pinned());
    scroll->setProperty("maxHeight", 60);
    settle();
    EXPECT_EQ(scroll->height(), 60);
    EXPECT_FALSE(scrolledAway());
    EXPECT_TRUE(pinned());
    scroll->setProperty("maxHeight", 100);
    settle();
    EXPECT_FALSE(scrolledAway());
    EXPECT_TRUE(pinned());
}

TEST_F(ThinScrollViewTests, AZeroOrNonFiniteWidthNeverReachesTheContent) {
    auto* content = host.root()->findChild<QQuickItem*>("content");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->width(), 280);
    for (double width : {0.0, std::nan(""), double(INFINITY)}) {
        host.root()->setProperty("scrollWidth", width);
        settle();
        EXPECT_EQ(content->width(), 280) << width;
    }
    host.root()->setProperty("scrollWidth", 200.0);
    settle();
    EXPECT_EQ(content->width(), 200);
}

} // namespace
} // namespace vidav::testing
