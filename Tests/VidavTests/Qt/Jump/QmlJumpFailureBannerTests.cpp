// The failed jump's banner as QML reads it, over the real application state: it follows the session its host
// shows, its cross dismisses that session's failure only, and its texts follow the language.
#include "Vidav/Qt/Jump/QmlJumpFailureBanner.h"

#include "../../AppState/AppStateTestSupport.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

class QmlJumpFailureBannerTest : public ::testing::Test, protected testing::AppStateFixture {
protected:
    QmlJumpFailureBannerTest() {
        L10n::shared().setLanguage("en");
        addCard("s1");
        addCard("s2");
    }
    ~QmlJumpFailureBannerTest() override { L10n::shared().setLanguage("system"); }

    void fail(const std::string& id, JumpFailure failure) {
        state->bookkeeping().recordJumpOutcome(JumpOutcome::failed(std::move(failure)), id, false);
        queue.runPending();
    }
};

TEST_F(QmlJumpFailureBannerTest, ItShowsTheFailureOfTheSessionItIsPointedAtAndDismissesThatOneOnly) {
    QmlJumpFailureBanner banner(state->panel(), state->panel(), "", 11);
    int changes = 0;
    QObject::connect(&banner, &QmlJumpFailureBanner::bannerChanged, [&] { ++changes; });
    fail("s1", JumpFailure::paneNotFound("%1"));
    fail("s2", JumpFailure::paneNotFound("%2"));
    EXPECT_FALSE(banner.shown()) << "a plate with no session shows no banner";

    banner.setSessionId("s2");
    ASSERT_TRUE(banner.shown());
    EXPECT_NE(banner.message().indexOf("%2"), -1) << banner.message().toStdString();
    EXPECT_EQ(banner.dismissLabel(), "Dismiss");
    EXPECT_FALSE(banner.hasSettings());
    EXPECT_EQ(banner.settingsLabel(), "");

    // A later failure of the session redraws it with the new sentence.
    const int before = changes;
    fail("s2", JumpFailure::helperNotFound("tmux"));
    EXPECT_GT(changes, before);
    EXPECT_EQ(banner.message().indexOf("%2"), -1);

    banner.dismiss();
    queue.runPending();
    EXPECT_FALSE(banner.shown());
    EXPECT_FALSE(state->jumpFailures().contains("s2"));
    EXPECT_TRUE(state->jumpFailures().contains("s1")) << "the cross dismissed another session's failure";
    EXPECT_TRUE(state->bookkeeping().dismissedJumpFailureSessionIDs().contains("s2"));

    // Pointed back at the first session, it shows that one's again; at the card's size the text goes down.
    banner.setSessionId("s1");
    banner.setFontSize(13);
    EXPECT_TRUE(banner.shown());
    EXPECT_EQ(banner.markFontSize(), 13);
    EXPECT_EQ(banner.textFontSize(), 12);
    banner.dismiss();
    queue.runPending();
    EXPECT_TRUE(state->jumpFailures().empty());
    // Nothing to dismiss: nothing happens.
    banner.dismiss();
    queue.runPending();
}

TEST_F(QmlJumpFailureBannerTest, ALanguageSwitchRedrawsItsTexts) {
    fail("s1", JumpFailure::paneNotFound("%1"));
    QmlJumpFailureBanner banner(state->panel(), state->panel(), "s1", 11);
    const QString english = banner.message();
    int changes = 0;
    QObject::connect(&banner, &QmlJumpFailureBanner::bannerChanged, [&] { ++changes; });
    L10n::shared().setLanguage("de");
    EXPECT_GT(changes, 0);
    EXPECT_EQ(banner.dismissLabel(), "Schließen");
    EXPECT_NE(banner.message(), english);
    EXPECT_NE(banner.message().indexOf("%1"), -1);
}

} // namespace
} // namespace vidav
