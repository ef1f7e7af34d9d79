// A real AppState whose transcript services record what the state asks of them, and the transcript lines the
// transcript tests write.
#pragma once

#include "TestSupport.h"
#include "Tests/VidavTests/AppState/AppStateTestSupport.h"
#include "Vidav/Transcripts/TranscriptFeed.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::testing {

/// Records the attachments and detachments; follows nothing.
struct RecordingFeed : TranscriptFeed {
    struct Attach {
        std::string sessionId;
        std::string path;
        bool codex = false;
        bool operator==(const Attach&) const = default;
    };
    std::vector<Attach> attached;
    std::vector<std::string> detached;
    void attach(const std::string& sessionId, const std::string& path, bool codex) override {
        attached.push_back({sessionId, path, codex});
    }
    void detach(const std::string& sessionId) override { detached.push_back(sessionId); }
};

/// A command-line question controller that owns the sessions it is told to and records what it gets.
struct RecordingQuestionController : CodexCLIQuestionsController {
    struct Received {
        std::vector<CodexQuestionLifecycleEvent> events;
        std::string sessionId;
        bool isBackfill = false;
        std::optional<std::string> legacyCallId;
        bool operator==(const Received&) const = default;
    };
    std::set<std::string> owned;
    std::vector<Received> received;
    CodexCLIConnectionState connectionState() const override { return CodexCLIConnectionState::disconnected; }
    void reconcileEnablement() override {}
    void checkConnection() override {}
    void submit(const std::map<std::string, std::vector<std::string>>&, const std::string&) override {}
    void returnToCodex(const std::string&) override {}
    void abandon(const std::string&) override {}
    void projectPendingQuestions() override {}
    bool ownsSession(const std::string& sessionId) const override { return owned.contains(sessionId); }
    void receiveRolloutEvents(const std::vector<CodexQuestionLifecycleEvent>& events,
                              const std::string& sessionId, bool isBackfill,
                              const std::optional<std::string>& legacyCallId) override {
        received.push_back({events, sessionId, isBackfill, legacyCallId});
    }
};

struct ControlledCodex : CodexIntegration {
    RecordingQuestionController controller;
    CodexCLIQuestionsController* cliQuestionsController() override { return &controller; }
};

/// An AppState with recording transcript services, a question controller and a folder for transcripts.
struct TranscriptStateFixture {
    std::shared_ptr<RecordingFeed> feed = std::make_shared<RecordingFeed>();
    std::shared_ptr<ControlledCodex> codex = std::make_shared<ControlledCodex>();
    AppStateFixture app{[this](AppStateServices& services) {
        services.transcripts = feed;
        services.codex = codex;
    }};
    TemporaryDirectory folder{"vidav-transcripts"};

    AppState& state() { return *app.state; }
    TimePoint now() const { return app.clock.now(); }

    /// A card of `source` following `path` (none when empty).
    SessionSnapshot& card(const std::string& sessionId, const std::string& source, const std::string& path,
                          AgentActivity status = AgentActivity::working) {
        SessionSnapshot& made = app.addCard(sessionId, status);
        made.source = source;
        if (!path.empty())
            made.transcriptPath = path;
        return made;
    }

    std::filesystem::path file(std::string_view name, std::string_view contents) const {
        const auto at = folder.path() / name;
        writeFile(at, contents);
        return at;
    }
};

/// The card's chat rows, each marked "> " for the person's and "< " for the agent's.
inline std::vector<std::string> markedRows(const SessionSnapshot& card) {
    std::vector<std::string> marked;
    for (const ChatMessage& row : card.recentMessages) {
        std::string line(row.isUser ? "> " : "< ");
        marked.push_back(line.append(row.text));
    }
    return marked;
}

/// Sets the file's modification time.
inline void setModified(const std::filesystem::path& path, TimePoint at) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    const timespec stamp{static_cast<time_t>(since / 1'000'000'000),
                         static_cast<long>(since % 1'000'000'000)};
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline std::string claudeUserLine(std::string_view text) {
    return R"({"type":"user","message":{"role":"user","content":")" + std::string(text) + "\"}}\n";
}
inline std::string claudeReplyLine(std::string_view text) {
    return R"({"type":"assistant","message":{"model":"m","content":[{"type":"text","text":")" +
           std::string(text) + "\"}]}}\n";
}
inline std::string codexEventLine(std::string_view payload) {
    return R"({"type":"event_msg","payload":)" + std::string(payload) + "}\n";
}
inline std::string codexMetaLine(std::string_view originator) {
    return R"({"type":"session_meta","payload":{"originator":")" + std::string(originator) + "\"}}\n";
}
inline std::string codexCallLine(std::string_view name, std::string_view callId, std::string_view arguments) {
    return R"({"type":"response_item","payload":{"type":"function_call","name":")" + std::string(name) +
           R"(","call_id":")" + std::string(callId) + R"(","arguments":)" + std::string(arguments) + "}}\n";
}
/// The arguments of a question "Colour" / "Which?".
inline const std::string codexColourArguments =
    R"("{\"questions\":[{\"id\":\"c\",\"header\":\"Colour\",\"question\":\"Which?\",\"options\":[{\"label\":\"Red\"}]}]}")";

} // namespace vidav::testing
