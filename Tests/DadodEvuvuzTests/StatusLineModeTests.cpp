// The bridge as Claude Code's status-line command: its rules in the process, and the real binary.
#include "BridgeHarness.h"
#include "TestSupport.h"

#include "DadodEvuvuz/StatusLineMode.h"
#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;

std::int64_t secondsFromNow(std::chrono::seconds offset) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               (std::chrono::system_clock::now() + offset).time_since_epoch())
        .count();
}

/// A payload Claude Code would send, with live windows.
std::string statusPayload(std::string_view sessionId = "session-1", std::string_view padding = "") {
    return R"({"session_id":")" + std::string(sessionId) + R"(","padding":")" + std::string(padding) +
           R"(","rate_limits":{"five_hour":{"used_percentage":12.5,"resets_at":)" +
           std::to_string(secondsFromNow(2h)) + R"(},"seven_day":{"used_percentage":40,"resets_at":)" +
           std::to_string(secondsFromNow(72h)) + "}}}";
}

TEST(StatusLineRules, ThenCommandIsTheTrimmedArgumentAfterTheFirstThen) {
    using Arguments = std::vector<std::string>;
    const std::pair<Arguments, std::optional<std::string>> cases[] = {
        {{"--statusline", "--then", "  echo hi \n"}, "echo hi"},
        {{"--then", "a", "--then", "b", "--statusline"}, "a"},
        {{"--statusline", "--then", " \t"}, std::nullopt},
        {{"--statusline", "--then"}, std::nullopt},
        {{"--statusline"}, std::nullopt},
    };
    for (const auto& [arguments, command] : cases)
        EXPECT_EQ(statusLineThenCommand(arguments), command) << arguments.size();
}

TEST(StatusLineRules, HomeFallsBackToTheSystemsWhenUnsetBlankOrRoot) {
    int asked = 0;
    const auto systemHome = [&] {
        ++asked;
        return std::string("/system/home");
    };
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "/system/home"}, {"", "/system/home"},     {"/", "/system/home"},
        {"///", "/system/home"},        {" \n", "/system/home"},  {"relative/home", "/system/home"},
        {" /home/u/ \n", "/home/u"},    {"/home/u//", "/home/u"},
    };
    for (const auto& [home, expected] : cases) {
        EnvironmentVariables environment;
        if (home)
            environment["HOME"] = *home;
        EXPECT_EQ(statusLineHomeDir(environment, systemHome), expected) << home.value_or("<unset>");
    }
    EXPECT_EQ(asked, 6);
}

TEST(StatusLineRules, SessionIdIsTrimmedTextOfAtMost128CodePoints) {
    const std::string ascii128(128, 'a');
    std::string wide128;
    for (int index = 0; index < 128; ++index)
        wide128 += "\u00E9"; // two bytes each: counted as code points, not bytes
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"session_id":")" + ascii128 + R"("})", ascii128},
        {R"({"session_id":")" + ascii128 + R"(b"})", std::nullopt},
        {R"({"session_id":")" + wide128 + R"("})", wide128},
        {R"({"session_id":")" + wide128 + R"(\u00e9"})", std::nullopt},
        {R"({"session_id":"  s-1\n"})", "s-1"},
        {R"({"session_id":"   "})", std::nullopt},
        {R"({"session_id":7})", std::nullopt},
        {R"({"other":"x"})", std::nullopt},
        {R"(["session_id"])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [payload, sessionId] : cases)
        EXPECT_EQ(statusLineSessionId(payload), sessionId) << payload.substr(0, 40);
}

TEST(StatusLineRules, AccountComesFromTheHomeFileFirstUnlessTheFolderWasNamed) {
    const std::string identityH = R"({"oauthAccount":{"emailAddress":"h@x","accountUuid":"acc-H"}})";
    const std::string identityC = R"({"oauthAccount":{"emailAddress":"c@x","accountUuid":"acc-C"}})";
    const std::string loggedOut = R"({"projects":{}})";
    struct Case {
        std::optional<std::string> home;
        std::optional<std::string> folder;
        bool explicitFolder;
        std::optional<std::string> account;
    };
    const Case cases[] = {
        {identityH, identityC, false, "acc-H"},
        {std::nullopt, identityC, false, "acc-C"},
        {loggedOut, identityC, false, std::nullopt}, // a readable home file does not fall back
        {"{broken", identityC, false, std::nullopt},
        {identityH, identityC, true, "acc-C"},
        {identityH, std::nullopt, true, std::nullopt},
        {std::nullopt, std::nullopt, false, std::nullopt},
        {R"({"oauthAccount":{"emailAddress":"","accountUuid":""}})", identityC, false, std::nullopt},
    };
    for (const Case& item : cases) {
        std::map<std::string, std::string> files;
        if (item.home)
            files["/h/.claude.json"] = *item.home;
        if (item.folder)
            files["/h/c\u00E9/.claude.json"] = *item.folder;
        const auto account = statusLineAccountUuid(
            "/h/ce\u0301", "/h", item.explicitFolder,
            [&](const std::string& path) -> std::optional<std::string> {
                const auto found = files.find(path);
                return found == files.end() ? std::nullopt : std::optional(found->second);
            });
        EXPECT_EQ(account, item.account) << item.home.value_or("-") << " " << item.explicitFolder;
    }
}

TEST(StatusLineRules, ConfigFolderIsTheNamedOneElseTheFirstDefaultWithProjects) {
    TemporaryDirectory home("vidav-statusline-home");
    const std::string root = home.path().string();
    const EnvironmentVariables none;
    EXPECT_EQ(statusLineConfigDir(none, root), root + "/.claude");
    EXPECT_FALSE(statusLineHasExplicitConfigDir(none, root));
    std::filesystem::create_directories(home.path() / ".config/claude-code/projects");
    EXPECT_EQ(statusLineConfigDir(none, root), root + "/.config/claude-code");
    writeFile(home.path() / ".config/claude/projects", "a file, not a folder");
    EXPECT_EQ(statusLineConfigDir(none, root), root + "/.config/claude-code");
    std::filesystem::create_directories(home.path() / ".claude/projects");
    EXPECT_EQ(statusLineConfigDir(none, root), root + "/.claude");

    const EnvironmentVariables named = {{"CLAUDE_CONFIG_DIR", " ~/c/ "}};
    EXPECT_EQ(statusLineConfigDir(named, root), root + "/c");
    EXPECT_TRUE(statusLineHasExplicitConfigDir(named, root));
    const EnvironmentVariables blank = {{"CLAUDE_CONFIG_DIR", "  "}};
    EXPECT_EQ(statusLineConfigDir(blank, root), root + "/.claude");
    EXPECT_FALSE(statusLineHasExplicitConfigDir(blank, root));
    const EnvironmentVariables relative = {{"CLAUDE_CONFIG_DIR", "c"}};
    EXPECT_FALSE(statusLineHasExplicitConfigDir(relative, root));
}

class StatusLineBridge : public ::testing::Test {
protected:
    TemporaryDirectory home{"vidav-statusline"};

    std::string configDir() const { return home.path().string() + "/.claude"; }
    std::string cacheFile(const std::string& folder) const {
        return UsageBridgeCache::path(folder, home.path().string());
    }
    std::string cacheFile() const { return cacheFile(configDir()); }

    BridgeLaunch launch(std::vector<std::string> arguments, std::string input) const {
        BridgeLaunch launch;
        launch.arguments = {"--statusline"};
        launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
        launch.input = std::move(input);
        launch.environment["HOME"] = home.path().string();
        launch.unset = {"CLAUDE_CONFIG_DIR", "VIDAV_SKIP", "VIDAV_DEBUG"};
        return launch;
    }

    /// Runs the bridge and checks what every run must do: end by itself with status 0.
    BridgeResult run(const BridgeLaunch& launch) const {
        BridgeResult result = runBridge(launch);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0);
        return result;
    }

    std::optional<UsageBridgeCache::Reading> reading(const std::string& folder) const {
        return UsageBridgeCache::readDetailed(folder, home.path().string(), UsageBridgeCache::readCacheFile);
    }
};

TEST_F(StatusLineBridge, RunsTheUsersCommandOnTheSameBytesThenRecords) {
    const std::string payload = statusPayload("s-1", "tab\\t \u00E9 \U0001F600");
    const BridgeResult result = run(launch({"--then", "cat"}, payload));
    EXPECT_EQ(result.standardOutput, payload);
    EXPECT_EQ(result.standardError, "");
    const auto read = reading(configDir());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->windows.fiveHour->usedPercentage, 13);
    ASSERT_EQ(read->sessions.size(), 1u);
    EXPECT_EQ(read->sessions[0].sessionId, "s-1");
    EXPECT_EQ(fileMode(cacheFile()), 0600u);
}

TEST_F(StatusLineBridge, NeverTalksToTheHookSocketEvenWithHookOptions) {
    const auto socketPath = home.path() / "hook.sock";
    ScriptedSocketServer server(socketPath, ScriptedSocketServer::Script{});
    BridgeLaunch bridge = launch({"--source", "claude"}, statusPayload());
    bridge.environment["VIDAV_SOCKET_PATH"] = socketPath.string();
    EXPECT_EQ(run(bridge).standardOutput, "");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(std::filesystem::exists(cacheFile()));
}

TEST_F(StatusLineBridge, WithoutACommandNothingRunsAndTheReadingIsStillRecorded) {
    const std::vector<std::string> cases[] = {{}, {"--then"}, {"--then", " \t\n"}};
    for (const auto& arguments : cases) {
        std::filesystem::remove(cacheFile());
        const BridgeResult result = run(launch(arguments, statusPayload()));
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "");
        EXPECT_TRUE(std::filesystem::exists(cacheFile())) << arguments.size();
    }
}

TEST_F(StatusLineBridge, SkipRunsTheCommandAndRecordsNothing) {
    BridgeLaunch skipped = launch({"--then", "echo shown"}, statusPayload());
    skipped.environment["VIDAV_SKIP"] = "";
    skipped.unset = {"CLAUDE_CONFIG_DIR", "VIDAV_DEBUG"};
    EXPECT_EQ(run(skipped).standardOutput, "shown\n");
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".vidav"));
}

TEST_F(StatusLineBridge, EmptyInputRunsTheCommandOnAClosedInputAndRecordsNothing) {
    BridgeLaunch empty = launch({"--then", "wc -c"}, "");
    empty.environment["VIDAV_DEBUG"] = "1";
    empty.unset = {"CLAUDE_CONFIG_DIR", "VIDAV_SKIP"};
    EXPECT_EQ(trimmed(run(empty).standardOutput), "0");
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".vidav/usage"));
    const std::string log = readFile(home.path() / ".vidav/vidav-bridge.log");
    EXPECT_NE(log.find("stdin read: 0 bytes"), std::string::npos);
    EXPECT_EQ(log.find("statusline"), std::string::npos) << log;
}

TEST_F(StatusLineBridge, InputThatNeverEndsGivesUpAfterFiveSecondsWithoutRunningTheCommand) {
    BridgeLaunch open = launch({"--then", "echo ran"}, statusPayload());
    open.keepInputOpen = true;
    const BridgeResult result = run(open);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_GE(result.elapsed, 4500ms);
    EXPECT_LT(result.elapsed, 12s);
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));
}

TEST_F(StatusLineBridge, ACommandThatNeverReadsALargePayloadCannotBlockTheBridge) {
    const std::string payload = statusPayload("s-big", std::string(1024 * 1024, 'x'));
    const BridgeResult result = run(launch({"--then", "echo done"}, payload));
    EXPECT_EQ(result.standardOutput, "done\n");
    EXPECT_TRUE(std::filesystem::exists(cacheFile()));
}

TEST_F(StatusLineBridge, TheCommandsFailureIsNotTheBridgesAndOnlyItsErrorsReachStandardError) {
    const std::pair<std::string, std::string> cases[] = {
        {"echo out; echo err >&2; exit 3", "err\n"},
        {"echo out; kill -KILL $$", ""},
        {"echo out; /no/such/program", "/no/such/program"},
    };
    for (const auto& [command, error] : cases) {
        std::filesystem::remove(cacheFile());
        const BridgeResult result = run(launch({"--then", command}, statusPayload()));
        EXPECT_EQ(result.standardOutput, "out\n") << command;
        if (error.empty())
            EXPECT_EQ(result.standardError, "") << command;
        else
            EXPECT_NE(result.standardError.find(error), std::string::npos) << result.standardError;
        EXPECT_TRUE(std::filesystem::exists(cacheFile())) << command;
    }
}

TEST_F(StatusLineBridge, TheCommandStartsWithDefaultSignalsWhateverTheBridgeInherited) {
    BridgeLaunch blocked = launch({"--then", "grep -E '^Sig(Blk|Ign)' /proc/self/status"}, statusPayload());
    blocked.alarmBlocked = true;
    const BridgeResult result = run(blocked);
    // SIGPIPE is signal 13 and SIGALRM 14: neither ignored nor blocked in the command.
    unsigned long long blockedMask = ~0ull;
    unsigned long long ignoredMask = ~0ull;
    std::sscanf(result.standardOutput.c_str(), "SigBlk: %llx SigIgn: %llx", &blockedMask, &ignoredMask);
    EXPECT_EQ(blockedMask, 0u) << result.standardOutput;
    EXPECT_EQ(ignoredMask & ((1ull << 12) | (1ull << 13)), 0u) << result.standardOutput;
}

TEST_F(StatusLineBridge, ANamedConfigFolderTakesItsAccountFromItsOwnIdentityFileOnly) {
    std::filesystem::create_directories(home.path() / "c");
    writeFile(home.path() / ".claude.json",
              R"({"oauthAccount":{"emailAddress":"h@x","accountUuid":"acc-H"}})");
    BridgeLaunch named = launch({}, statusPayload());
    named.environment["CLAUDE_CONFIG_DIR"] = "~/c";
    named.unset = {"VIDAV_SKIP", "VIDAV_DEBUG"};
    const std::string folder = home.path().string() + "/c";

    run(named);
    auto read = reading(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->accountUuid, std::nullopt);

    writeFile(home.path() / "c/.claude.json",
              R"({"oauthAccount":{"emailAddress":"c@x","accountUuid":"acc-C"}})");
    run(named);
    read = reading(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->accountUuid, "acc-C");
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));

    // Unnamed, the home's identity file comes first.
    run(launch({}, statusPayload()));
    EXPECT_EQ(reading(configDir())->accountUuid, "acc-H");
}

TEST_F(StatusLineBridge, ASessionIdOfMoreThan128CharactersIsLeftOut) {
    run(launch({}, statusPayload(std::string(129, 'b'))));
    run(launch({}, statusPayload(std::string(128, 'a'))));
    const auto read = reading(configDir());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->sessions.size(), 1u);
    EXPECT_EQ(read->sessions[0].sessionId, std::string(128, 'a'));
}

TEST_F(StatusLineBridge, ConcurrentBridgesLeaveAWholeFileWithEverySessionAndNoTemporaries) {
    constexpr int bridges = 8;
    constexpr int rounds = 6;
    const std::string file = cacheFile();
    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    std::atomic<int> broken = 0;
    std::thread reader([&] {
        while (!stop.load()) {
            if (const auto bytes = UsageBridgeCache::readCacheFile(file)) {
                ++reads;
                const auto parsed = parseJSON(*bytes);
                if (!parsed || !parsed->is_object())
                    ++broken;
            }
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> writers;
    for (int bridge = 0; bridge < bridges; ++bridge)
        writers.emplace_back([&, bridge] {
            for (int round = 0; round < rounds; ++round)
                run(launch({}, statusPayload("s-" + std::to_string(bridge))));
        });
    for (std::thread& writer : writers)
        writer.join();
    stop = true;
    reader.join();
    EXPECT_EQ(broken.load(), 0) << "of " << reads.load() << " reads";

    // node's JSON.parse, an independent reader, takes the final file.
    const std::string command =
        "node -e 'const s=JSON.parse(require(\"fs\").readFileSync(process.argv[1],\"utf8\"));"
        "process.stdout.write(String(Object.keys(s.sessions).length))' " +
        file;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char output[32] = {};
    const std::size_t got = std::fread(output, 1, sizeof output - 1, pipe);
    EXPECT_EQ(pclose(pipe), 0);
    const int sessions = std::atoi(std::string(output, got).c_str());
    // Two bridges reading the same file before either replaced it would each write it without the other's
    // session.
    EXPECT_EQ(sessions, bridges);
    auto names = UsageBridgeCache::listCacheDirectory(UsageBridgeCache::directory(home.path().string()));
    std::ranges::sort(names);
    const std::string cacheName = UsageBridgeCache::key(configDir()) + ".json";
    EXPECT_EQ(names,
              (std::vector<std::string>{cacheName, cacheName + std::string(UsageBridgeCache::lockSuffix)}));
}

} // namespace
} // namespace vidav::testing
