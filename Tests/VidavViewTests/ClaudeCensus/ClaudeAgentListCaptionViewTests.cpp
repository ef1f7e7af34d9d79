// The agent-list caption in a real window: a card known only from Claude's agent list waits, and the caption
// tells the user to answer in Claude Code; an open question takes its place.
#include "TestSupport.h"
#include "ViewTestHost.h"

#include "Vidav/Qt/ClaudeCensus/QmlClaudeAgentListCaption.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace vidav::testing {
namespace {

struct ClaudeAgentListCaptionView : ::testing::Test {
    ~ClaudeAgentListCaptionView() override { host.close(); } // the window goes before the caption's model
    ViewTestHost host;
};

TEST_F(ClaudeAgentListCaptionView, AWaitingCensusCardSaysCheckClaudeCode) {
    host.app.state->updateSessions([&](SessionMap& sessions) {
        SessionSnapshot card(std::nullopt, host.app.clock.clock());
        card.claudeAgentListOnly = true;
        card.claudeAgentListIdentity =
            ClaudeAgentList::Identity{"/p", "S-listed", std::nullopt, 4242, std::nullopt};
        card.status = AgentActivity::needsInput;
        card.claudeAgentListActivity = ClaudeAgentList::Activity::waiting;
        sessions.insert_or_assign("claude-list:0001", card);
    });
    QmlClaudeAgentListCaption caption(*host.app.state, "claude-list:0001");
    ASSERT_NE(host.show(R"(
import QtQuick
import Vidav
Item {
    required property ClaudeAgentListCaptionModel captionModel
    Column {
        x: 16; y: 14; width: 300
        ClaudeAgentListCaption { model: captionModel; width: parent.width }
        Text { objectName: "below"; text: "next row"; color: "gray" }
    }
})",
                        {{"captionModel", QVariant::fromValue<QObject*>(&caption)}}, {340, 80},
                        QColor("#15171c")),
              nullptr);

    QQuickItem* text = host.drawnItem("claudeAgentListCaption");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->property("text").toString(), "Check Claude Code");
    EXPECT_GT(text->height(), 8);
    const auto names = host.accessibleNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Check Claude Code"), names.end());
    const QImage shown = host.grab("ClaudeAgentListCaption-waiting");
    ASSERT_FALSE(shown.isNull());
    // Ask ink on the card's dark ground: some pixel in the caption's row is far from the background.
    const QRectF area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    const qreal scale = shown.devicePixelRatio();
    bool inked = false;
    for (int y = int(area.top() * scale); y < int(area.bottom() * scale) && !inked; ++y)
        for (int x = int(area.left() * scale); x < int(area.right() * scale) && !inked; ++x)
            inked = qGray(shown.pixel(x, y)) > 120;
    EXPECT_TRUE(inked);

    // A question opened by a hook replaces the hint; the row below moves up into its place.
    const qreal belowWith = host.drawnItem("below")->y();
    host.app.state->updateSessions([](SessionMap& sessions) {
        sessions.at("claude-list:0001").openPrompts.push_back(OpenPrompt{"q1"});
    });
    QQuickItem* below = host.drawnItem("below");
    EXPECT_TRUE(host.waitFor([&] { return !text->isVisible() && below->y() < belowWith; }))
        << below->y() << " was " << belowWith;
    EXPECT_FALSE(host.grab("ClaudeAgentListCaption-question-open").isNull());
    host.close();
}

} // namespace
} // namespace vidav::testing
