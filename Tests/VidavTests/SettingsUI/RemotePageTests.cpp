#include "Vidav/L10n/L10n.h"
#include "Vidav/Remote/RemoteManager.h"
#include "Vidav/SettingsUI/RemotePage.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/UUID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace vidav::testing {
namespace {

/// The hosts as the row sees them: publishes what a test sets and records every call.
class RemotePageRecorder final : public RemoteHostControl {
public:
    std::vector<RemoteHost> hosts() const override { return listed; }
    ForwardStatus connectionStatus(const std::string&) const override { return status; }
    bool installRunning(const std::string&) const override { return installing; }
    std::optional<std::string> lastMessage(const std::string&) const override { return message; }
    bool addHost(const RemoteHost& host) override {
        calls.push_back("addHost " + host.id);
        return true;
    }
    bool updateHost(const RemoteHost& host) override {
        calls.push_back("updateHost " + host.id + " [" + host.cwdFilter + "]");
        return true;
    }
    void removeHost(const std::string& id) override { calls.push_back("removeHost " + id); }
    void connect(const std::string& id) override { calls.push_back("connect " + id); }
    void disconnect(const std::string& id) override { calls.push_back("disconnect " + id); }
    ObserverID addObserver(std::function<void()>) override { return 1; }
    void removeObserver(ObserverID) override {}

    std::vector<RemoteHost> listed;
    ForwardStatus status;
    bool installing = false;
    std::optional<std::string> message;
    std::vector<std::string> calls;
};

/// A real manager whose forwards only count that they were made: adding must never make one.
class RemotePageTest : public ::testing::Test {
protected:
    struct IdleInstaller final : RemoteInstallService {
        void prepareRemoteSocketPath(const RemoteHost&,
                                     std::function<void(std::expected<std::string, std::string>)>) override {}
        void installAll(const RemoteHost&, const std::string&,
                        std::function<void(RemoteInstallResult)>) override {}
    };

    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    IdleInstaller installer;
    int forwardsMade = 0;
    RemoteManager manager{
        {queue, settings,
         [this]() -> std::unique_ptr<RemoteForward> {
             ++forwardsMade;
             return nullptr;
         },
         installer,
         RemoteHostSockets{
             [](const RemoteHost&) { return std::expected<std::string, std::string>("/run/local.sock"); },
             [](const std::string&) {}},
         std::nullopt}};
    RemoteHostsPage page{manager, [] { return makeUUIDString(); }};
};

RemoteHostForm remoteForm(std::string name, std::string host, std::string user = "") {
    RemoteHostForm form;
    form.name = std::move(name);
    form.host = std::move(host);
    form.user = std::move(user);
    return form;
}

TEST(RemoteHostFormCheck, AddIsOfferedOnlyForAVisibleNameAndHostNeitherOfThemReadableAsAnOption) {
    struct Case {
        const char* name;
        const char* host;
        const char* user;
        bool offered;
    };
    for (const Case& each : std::vector<Case>{{"Box", "box.example", "", true},
                                              {"   ", "box.example", "", false},
                                              {"Box", "  \t ", "", false},
                                              {"", "", "", false},
                                              {"Box", " -oProxyCommand=touch /tmp/x", "", false},
                                              {"Box", "box.example", " -lroot", false},
                                              {"-Box", "box.example", "dev", true}}) {
        const RemoteHostForm form = remoteForm(each.name, each.host, each.user);
        EXPECT_EQ(form.canAdd(), each.offered) << each.name << "|" << each.host << "|" << each.user;
        EXPECT_EQ(form.build("X").has_value(), each.offered);
    }
}

TEST(RemoteHostFormCheck, PortsParseAsSignedDecimalsWithinSixtyFourBitsWithoutARangeCheck) {
    struct Case {
        const char* typed;
        std::optional<std::int64_t> port;
    };
    for (const Case& each : std::vector<Case>{{" 2222 ", 2222},
                                              {"+22", 22},
                                              {"-1", -1},
                                              {"70000", 70000},
                                              {"0", 0},
                                              {"-9223372036854775808", INT64_MIN},
                                              {"9223372036854775807", INT64_MAX},
                                              {"9223372036854775808", std::nullopt},
                                              {"22a", std::nullopt},
                                              {"ssh", std::nullopt},
                                              {"+", std::nullopt},
                                              {"+-2", std::nullopt},
                                              {"2 2", std::nullopt},
                                              {"", std::nullopt},
                                              {"   ", std::nullopt}})
        EXPECT_EQ(RemotePageText::parsePort(each.typed), each.port) << "\"" << each.typed << "\"";
}

TEST_F(RemotePageTest, AddStoresTrimmedValuesUnderAnUpperCaseIDEmptiesTheFormAndNeverConnects) {
    RemoteHostForm form = remoteForm("  My  box \n", " box.example ", " dev ");
    form.port = " 2222 ";
    form.identityFile = " ~/.ssh/id_box ";
    form.authSocket = " ~/.1password/agent.sock ";
    form.cwdFilter = " /home/me/a, /srv/b ";
    form.autoConnect = true;
    ASSERT_TRUE(page.add(form));
    queue.runPending();

    EXPECT_EQ(form.name + form.host + form.user + form.port + form.identityFile + form.authSocket +
                  form.cwdFilter,
              "");
    EXPECT_FALSE(form.autoConnect);
    ASSERT_EQ(manager.hosts().size(), 1u);
    const RemoteHost stored = manager.hosts().front();
    EXPECT_EQ(stored.id.size(), 36u);
    EXPECT_TRUE(std::ranges::none_of(stored.id, [](char c) {
        return std::islower(static_cast<unsigned char>(c));
    })) << stored.id;
    EXPECT_EQ(stored, (RemoteHost{stored.id, "My  box", "box.example", "dev", 2222, "~/.ssh/id_box", true,
                                  "~/.1password/agent.sock", "/home/me/a, /srv/b"}));
    EXPECT_EQ(manager.connectionStatus(stored.id), ForwardStatus::disconnected());
    EXPECT_EQ(forwardsMade, 0) << "adding never connects, whatever the toggle says";
    EXPECT_NE(settings.string("remoteHosts").value_or("").find("box.example"), std::string::npos);
}

TEST_F(RemotePageTest, TheSameHostTwiceGivesTwoHostsInOrderAndARefusedOrBlankFormChangesNothing) {
    RemoteHostForm first = remoteForm("Box", "box.example");
    RemoteHostForm again = remoteForm("Box", "box.example");
    RemoteHostForm other = remoteForm("Other", "other.example");
    ASSERT_TRUE(page.add(first));
    ASSERT_TRUE(page.add(again));
    ASSERT_TRUE(page.add(other));
    const auto hosts = manager.hosts();
    ASSERT_EQ(hosts.size(), 3u);
    EXPECT_EQ(hosts[0].host, hosts[1].host);
    EXPECT_NE(hosts[0].id, hosts[1].id);
    EXPECT_EQ(hosts[2].name, "Other") << "the new host comes last";

    RemoteHostForm blank = remoteForm(" ", "box.example");
    RemoteHostForm option = remoteForm("Evil", "-oProxyCommand=touch /tmp/x");
    EXPECT_FALSE(page.add(blank));
    EXPECT_FALSE(page.add(option));
    EXPECT_EQ(option.host, "-oProxyCommand=touch /tmp/x") << "a refused form keeps what was typed";
    EXPECT_EQ(manager.hosts().size(), 3u);
}

TEST(RemoteHostRowShows, TheTargetWithUserAndPortOrTheHostAlone) {
    RemotePageRecorder hosts;
    EXPECT_EQ(RemoteHostRow(hosts, {"A", "Box", " box ", " dev ", 2222, "", false, "", ""}).target(),
              "dev@box:2222");
    EXPECT_EQ(RemoteHostRow(hosts, {"A", "Box", "box", "  ", std::nullopt, "", false, "", ""}).target(),
              "box");
}

TEST(RemoteHostRowShows, EachStateWithItsFirstButtonTheSpinnerAndOnlyANonEmptyMessage) {
    const L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    struct Case {
        ForwardStatus status;
        const char* line;
        bool offersDisconnect;
    };
    RemotePageRecorder hosts;
    const RemoteHostRow row(hosts, {"A", "Box", "box", "", std::nullopt, "", false, "", ""});
    for (const Case& each : std::vector<Case>{{ForwardStatus::disconnected(), "Disconnected", false},
                                              {ForwardStatus::connecting(), "Connecting…", true},
                                              {ForwardStatus::connected(), "Connected", true},
                                              {ForwardStatus::failed("x"), "x", false}}) {
        hosts.status = each.status;
        EXPECT_EQ(row.statusLine(l10n), each.line);
        EXPECT_EQ(row.offersDisconnect(), each.offersDisconnect) << each.line;
    }
    for (const bool installing : {false, true}) {
        hosts.installing = installing;
        EXPECT_EQ(row.installing(), installing);
    }
    // No message and an empty one both show no line.
    for (const auto& [published, shown] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, ""}, {"", ""}, {"Installed claude", "Installed claude"}}) {
        hosts.message = published;
        EXPECT_EQ(row.message(), shown);
    }
}

TEST(RemoteHostRowShows, AFailureIsSaidOnceInTheUsersLanguage) {
    RemotePageRecorder hosts;
    const RemoteHostRow row(hosts, {"A", "Box", "box", "", std::nullopt, "", false, "", ""});
    hosts.status = ForwardStatus::socketInUse("/tmp/vidav-1000.sock");
    // The manager keeps the failure's English text as the host's last message: the status line says it.
    hosts.message = hosts.status.message;
    const L10n english{[] { return std::vector<std::string>{"en"}; }};
    EXPECT_EQ(row.statusLine(english), hosts.status.message)
        << "the English table words it as the forward does";
    EXPECT_EQ(row.message(), "");
    for (const char* language : {"de", "fr", "es", "ja", "ko", "tr", "zh", "zh-Hant"}) {
        SCOPED_TRACE(language);
        const L10n l10n{[language] { return std::vector<std::string>{language}; }};
        const std::string line = row.statusLine(l10n);
        EXPECT_NE(line, hosts.status.message);
        EXPECT_NE(line.find("/tmp/vidav-1000.sock"), std::string::npos) << line;
        EXPECT_EQ(row.message(), "");
    }
    // ssh's own words too.
    hosts.status = ForwardStatus::failed("ssh: connect to host box port 22: Connection refused");
    hosts.message = hosts.status.message;
    EXPECT_EQ(row.statusLine(english), hosts.status.message);
    EXPECT_EQ(row.message(), "");
    // A later message of the manager (a reconnect notice) is its own.
    hosts.message = "Reconnecting in 5s (attempt 1/10)";
    EXPECT_EQ(row.message(), "Reconnecting in 5s (attempt 1/10)");
}

TEST(RemoteHostRowCalls, ConnectDisconnectReconnectAndRemoveInTheirOrder) {
    RemotePageRecorder hosts;
    RemoteHostRow row(hosts, {"A", "Box", "box", "", std::nullopt, "", false, "", ""});
    row.connect();
    row.disconnect();
    row.reconnect();
    row.remove();
    EXPECT_EQ(hosts.calls, (std::vector<std::string>{"connect A", "disconnect A", "disconnect A", "connect A",
                                                     "removeHost A"}));
}

TEST(RemoteHostRowCalls, TheFolderFilterIsCommittedTrimmedAndOnlyWhenItDiffersFromTheStoredOne) {
    RemotePageRecorder hosts;
    RemoteHostRow row(hosts, {"A", "Box", "box", "", std::nullopt, "", false, "", "/srv/a"});
    row.saveCwdFilter("/srv/a");
    row.saveCwdFilter("  /srv/a \n");
    EXPECT_TRUE(hosts.calls.empty());
    row.saveCwdFilter("  /home/me/x,  /srv/b ");
    row.saveCwdFilter("");
    EXPECT_EQ(hosts.calls,
              (std::vector<std::string>{"updateHost A [/home/me/x,  /srv/b]", "updateHost A []"}));
}

} // namespace
} // namespace vidav::testing
