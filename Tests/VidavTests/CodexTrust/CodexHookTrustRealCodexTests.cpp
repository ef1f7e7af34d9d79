// The trust grant against the real Codex app-server, through our client, over the hooks.json the installer
// writes: what Codex lists, what it records in config.toml, and what we read back from it.
#include "Vidav/CodexTrust/CodexHookTrustGrant.h"

#include "../Installer/InstallerHome.h"
#include "../Installer/PythonCheck.h"
#include "MainQueuePolling.h"
#include "Vidav/Codex/CodexAppServerClient.h"
#include "Vidav/CodexTrust/CodexHomeWatcher.h"
#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Outcome = CodexHookTrustGrantOutcome;

// Prints each trust record of config.toml as "<key> <trusted_hash>", sorted, as Python's own TOML reader
// sees them.
constexpr std::string_view kTrustRecordsByTomllib = R"(
import sys, tomllib
with open(sys.argv[1], 'rb') as f:
    doc = tomllib.load(f)
assert doc['features']['hooks'] is True, doc
for key, record in sorted(doc['hooks']['state'].items()):
    print(key, record['trusted_hash'])
)";

class CodexHookTrustRealCodexTest : public testing::InstallerHome {
protected:
    void SetUp() override {
        InstallerHome::SetUp();
        std::string failure;
        const auto peer =
            testing::npmPeer("codex-0.177.3", "@openai/codex@0.177.3", "node_modules/.bin/codex", failure);
        if (!peer)
            GTEST_SKIP() << "Codex 0.177.3 is not in the peers' cache and npm could not install it: "
                         << failure;
        executable =
            *peer / "node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex";
    }
    void TearDown() override {
        if (client)
            client->stop();
        InstallerHome::TearDown();
    }

    /// Writes Codex's hooks through the installer into `codexHome` (CODEX_HOME when it is not the default).
    void installInto(const fs::path& codexHome) {
        ::setenv("CODEX_HOME", codexHome.c_str(), 1);
        disableEverything();
        ASSERT_TRUE(ConfigInstaller::setEnabled("codex", true, SettingsStore::defaults()));
    }

    /// Starts the app-server under `codexHome` and completes its handshake.
    void startCodex(const fs::path& codexHome) {
        client = CodexAppServerClient::make(executable.string(), CodexAppServerClient::appServerArguments(),
                                            io.context(), queue,
                                            environmentWith({{"CODEX_HOME", codexHome.string()},
                                                             {"OPENAI_BASE_URL", "http://127.0.0.1:9/v1"}}));
        ASSERT_TRUE(client->start());
        std::optional<CodexTrustRPC::Result> handshake;
        client->initializeHandshake("Vidav", "1.0", 30.0,
                                    [&](CodexTrustRPC::Result result) { handshake = std::move(result); });
        ASSERT_TRUE(runUntil([&] { return handshake.has_value(); }));
        ASSERT_TRUE(*handshake) << handshake->error().message;
    }

    Outcome grant(const CodexHookTrustDetection& detection) {
        std::optional<Outcome> outcome;
        CodexHookTrustGrant::run(client, detection, [&](Outcome result) { outcome = std::move(result); });
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(
            Outcome::failed(CodexHookTrustFailure::of(CodexHookTrustFailure::Kind::noClient)));
    }

    /// Codex's raw "hooks/list" result.
    AnyCodableLike listNow() {
        std::optional<CodexTrustRPC::Result> reply;
        CodexHookTrustGrant::request(client, "hooks/list", CodexHookTrustGrant::listParams(),
                                     [&](CodexTrustRPC::Result result) { reply = std::move(result); });
        EXPECT_TRUE(runUntil([&] { return reply.has_value(); }));
        if (!reply || !*reply)
            return AnyCodableLike::null();
        return **reply;
    }

    /// Runs the main queue until `condition` holds, for at most thirty seconds.
    template <typename Condition> bool runUntil(Condition condition) {
        return testing::runQueueUntil(queue, condition, 30s);
    }

    static std::set<std::string> keysOf(const std::vector<CodexHookPosition>& positions) {
        std::set<std::string> keys;
        for (const CodexHookPosition& position : positions)
            keys.insert(position.key);
        return keys;
    }

    fs::path executable;
    ManualMainQueue queue;
    IoThread io;
    std::shared_ptr<CodexAppServerClient> client;
};

TEST_F(CodexHookTrustRealCodexTest, CodexRecordsTrustInOurHandlersOnlyAndWeReadItBack) {
    const fs::path codexHome = path(".codex");
    makeFolder(".codex");
    installInto(codexHome);
    // One handler of another tool's, before ours in the file.
    JSONValue hooks = *parseJSON(testing::readFile(codexHome / "hooks.json"));
    JSONValue foreign = JSONValue::object();
    foreign["hooks"] =
        JSONValue::array({JSONValue::object({{"type", "command"}, {"command", "echo foreign"}})});
    hooks["hooks"]["PreToolUse"].insert(hooks["hooks"]["PreToolUse"].begin(), foreign);
    testing::writeFile(codexHome / "hooks.json", compactJSON(hooks));
    const std::string foreignKey = (codexHome / "hooks.json").string() + ":pre_tool_use:0:0";

    const auto detection = CodexHookTrustDetector::detect(codexHome.string(), false);
    const std::set<std::string> ourKeys = keysOf(detection.positions);
    ASSERT_EQ(detection.state, CodexHookTrustState::needsTrust(static_cast<int>(ourKeys.size())));
    ASSERT_FALSE(ourKeys.contains(foreignKey));
    ASSERT_NO_FATAL_FAILURE(startCodex(codexHome));

    // Codex lists every handler with what we read, and more.
    const AnyCodableLike before = listNow();
    const auto listed = CodexHookTrustDetector::listedHooks(before);
    ASSERT_EQ(listed.size(), ourKeys.size() + 1);
    const AnyCodableLike& firstEntry =
        before.member("data")->asArray()->front().member("hooks")->asArray()->front();
    EXPECT_GT(firstEntry.asObject()->size(), 10U);
    for (const CodexListedHook& hook : listed) {
        EXPECT_EQ(hook.source, "user") << hook.key;
        EXPECT_EQ(hook.sourcePath, (codexHome / "hooks.json").string()) << hook.key;
        EXPECT_TRUE(hook.currentHash.starts_with("sha256:")) << hook.key;
        EXPECT_EQ(hook.trustStatus, "untrusted") << hook.key;
    }
    const auto refined = CodexHookTrustDetector::refine(detection, listed);
    EXPECT_TRUE(refined.verifiedByCodex);
    EXPECT_EQ(refined.state, detection.state);
    EXPECT_EQ(std::set<std::string>(refined.pendingKeys.begin(), refined.pendingKeys.end()), ourKeys);

    const Outcome granted = grant(detection);
    ASSERT_EQ(granted.kind, Outcome::Kind::granted) << static_cast<int>(granted.failure.kind);
    EXPECT_EQ(std::set<std::string>(granted.keys.begin(), granted.keys.end()), ourKeys);
    for (const CodexListedHook& hook : CodexHookTrustDetector::listedHooks(listNow()))
        EXPECT_EQ(hook.trustStatus, hook.key == foreignKey ? "untrusted" : "trusted") << hook.key;
    EXPECT_EQ(grant(detection), Outcome::alreadyTrusted());

    // What Codex wrote: a table per handler under [hooks.state], which we and tomllib read alike.
    const std::string config = testing::readFile(codexHome / "config.toml");
    EXPECT_NE(config.find("[hooks.state]\n"), std::string::npos) << config;
    const auto records = CodexHookTrustDetector::hookStates(config);
    EXPECT_FALSE(records.featureOff);
    std::string ours;
    for (const auto& [key, entry] : records.states) {
        EXPECT_NE(config.find("[hooks.state.\"" + key + "\"]\ntrusted_hash = \"sha256:"), std::string::npos)
            << key;
        EXPECT_TRUE(entry.trustedHash.value_or("").starts_with("sha256:")) << key;
        ours += key + " " + entry.trustedHash.value_or("") + "\n";
    }
    std::set<std::string> recordedKeys;
    for (const auto& [key, entry] : records.states)
        recordedKeys.insert(key);
    EXPECT_EQ(recordedKeys, ourKeys);
    const auto tomllib = testing::runPython(kTrustRecordsByTomllib, {config});
    EXPECT_EQ(tomllib.status, 0) << tomllib.output;
    EXPECT_EQ(tomllib.output, ours);
    EXPECT_EQ(CodexHookTrustDetector::detect(codexHome.string(), false).state,
              CodexHookTrustState::of(CodexHookTrustState::Kind::trusted));
}

TEST_F(CodexHookTrustRealCodexTest, ThroughALinkedHomeCodexKeysByTheResolvedPathAndBothReadingsAgree) {
    const fs::path real = path("codex-real");
    const fs::path link = path("codex-link");
    makeFolder("codex-real");
    fs::create_directory_symlink(real, link);
    installInto(link);
    const auto detection = CodexHookTrustDetector::detect(link.string(), false);
    ASSERT_FALSE(detection.positions.empty());
    ASSERT_EQ(detection.state.kind, CodexHookTrustState::Kind::needsTrust);
    ASSERT_NO_FATAL_FAILURE(startCodex(link));

    const Outcome granted = grant(detection);
    ASSERT_EQ(granted.kind, Outcome::Kind::granted) << static_cast<int>(granted.failure.kind);
    const std::string resolvedHooks = fs::canonical(real).string() + "/hooks.json:";
    std::set<std::string> expected;
    for (const CodexHookPosition& position : detection.positions)
        expected.insert(resolvedHooks + position.key.substr((link / "hooks.json:").string().size()));
    EXPECT_EQ(std::set<std::string>(granted.keys.begin(), granted.keys.end()), expected);

    const auto records = CodexHookTrustDetector::hookStates(testing::readFile(real / "config.toml"));
    for (const std::string& key : expected)
        EXPECT_TRUE(records.states.contains(key)) << key;
    EXPECT_EQ(CodexHookTrustDetector::detect(link.string(), false).state,
              CodexHookTrustState::of(CodexHookTrustState::Kind::trusted));
    EXPECT_EQ(grant(detection), Outcome::alreadyTrusted());
}

TEST_F(CodexHookTrustRealCodexTest, TheModelGrantsThroughCodexAndCodexsOwnWriteKeepsItTrusted) {
    const fs::path codexHome = path(".codex");
    makeFolder(".codex");
    installInto(codexHome);
    SerialQueue reads("trust-real-read");
    std::atomic<int> readCount = 0;
    std::vector<std::string> announced;
    CodexHookTrustModel::Environment environment;
    environment.mainQueue = &queue;
    environment.readQueue = &reads;
    environment.settings = store.get();
    environment.codexHome = [codexHome] { return codexHome.string(); };
    environment.readDetection = [&readCount](const std::string& home) {
        ++readCount;
        return CodexHookTrustDetector::detect(home, true);
    };
    environment.announce = [&announced](const std::string& sentence) { announced.push_back(sentence); };
    environment.makeWatch = CodexHomeWatcher::factory(InotifyWatcher::create(io.context()).value(), queue);
    CodexHookTrustModel model(std::move(environment));

    model.arm();
    ASSERT_TRUE(runUntil([&] { return model.state().kind == CodexHookTrustState::Kind::needsTrust; }));
    EXPECT_EQ(model.presentation(), CodexTrustPresentation::prompt(false));
    ASSERT_NO_FATAL_FAILURE(startCodex(codexHome));
    model.clientDidConnect(client);
    ASSERT_TRUE(runUntil([&] { return model.detection().verifiedByCodex; }));

    ASSERT_TRUE(model.allow());
    ASSERT_TRUE(runUntil([&] { return model.phase().kind == CodexHookTrustModel::Phase::Kind::granted; }));
    EXPECT_EQ(model.stateLineKey(), "codex_trust_done");
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), "Connected");

    // Codex's own write of config.toml wakes the watch; the re-read from the files stays trusted.
    const int readsBefore = readCount;
    ASSERT_TRUE(runUntil([&] {
        queue.advance(100ms);
        return readCount > readsBefore;
    }));
    reads.waitUntilIdle();
    ASSERT_TRUE(
        runUntil([&] { return model.detection().verifiedByCodex && !model.detection().positions.empty(); }));
    EXPECT_EQ(model.state().kind, CodexHookTrustState::Kind::trusted);
    EXPECT_EQ(model.phase().kind, CodexHookTrustModel::Phase::Kind::granted);
    EXPECT_EQ(model.presentation(), CodexTrustPresentation::of(CodexTrustPresentation::Kind::granted));
    model.disarm();
}

} // namespace
} // namespace vidav
