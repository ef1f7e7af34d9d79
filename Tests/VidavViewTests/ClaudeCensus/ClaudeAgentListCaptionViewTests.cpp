// The agent-list caption in a real window: a card known only from Claude's agent list waits, and the caption
// tells the user to answer in Claude Code; an open question takes its place. On the session card itself the
// caption sits in its row with the answer hint of a card that has no terminal to jump to.
#include "TestSupport.h"
#include "ViewTestHost.h"

#include "Tests/VidavViewTests/Card/CardViewSupport.h"
#include "Vidav/Card/CardPresenter.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "Vidav/Qt/Card/QmlSessionCard.h"
#include "Vidav/Qt/ClaudeCensus/QmlClaudeAgentListCaption.h"
#include "Vidav/Qt/Panel/CliIcons.h"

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
    QmlClaudeAgentListCaption caption(host.app.state->panel(), "claude-list:0001");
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

TEST(ClaudeAgentListCaptionOnCard, AWaitingCensusCardThatCannotJumpSaysWhereToAnswer) {
    L10n::shared().setLanguage("en");
    ViewTestHost host;
    host.engine.addImageProvider("cli-icon", new CliIconProvider);
    std::unique_ptr<ConversationPreviewCenter> center;
    std::unique_ptr<QmlConversationWells> wells;
    makeViewTestWells(host, center, wells);
    const std::string key = "claude-list:4be1";
    host.app.state->updateSessions([&](SessionMap& sessions) {
        SessionSnapshot card(host.app.clock.now() - std::chrono::minutes(4), host.app.clock.clock());
        card.source = "claude";
        card.cwd = "/home/dev/census-demo";
        card.claudeAgentListOnly = true;
        card.claudeAgentListName = "Tidy the release notes";
        card.claudeAgentListIdentity =
            ClaudeAgentList::Identity{"/home/dev/.claude", "S-listed", std::nullopt, 4242, std::nullopt};
        card.status = AgentActivity::needsInput;
        card.claudeAgentListActivity = ClaudeAgentList::Activity::waiting;
        sessions.insert_or_assign(key, card);
    });
    host.app.queue.runPending();
    ASSERT_EQ(host.app.state->panel().claudeAgentListAnswerHintKey(key), "claude_list_answer_hint");

    auto model = std::make_unique<QmlSessionCard>(
        QmlSessionCard::Services{host.app.state->panel(), host.app.state->panel(), host.app.state->panel(),
                                 host.app.state->panel(), host.app.state->panel(), host.app.settings,
                                 L10n::shared(), *center, CreatureCast::shared(), host.app.clock.clock()},
        key);
    const L10nPanelStrings strings;
    const CardText text = [](std::string_view textKey, const std::vector<std::string>& arguments) {
        return L10n::shared().format(textKey, arguments);
    };
    const SessionSnapshot& session = host.app.state->sessions().at(key);
    const CardInputs inputs =
        cardInputsFromState(host.app.state->panel(), host.app.state->panel(), host.app.state->panel(),
                            host.app.state->panel(), key, false);
    EXPECT_FALSE(inputs.canJump);
    model->present(CardPresenter::present(session, inputs, CardSettings::read(host.app.settings),
                                          host.app.clock.now(), strings, text),
                   CardSettings::read(host.app.settings));
    ASSERT_NE(host.show(R"(
import QtQuick
import Vidav
Rectangle {
    color: "#0b0c0f"
    required property ConversationWells wells
    required property QtObject card
    SessionCard { x: 10; y: 10; width: 420; model: card; wells: parent.wells; reduceMotion: true }
})",
                        {{"wells", QVariant::fromValue<QObject*>(wells.get())},
                         {"card", QVariant::fromValue<QObject*>(model.get())}},
                        {440, 200}, QColor("#0b0c0f")),
              nullptr);

    QQuickItem* caption = host.drawnItem("claudeAgentListCaption");
    QQuickItem* hint = host.drawnItem("claudeAgentListAnswerHint");
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(caption->property("text").toString(), "Check Claude Code");
    EXPECT_EQ(hint->property("text").toString(), "Answer in Claude Code");
    EXPECT_TRUE(caption->isVisible());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_GT(hint->mapToScene({0, 0}).y(), caption->mapToScene({0, 0}).y()) << "the hint under the caption";
    const auto names = host.accessibleNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Answer in Claude Code"), names.end());
    EXPECT_FALSE(host.grab("ClaudeAgentListCaption-on-card-answer-hint").isNull());

    // With a terminal to go to, the card jumps instead, and the hint goes.
    host.app.state->updateSessions([&](SessionMap& sessions) {
        sessions.at(key).claudeAgentListTerminal =
            ClaudeAgentList::TerminalWitness{4242, std::nullopt, "/dev/pts/4", {}};
    });
    EXPECT_TRUE(host.waitFor([&] { return !hint->isVisible(); }));
    EXPECT_TRUE(caption->isVisible());
    EXPECT_FALSE(host.grab("ClaudeAgentListCaption-on-card-can-jump").isNull());
    host.close();
    model.reset();
    wells.reset();
    center.reset();
    L10n::shared().setLanguage("system");
}

} // namespace
} // namespace vidav::testing
