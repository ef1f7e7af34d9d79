// The built application writes its visibility census beside the sessions file: after the save that follows
// a bridged turn, and again when a signal ends it.
#include "TestSupport.h"
#include "Tests/VidavTests/Shell/AppProcess.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::AppProcess;
using testing::socketPresent;
using testing::waitFor;

constexpr const char* kCensusSession = "4433de9e-3fd4-4ce7-a3e6-034553ca1efe";

class VisibilityCensusEndToEnd : public ::testing::Test {
protected:
    VisibilityCensusEndToEnd() { ::unlink(SocketPath::path().c_str()); }
    ~VisibilityCensusEndToEnd() override { ::unlink(SocketPath::path().c_str()); }

    fs::path censusFile() const { return home.path() / ".vidav" / "visibility.json"; }
    /// The census's cards, or absent while there is no readable file.
    std::optional<JSONValue> censusCards() const {
        if (!fs::exists(censusFile()))
            return std::nullopt;
        auto parsed = parseJSON(testing::readFile(censusFile()));
        if (!parsed || !parsed->is_object() || !parsed->contains("cards"))
            return std::nullopt;
        return (*parsed)["cards"];
    }
    bool censusHoldsTheSession() const {
        const auto cards = censusCards();
        return cards && cards->size() == 1 && (*cards)[0].value("key", "") == kCensusSession;
    }

    testing::TemporaryDirectory home{"vidav-census-app"};
};

TEST_F(VisibilityCensusEndToEnd, TheCensusHoldsTheBridgedCardAfterItsSaveAndAfterASignal) {
    AppProcess app(home.path());
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(waitFor(socketPresent)) << app.output();
    const fs::path turn = testing::sharedFixture("claude-code/bash-turn");
    for (const char* name : {"01-SessionStart.json", "02-UserPromptSubmit.json"})
        testing::bridgePayloadFile(turn / name);

    ASSERT_TRUE(waitFor([this] { return censusHoldsTheSession(); })) << app.output();
    const JSONValue card = (*censusCards())[0];
    EXPECT_EQ(card.value("source", ""), "claude");
    EXPECT_EQ(card.value("bucket", ""), "working");
    EXPECT_EQ(card.value("cwdLeaf", ""), "project");
    EXPECT_NE(card.value("placement", ""), "");
    EXPECT_EQ(card.value("tombstone", true), false);
    const std::string text = testing::readFile(censusFile());
    EXPECT_NE(text.find("\"schema\":1"), std::string::npos) << text;

    // The turn ends and the application is ended at once, well within the save's two seconds: the quit
    // writes the census of the card as it stands then.
    testing::writeFile(censusFile(), "stale");
    testing::bridgePayloadFile(turn / "05-Stop.json");
    app.signal(SIGTERM);
    ASSERT_EQ(app.waitForExit(), 0) << app.output();
    ASSERT_TRUE(censusHoldsTheSession()) << testing::readFile(censusFile());
    EXPECT_EQ((*censusCards())[0].value("bucket", ""), "idle") << testing::readFile(censusFile());
}

} // namespace
} // namespace vidav
