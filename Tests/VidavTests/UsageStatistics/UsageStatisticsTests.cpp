#include "ChildProcess.h"
#include "MainQueuePolling.h"
#include "TestSupport.h"
#include "Vidav/UsageStatistics/HTTPUsageStatisticsTransport.h"
#include "Vidav/UsageStatistics/UsageStatistics.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// Python's own HTTP server on 127.0.0.1: it answers every POST with the status in the file "status" and
/// appends what it received to "requests", one JSON line each.
constexpr std::string_view serverScript = R"(
import http.server, json, os, sys
folder = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        record = {"path": self.path, "type": self.headers.get("Content-Type"),
                  "cookie": self.headers.get("Cookie"), "body": body}
        with open(os.path.join(folder, "requests"), "a") as requests:
            requests.write(json.dumps(record) + "\n")
        with open(os.path.join(folder, "status")) as status:
            self.send_response(int(status.read().strip()))
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(os.path.join(folder, "port.new"), "w") as port:
    port.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.new"), os.path.join(folder, "port"))
server.serve_forever()
)";

/// The real transport, counting the answers that came back.
class CountingTransport final : public UsageStatisticsTransport {
public:
    explicit CountingTransport(std::shared_ptr<UsageStatisticsTransport> inner) : inner_(std::move(inner)) {}
    CancelHandle post(std::string body, Completion done) override {
        ++posts;
        return inner_->post(std::move(body), [this, done = std::move(done)](std::optional<int> status) {
            done(status);
            ++answers;
        });
    }
    std::atomic<int> posts{0};
    std::atomic<int> answers{0};

private:
    std::shared_ptr<UsageStatisticsTransport> inner_;
};

class UsageStatisticsTest : public ::testing::Test {
protected:
    UsageStatisticsTest() {
        setStatus(200);
        testing::writeFile(folder.path() / "server.py", serverScript);
        server.emplace(std::vector<std::string>{"/usr/bin/python3", (folder.path() / "server.py").string(),
                                                folder.path().string()},
                       testing::nestedRunEnvironment({}), folder.path(), folder.path() / "server.log");
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!fs::exists(folder.path() / "port") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        port = testing::readFile(folder.path() / "port");
        const auto endpoint = UsageStatisticsEndpoint::resolve("http://127.0.0.1:" + port + "/base", true);
        transport = std::make_shared<CountingTransport>(
            std::make_shared<HTTPUsageStatisticsTransport>(io.context(), *endpoint));
    }
    ~UsageStatisticsTest() override {
        statistics.reset();
        io.stop();
    }

    void setStatus(int status) { testing::writeFile(folder.path() / "status", std::to_string(status)); }

    UsageStatistics& make(bool allowsSending = true) {
        UsageStatistics::Setup setup;
        setup.defaults = &defaults;
        setup.mainQueue = &queue;
        setup.transport = transport;
        setup.facts = [] { return UsageStatisticsFacts{"1.3.1", "42", "24.4.0", "en_US"}; };
        setup.buildAllowsSending = allowsSending;
        setup.clock = VidavClock{[this] { return queue.now(); }};
        statistics = std::make_unique<UsageStatistics>(std::move(setup));
        return *statistics;
    }

    std::vector<JSONValue> requests() const {
        std::vector<JSONValue> received;
        std::ifstream file(folder.path() / "requests");
        for (std::string line; std::getline(file, line);)
            received.push_back(JSONValue::parse(line, nullptr, false));
        return received;
    }
    /// Waits for the `count`th answer and runs what it handed to the main queue.
    void awaitAnswers(int count) {
        ASSERT_TRUE(testing::runQueueUntil(
            queue, [&] { return transport->answers.load() >= count; }, 5000ms));
        queue.runPending();
    }
    JSONValue body(std::size_t index) const {
        return JSONValue::parse(requests().at(index)["body"].get<std::string>(), nullptr, false);
    }

    testing::TemporaryDirectory folder{"vidav-usage-server"};
    std::optional<testing::ChildProcess> server;
    std::string port;
    IoThread io;
    ManualMainQueue queue;
    InMemorySettingsBackend defaults;
    std::shared_ptr<CountingTransport> transport;
    std::unique_ptr<UsageStatistics> statistics;
};

TEST_F(UsageStatisticsTest, SwitchedOnTheLaunchRecordGoesOutAMinuteAfterStartOnce) {
    defaults.setValue("shareUsageStatistics", JSONValue(true));
    UsageStatistics& usage = make();
    usage.recordDisclosureRequirement();
    usage.recordOrigin();
    usage.start();
    usage.start();
    queue.advance(59s);
    EXPECT_EQ(transport->posts.load(), 0);
    queue.advance(1s);
    EXPECT_EQ(transport->posts.load(), 1);
    awaitAnswers(1);

    const auto received = requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["path"], "/base/v1/ping");
    EXPECT_EQ(received[0]["type"], "application/json");
    EXPECT_TRUE(received[0]["cookie"].is_null());
    const std::string text = received[0]["body"].get<std::string>();
    const std::string id = *defaults.string("usageStatisticsID");
    EXPECT_EQ(text,
              R"({"build":"42","event":"launch","id":")" + id +
                  R"(","locale":"en_US","new":true,"origin":"new","os":"24.4.0","v":1,"version":"1.3.1"})");
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id, [&] {
        std::string lower = id;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }());
    EXPECT_EQ(defaults.number("usageStatisticsLastPing"),
              std::chrono::duration<double>(queue.now().time_since_epoch()).count());
    EXPECT_EQ(defaults.boolean("usageStatisticsAnnounced"), true);
    EXPECT_EQ(defaults.boolean("usageDisclosureRequired"), false);

    // The second start armed nothing; the next record carries the same id, no longer new.
    queue.advance(5min);
    EXPECT_EQ(transport->posts.load(), 1);
    queue.advance(UsageStatistics::day);
    usage.sendIfDue();
    awaitAnswers(2);
    EXPECT_EQ(body(1)["event"], "daily");
    EXPECT_EQ(body(1)["new"], false);
    EXPECT_EQ(body(1)["id"], id);
}

TEST_F(UsageStatisticsTest, AnUpgraderSendsNothingUntilTheDisclosureWasSeen) {
    defaults.setValue("shareUsageStatistics", JSONValue(true));
    defaults.setValue("onboarding_v11_seen", JSONValue(true));
    UsageStatistics& usage = make();
    usage.recordDisclosureRequirement();
    usage.recordOrigin();
    usage.start();
    queue.advance(2min);
    usage.sendIfDue();
    EXPECT_EQ(transport->posts.load(), 0);
    EXPECT_FALSE(defaults.storedValue("usageStatisticsLastPing"));
    EXPECT_EQ(defaults.boolean("usageDisclosureRequired"), true);

    defaults.setValue("usageDisclosureSeen", JSONValue(true));
    usage.sendIfDue();
    awaitAnswers(1);
    EXPECT_EQ(body(0)["event"], "daily");
    EXPECT_EQ(body(0)["origin"], "existing");
    // Decided once: a later launch does not recompute it.
    defaults.removeValue("onboarding_v11_seen");
    usage.recordDisclosureRequirement();
    EXPECT_EQ(defaults.boolean("usageDisclosureRequired"), true);
}

TEST_F(UsageStatisticsTest, SwitchingOffDuringTheWaitCancelsItAndForgetsTheBookkeeping) {
    defaults.setValue("shareUsageStatistics", JSONValue(true));
    UsageStatistics& usage = make();
    usage.recordOrigin();
    ASSERT_TRUE(usage.send(UsagePing::Event::daily));
    awaitAnswers(1);
    usage.start();
    queue.advance(30s);
    usage.setEnabled(false);
    EXPECT_FALSE(usage.isEnabled());
    EXPECT_FALSE(usage.launchRecordPending());
    queue.advance(1min);
    EXPECT_EQ(transport->posts.load(), 1);
    for (const char* key : {"usageStatisticsID", "usageStatisticsAnnounced", "usageStatisticsLastPing",
                            "usageStatisticsOrigin"})
        EXPECT_FALSE(defaults.storedValue(key)) << key;
    EXPECT_EQ(defaults.boolean("shareUsageStatistics"), false);

    // On again: nothing by itself; the next daily check finds no last record and sends a new id.
    usage.setEnabled(true);
    EXPECT_EQ(transport->posts.load(), 1);
    usage.sendIfDue();
    awaitAnswers(2);
    EXPECT_EQ(body(1)["new"], true);
    EXPECT_NE(body(1)["id"], body(0)["id"]);
}

TEST_F(UsageStatisticsTest, OnlyAnAcceptedRecordOfTheCurrentIdMarksItAnnounced) {
    defaults.setValue("shareUsageStatistics", JSONValue(true));
    UsageStatistics& usage = make();
    setStatus(500);
    ASSERT_TRUE(usage.send(UsagePing::Event::daily));
    awaitAnswers(1);
    EXPECT_FALSE(defaults.storedValue("usageStatisticsAnnounced"));

    // Accepted, but the id changed while the answer was on its way.
    setStatus(200);
    ASSERT_TRUE(usage.send(UsagePing::Event::daily));
    // The answer's hop to the main queue waits there, not run, until the id has changed.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (transport->answers.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(transport->answers.load(), 2);
    defaults.setValue("usageStatisticsID", JSONValue("00000000-0000-4000-8000-000000000000"));
    queue.runPending();
    EXPECT_FALSE(defaults.storedValue("usageStatisticsAnnounced"));
    EXPECT_EQ(body(1)["new"], true);
}

TEST_F(UsageStatisticsTest, NothingLeavesWithoutConsentOrOutsideASendingBuild) {
    // The switch never touched reads off.
    UsageStatistics& off = make();
    EXPECT_FALSE(off.isEnabled());
    off.recordOrigin();
    off.start();
    queue.advance(2min);
    off.sendIfDue();
    EXPECT_FALSE(off.send(UsagePing::Event::daily));
    EXPECT_EQ(transport->posts.load(), 0);
    EXPECT_FALSE(defaults.storedValue("usageStatisticsOrigin"));

    // Under tests: no bookkeeping at all, though the switch still changes.
    defaults.setValue("onboarding_v11_seen", JSONValue(true));
    UsageStatistics& gated = make(false);
    gated.setEnabled(true);
    EXPECT_TRUE(gated.isEnabled());
    gated.recordDisclosureRequirement();
    gated.recordOrigin();
    gated.start();
    queue.advance(2min);
    gated.sendIfDue();
    EXPECT_FALSE(gated.send(UsagePing::Event::launch));
    EXPECT_EQ(transport->posts.load(), 0);
    for (const char* key :
         {"usageDisclosureRequired", "usageStatisticsOrigin", "usageStatisticsLastPing", "usageStatisticsID"})
        EXPECT_FALSE(defaults.storedValue(key)) << key;
}

TEST(UsageStatisticsSchedule, IsDueADayAwayEitherWayAndOriginByEarlierTraces) {
    ManualMainQueue queue;
    InMemorySettingsBackend defaults;
    defaults.setValue("shareUsageStatistics", JSONValue(true));
    UsageStatistics::Setup setup;
    setup.defaults = &defaults;
    setup.mainQueue = &queue;
    setup.transport = std::make_shared<CountingTransport>(nullptr);
    setup.buildAllowsSending = true;
    UsageStatistics usage(std::move(setup));
    const TimePoint now = queue.now();
    EXPECT_TRUE(usage.isDue(now));
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    for (const auto& [offset, due] : std::vector<std::pair<double, bool>>{
             {-86'399, false}, {-86'400, true}, {86'399, false}, {86'400, true}, {0, false}}) {
        defaults.setValue("usageStatisticsLastPing", JSONValue(seconds + offset));
        EXPECT_EQ(usage.isDue(now), due) << offset;
    }

    struct Case {
        const char* trace;
        const char* origin;
    };
    for (const Case& each : std::vector<Case>{{nullptr, "new"},
                                              {"usageStatisticsLastPing", "existing"},
                                              {"usageStatisticsID", "existing"},
                                              {"SULastCheckTime", "existing"}}) {
        for (const char* key :
             {"usageStatisticsLastPing", "usageStatisticsID", "SULastCheckTime", "usageStatisticsOrigin"})
            defaults.removeValue(key);
        if (each.trace)
            defaults.setValue(each.trace, JSONValue("x"));
        usage.recordOrigin();
        EXPECT_EQ(defaults.string("usageStatisticsOrigin"), each.origin)
            << (each.trace ? each.trace : "none");
    }
    defaults.setValue("usageStatisticsOrigin", JSONValue("sideways"));
    EXPECT_FALSE(usage.storedOrigin());
}

TEST(UsageStatisticsFacts, LocaleOperatingSystemAndGate) {
    struct LocaleCase {
        std::optional<std::string> language, region;
        std::string expected;
    };
    for (const LocaleCase& each : std::vector<LocaleCase>{{"en", "US", "en_US"},
                                                          {"es", "419", "es_419"},
                                                          {"DE", std::nullopt, "de"},
                                                          {"fil", "PH", "fil_PH"},
                                                          {"abcd", "US", "und"},
                                                          {"e1", "US", "und"},
                                                          {std::nullopt, "US", "und"},
                                                          {"pt", "br", "pt"},
                                                          {"pt", "BRA", "pt"},
                                                          {"zh", "12", "zh"}})
        EXPECT_EQ(UsageStatisticsFacts::localeFrom(each.language, each.region), each.expected)
            << each.expected;

    struct EnvironmentCase {
        EnvironmentVariables environment;
        std::string expected;
    };
    for (const EnvironmentCase& each : std::vector<EnvironmentCase>{
             {{{"LANG", "C"}}, "und"},
             {{{"LANG", "POSIX"}}, "und"},
             {{}, "und"},
             {{{"LANG", "de_DE.UTF-8"}}, "de_DE"},
             {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_CA"}}, "fr_CA"},
             {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_CA"}, {"LC_ALL", "es_419.UTF-8@euro"}}, "es_419"},
             {{{"LC_ALL", ""}, {"LANG", "ja_JP.eucJP"}}, "ja_JP"},
             {{{"LANG", "C.UTF-8"}}, "und"},
             {{{"LANG", "sr_RS@latin"}}, "sr_RS"}})
        EXPECT_EQ(UsageStatisticsFacts::localeOf(each.environment), each.expected) << each.expected;

    EXPECT_EQ(UsageStatisticsFacts::osFrom({14, 5, 0}), "14.5.0");
    struct ReleaseCase {
        std::string text;
        std::array<long long, 3> expected;
    };
    for (const ReleaseCase& each :
         std::vector<ReleaseCase>{{"NAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n", {24, 4, 0}},
                                  {"VERSION_ID=12\n", {12, 0, 0}},
                                  {"ID=alpine\nVERSION_ID=3.19.1\n", {3, 19, 1}},
                                  {"VERSION_ID='1.2.3.4'\n", {1, 2, 3}},
                                  {"ID=arch\n", {0, 0, 0}},
                                  {"VERSION_ID=rolling\n", {0, 0, 0}},
                                  {"", {0, 0, 0}}})
        EXPECT_EQ(UsageStatisticsFacts::osVersion(each.text), each.expected) << each.text;

    EXPECT_TRUE(UsageStatisticsGate::isRunningUnderTests(processEnvironment()));
    EXPECT_FALSE(UsageStatisticsGate::isRunningUnderTests({{"HOME", "/home/x"}}));
}

TEST(UsageStatisticsEndpoint, HttpsOrATestsOwnLoopbackServer) {
    struct Case {
        std::string base;
        bool loopbackAllowed;
        std::optional<std::string> target;
    };
    for (const Case& each : std::vector<Case>{{"https://stats.example.org", false, "/v1/ping"},
                                              {"https://stats.example.org/api/", false, "/api/v1/ping"},
                                              {"https://stats.example.org/api", false, "/api/v1/ping"},
                                              {"http://stats.example.org", true, std::nullopt},
                                              {"http://127.0.0.1:8080/x", false, std::nullopt},
                                              {"http://127.0.0.1:8080/x", true, "/x/v1/ping"},
                                              {"https://stats.example.org/?key=1", false, std::nullopt},
                                              {"", false, std::nullopt},
                                              {"ftp://stats.example.org", false, std::nullopt}}) {
        const auto endpoint = UsageStatisticsEndpoint::resolve(each.base, each.loopbackAllowed);
        EXPECT_EQ(endpoint ? std::optional(endpoint->target) : std::nullopt, each.target) << each.base;
    }
    EXPECT_EQ(httpStatusOfLine("HTTP/1.0 200 OK\r"), 200);
    EXPECT_EQ(httpStatusOfLine("HTTP/1.1 500 Internal Server Error"), 500);
    EXPECT_FALSE(httpStatusOfLine("SSH-2.0-OpenSSH"));
    EXPECT_FALSE(httpStatusOfLine("HTTP/1.1 2x0 OK"));
}

TEST(UsagePing, RoundTripsAndRequiresEveryKey) {
    const UsagePing ping{1,
                         "id",
                         "1.3",
                         "7",
                         "24.4.0",
                         "und",
                         UsagePing::Event::daily,
                         false,
                         UsageStatisticsOrigin::newInstallation};
    EXPECT_EQ(UsagePing::decoded(ping.encoded()), ping);
    JSONValue partial = JSONValue::parse(ping.encoded());
    partial.erase("origin");
    EXPECT_FALSE(UsagePing::decoded(partial.dump()));
    JSONValue odd = JSONValue::parse(ping.encoded());
    odd["event"] = "weekly";
    EXPECT_FALSE(UsagePing::decoded(odd.dump()));
    EXPECT_FALSE(UsagePing::decoded("not json"));
}

} // namespace
} // namespace vidav
