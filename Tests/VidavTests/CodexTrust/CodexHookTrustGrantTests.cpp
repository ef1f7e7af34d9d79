// The trust grant against a scripted app-server: what it sends, in which order, and how each answer ends it.
#include "Vidav/CodexTrust/CodexHookTrustGrant.h"

#include "../Installer/InstallerHome.h"
#include "CodexHookListEntries.h"
#include "ScriptedTrustRPC.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using Failure = CodexHookTrustFailure::Kind;
using Outcome = CodexHookTrustGrantOutcome;
using ErrorKind = CodexAppServerError::Kind;

using testing::ScriptedTrustRPC;

CodexTrustRPC::Result grantError(ErrorKind kind) {
    return std::unexpected(CodexAppServerError::of(kind));
}

class CodexHookTrustGrantTest : public testing::InstallerHome {
protected:
    void SetUp() override {
        InstallerHome::SetUp();
        disableEverything();
        makeFolder(".codex");
        ASSERT_TRUE(ConfigInstaller::setEnabled("codex", true, SettingsStore::defaults()));
        detection = CodexHookTrustDetector::detect(path(".codex").string(), false);
        ASSERT_GE(detection.positions.size(), 2U);
    }

    /// One listed entry of ours at position `index`.
    AnyCodableLike ours(std::size_t index, const std::string& status, bool enabled = true,
                        const std::optional<std::string>& hash = std::nullopt) const {
        const CodexHookPosition& position = detection.positions.at(index);
        const std::string eventName = testing::listedEventName(position.event);
        return testing::hookListEntry(position.key, eventName, CodexHookTrustDetector::ourHookCommand(),
                                      detection.hooksJSONPath, status, enabled,
                                      hash.value_or("sha256:" + std::to_string(index)));
    }
    AnyCodableLike foreign(const std::string& status) const {
        return testing::hookListEntry(detection.hooksJSONPath + ":stop:3:0", "stop", "echo foreign",
                                      detection.hooksJSONPath, status, true, "sha256:f");
    }
    static CodexTrustRPC::Result listed(std::vector<AnyCodableLike> hooks) {
        return testing::hookListReply(std::move(hooks));
    }
    static CodexTrustRPC::Result written() {
        return AnyCodableLike::object({{"status", AnyCodableLike::string("ok")}});
    }

    /// Runs the grant to its end against `rpc`.
    Outcome grant(const std::shared_ptr<ScriptedTrustRPC>& rpc) {
        std::optional<Outcome> outcome;
        CodexHookTrustGrant::run(rpc, detection, [&](Outcome result) {
            EXPECT_FALSE(outcome.has_value()) << "the completion runs once";
            outcome = std::move(result);
        });
        rpc->drain();
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(Outcome::failed(Failure::noClient));
    }

    std::string key(std::size_t index) const { return detection.positions.at(index).key; }

    CodexHookTrustDetection detection;
};

TEST_F(CodexHookTrustGrantTest, EachAnswerEndsTheGrantAsItShould) {
    const std::vector<std::string> listOnly{"hooks/list"};
    const std::vector<std::string> listAndWrite{"hooks/list", "config/batchWrite"};
    const std::vector<std::string> allThree{"hooks/list", "config/batchWrite", "hooks/list"};
    struct GrantCase {
        const char* name;
        std::vector<CodexTrustRPC::Result> answers;
        Outcome outcome;
        std::vector<std::string> methods;
        std::vector<std::string> writtenKeys; // the members of the written "value"
    };
    const std::vector<GrantCase> cases = {
        {"the list refused",
         {std::unexpected(CodexAppServerError::requestFailed(-32600, "no hooks here"))},
         Outcome::failed(CodexHookTrustFailure::refused("hooks/list", -32600, "no hooks here")),
         listOnly,
         {}},
        {"the list timed out",
         {grantError(ErrorKind::requestTimedOut)},
         Outcome::failed(Failure::listFailed),
         listOnly,
         {}},
        {"the connection gone",
         {grantError(ErrorKind::notConnected)},
         Outcome::failed(Failure::listFailed),
         listOnly,
         {}},
        {"none of ours listed",
         {listed({foreign("untrusted")})},
         Outcome::failed(Failure::noneOfOurs),
         listOnly,
         {}},
        {"all of ours trusted",
         {listed({ours(0, "trusted"), ours(1, "trusted"), foreign("untrusted")})},
         Outcome::alreadyTrusted(),
         listOnly,
         {}},
        {"only the untrusted one is written",
         {listed({ours(0, "untrusted"), ours(1, "trusted"), foreign("untrusted")}), written(),
          listed({ours(0, "trusted"), ours(1, "trusted"), foreign("untrusted")})},
         Outcome::granted({key(0)}),
         allThree,
         {key(0)}},
        {"untrusted and modified are written alike",
         {listed({ours(0, "modified"), ours(1, "untrusted")}), written(),
          listed({ours(0, "trusted"), ours(1, "trusted")})},
         Outcome::granted({key(0), key(1)}),
         allThree,
         {key(0), key(1)}},
        {"a switched-off untrusted handler is neither written nor a failure",
         {listed({ours(0, "untrusted", false), ours(1, "trusted")})},
         Outcome::alreadyTrusted(),
         listOnly,
         {}},
        {"an untrusted handler without a hash alone",
         {listed({ours(0, "untrusted", true, std::string()), ours(1, "trusted")})},
         Outcome::failed(Failure::noneOfOurs),
         listOnly,
         {}},
        {"a status word other than untrusted or modified",
         {listed({ours(0, "pending")})},
         Outcome::failed(Failure::noneOfOurs),
         listOnly,
         {}},
        {"the write refused",
         {listed({ours(0, "untrusted")}),
          std::unexpected(CodexAppServerError::requestFailed(-32001, "locked"))},
         Outcome::failed(CodexHookTrustFailure::refused("config/batchWrite", -32001, "locked")),
         listAndWrite,
         {key(0)}},
        {"the write timed out",
         {listed({ours(0, "untrusted")}), grantError(ErrorKind::requestTimedOut)},
         Outcome::failed(Failure::writeFailed),
         listAndWrite,
         {key(0)}},
        {"the confirming list failed",
         {listed({ours(0, "untrusted")}), written(), grantError(ErrorKind::requestTimedOut)},
         Outcome::failed(Failure::notConfirmed),
         allThree,
         {key(0)}},
        {"the confirming list shows it modified",
         {listed({ours(0, "untrusted")}), written(), listed({ours(0, "modified")})},
         Outcome::failed(Failure::notConfirmed),
         allThree,
         {key(0)}},
        {"the confirming list lacks a written key",
         {listed({ours(0, "untrusted"), ours(1, "untrusted")}), written(), listed({ours(1, "trusted")})},
         Outcome::failed(Failure::notConfirmed),
         allThree,
         {key(0), key(1)}},
    };
    for (const GrantCase& test : cases) {
        auto rpc = std::make_shared<ScriptedTrustRPC>();
        rpc->answers.assign(test.answers.begin(), test.answers.end());
        EXPECT_EQ(grant(rpc), test.outcome) << test.name;
        EXPECT_EQ(rpc->methods(), test.methods) << test.name;
        std::vector<std::string> writtenKeys;
        for (const auto& request : rpc->sent) {
            EXPECT_EQ(request.timeoutSeconds, 15.0) << test.name;
            if (request.method != "config/batchWrite")
                continue;
            const AnyCodableLike& edit = request.params->member("edits")->asArray()->front();
            for (const auto& [name, value] : *edit.member("value")->asObject())
                writtenKeys.push_back(name);
        }
        std::ranges::sort(writtenKeys);
        EXPECT_EQ(writtenKeys, test.writtenKeys) << test.name;
    }
}

TEST_F(CodexHookTrustGrantTest, SendsTheHomeFolderAndWritesTheKeysAsCodexListedThem) {
    // Codex lists the handler on another spelling of the same hooks.json: a link to it.
    const fs::path link = home.path() / "linked-hooks.json";
    fs::create_symlink(detection.hooksJSONPath, link);
    const CodexHookPosition& position = detection.positions.front();
    const std::string eventName = testing::listedEventName(position.event);
    const std::string listedKey = link.string() + ":" + position.eventLabel + ":0:0";
    const auto entry = [&](const std::string& status) {
        return testing::hookListEntry(listedKey, eventName, CodexHookTrustDetector::ourHookCommand(),
                                      link.string(), status, true, "sha256:abc");
    };
    auto rpc = std::make_shared<ScriptedTrustRPC>();
    rpc->answers = {listed({entry("untrusted")}), written(), listed({entry("trusted")})};
    EXPECT_EQ(grant(rpc), Outcome::granted({listedKey}));

    ASSERT_EQ(rpc->sent.size(), 3U);
    const auto listParams = AnyCodableLike::object(
        {{"cwds", AnyCodableLike::array({AnyCodableLike::string(home.path().string())})}});
    EXPECT_EQ(rpc->sent[0].params, listParams);
    EXPECT_EQ(rpc->sent[2].params, listParams);
    const std::string expected = R"({"edits":[{"keyPath":"hooks.state","value":{")" + listedKey +
                                 R"(":{"trusted_hash":"sha256:abc"}},"mergeStrategy":"upsert"}],)" +
                                 R"("filePath":null,"expectedVersion":null,"reloadUserConfig":true})";
    EXPECT_EQ(rpc->sent[1].params, AnyCodableLike::from(*parseJSON(expected)));
}

TEST_F(CodexHookTrustGrantTest, WithoutAClientItFailsAtOnceAndALaterHashOfAKeyWins) {
    std::optional<Outcome> outcome;
    CodexHookTrustGrant::run(std::weak_ptr<CodexTrustRPC>(), detection,
                             [&](Outcome result) { outcome = std::move(result); });
    EXPECT_EQ(outcome, Outcome::failed(Failure::noClient));

    CodexListedHook first{"k",  "stop", "command", std::nullopt, "user",
                          "/p", true,   false,     "sha256:1",   "untrusted"};
    CodexListedHook second = first;
    second.currentHash = "sha256:2";
    const auto params = CodexHookTrustGrant::batchWriteParams({first, second});
    EXPECT_EQ(*params.member("edits")->asArray()->front().member("value"),
              AnyCodableLike::object(
                  {{"k", AnyCodableLike::object({{"trusted_hash", AnyCodableLike::string("sha256:2")}})}}));
}

} // namespace
} // namespace vidav
