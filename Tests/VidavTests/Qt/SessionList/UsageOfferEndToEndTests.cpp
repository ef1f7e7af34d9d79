// The usage bridge offer in the built application on a private X desktop: a fresh home signed in to a
// "Max 5×" account with no rate-limit windows anywhere and one assistant message in its transcripts from the
// last five hours. The application's own usage scan counts the message, the account's meter row gets the
// plan and the count, and the panel's list shows the offer, read from the accessibility tree and kept as a
// PNG.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Qt/Panel/PanelDesktop.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using OfferNode = testing::AccessibleNode;

class UsageOfferEndToEnd : public testing::RealAppDesktop {
protected:
    UsageOfferEndToEnd() {
        const fs::path home = testing::testHome();
        testing::writeFile(home / ".claude.json",
                           R"({"oauthAccount":{"emailAddress":"max@example.com","accountUuid":"acct-max",)"
                           R"("organizationRateLimitTier":"default_claude_max_5x"}})");
        const fs::path project = home / ".claude" / "projects" / "-home-dev-offer";
        fs::create_directories(project);
        testing::writeFile(
            project / "0ffe0000-0000-4000-8000-000000000001.jsonl",
            R"({"type":"assistant","timestamp":")" + formatISO8601(std::chrono::system_clock::now() - 20min) +
                R"(","message":{"id":"msg_offer","usage":{"input_tokens":4,"output_tokens":9}}})"
                "\n");
    }
    ~UsageOfferEndToEnd() override {
        std::error_code ignored;
        fs::remove_all(testing::testHome() / ".claude", ignored);
        fs::remove(testing::testHome() / ".claude.json", ignored);
    }

    std::optional<OfferNode> waitFor(const std::function<bool(const OfferNode&)>& keep) {
        std::optional<OfferNode> found;
        testing::waitForLooking(
            [&] {
                found = showingNode(keep);
                if (!found)
                    pointAtBand();
                return found.has_value();
            },
            60s);
        return found;
    }
};

TEST_F(UsageOfferEndToEnd, AMaxAccountUsedInTheLastFiveHoursWithoutWindowsIsOfferedTheBridge) {
    ASSERT_GT(app, 0);
    ASSERT_TRUE(testing::waitForLooking([] { return fs::exists(SocketPath::path()); }, 60s));
    // A session at work, so that the panel opens on its list.
    for (const char* file : {"01-SessionStart.json", "02-UserPromptSubmit.json"}) {
        testing::BridgeChild child(
            {"--source", "claude"},
            testing::bashTurnPayload(file, "0ffe0000-0000-4000-8000-000000000001", "/home/dev/offer"));
        ASSERT_TRUE(testing::waitForLooking([&] { return child.exited(); }, 30s));
    }
    const auto isOffer = [](const OfferNode& node) {
        return node.role == "push button" && node.name == "Turn On\u2026";
    };
    ASSERT_TRUE(waitFor(isOffer)) << "the offer never showed";
    // Kept once the panel has opened: read again until it stands still (the list grows as the panel opens),
    // the offer is drawn on the panel at its place, not over the desktop.
    std::optional<OfferNode> last;
    EXPECT_TRUE(testing::waitForLooking(
        [&] {
            pointAtBand();
            const auto now = showingNode(isOffer);
            const bool still = now && last && now->x == last->x && now->y == last->y;
            last = now;
            return still && !desktopShowsAt(now->x + now->width / 2, now->y + now->height / 2);
        },
        30s));
    shot("usage-offer-real-application");
}

} // namespace
} // namespace vidav
