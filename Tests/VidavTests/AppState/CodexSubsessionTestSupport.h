// A real AppState over a home of the test's own that holds Codex rollouts (built from the first record the
// real Codex wrote) and a state database on the real Codex schema, for the subsession passes.
#pragma once

#include "Tests/VidavTests/AppState/AppStateTestSupport.h"

#include "SQLiteTestWriter.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <filesystem>
#include <string>

namespace vidav::testing {

struct CodexSubsessionFixture : AppStateFixture {
    TemporaryDirectory home{"vidav-codex-subsessions"};

    CodexSubsessionFixture() {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        std::filesystem::create_directories(home.path() / ".codex");
        SQLiteTestWriter writer(statePath());
        writer.run(readFile(std::filesystem::path(paths::ownFixtures) / "codex/state_5-tables.sql"));
    }
    ~CodexSubsessionFixture() {
        state.reset();
        VidavHome::setCurrent(std::nullopt);
    }

    std::filesystem::path statePath() const { return home.path() / ".codex/state_5.sqlite"; }

    /// A rollout whose first record is the real one with `thread` as its id and `source` as its source,
    /// followed by `lines`.
    std::string rollout(const std::string& thread, const JSONValue& source, const std::string& lines = "") {
        const std::string real = readFile(std::filesystem::path(paths::ownFixtures) / "codex/plain.jsonl");
        auto record = parseJSON(real.substr(0, real.find('\n')));
        EXPECT_TRUE(record.has_value());
        JSONValue& payload = (*record)["payload"];
        payload["id"] = thread;
        payload["session_id"] = thread;
        payload["source"] = source;
        payload.erase("thread_source");
        const auto path = home.path() / ("rollout-" + thread + ".jsonl");
        writeFile(path, record->dump() + "\n" + lines);
        return path.string();
    }

    /// The session source Codex records for a thread another thread spawned.
    static JSONValue spawnedBy(const std::string& parent, const std::string& role,
                               const std::string& nickname) {
        return JSONValue{{"subagent",
                          {{"thread_spawn",
                            {{"parent_thread_id", parent},
                             {"depth", 1},
                             {"agent_role", role},
                             {"agent_nickname", nickname}}}}}};
    }

    /// A spawn edge and, unless `withThreadRow` is false, the child's threads row.
    void spawnEdge(const std::string& parent, const std::string& child, const std::string& status = "open",
                   const std::string& role = "NULL", const std::string& nickname = "NULL",
                   const std::string& source = "'exec'", bool withThreadRow = true) {
        SQLiteTestWriter writer(statePath());
        writer.run("INSERT INTO thread_spawn_edges VALUES ('" + parent + "', '" + child + "', '" + status +
                   "');");
        if (withThreadRow)
            writer.run(
                "INSERT INTO threads (id, rollout_path, created_at, updated_at, source, model_provider, "
                "cwd, title, sandbox_policy, approval_mode, agent_role, agent_nickname) VALUES ('" +
                child + "', '/nowhere', 0, 0, " + source + ", 'mock', '/w', '', '', '', " + role + ", " +
                nickname + ");");
    }

    /// A Codex card keyed `key` for `thread`.
    SessionSnapshot& codexCard(const std::string& key, const std::string& thread,
                               AgentActivity status = AgentActivity::working,
                               const std::optional<std::string>& transcript = std::nullopt) {
        SessionSnapshot& card = addCard(key, status);
        card.source = "codex";
        card.providerSessionId = thread;
        card.transcriptPath = transcript;
        card.cwd = "/home/dev/project";
        card.lastActivity = clock.now();
        card.enteredBucketAt = clock.now() - std::chrono::minutes(1);
        return card;
    }
};

} // namespace vidav::testing
