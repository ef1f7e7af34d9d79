// Hook payloads that move a real AppState through the real status driver, for the panel's decisions.
#pragma once

#include "../AppState/AppStateTestSupport.h"

#include <optional>
#include <string>

namespace vidav::testing {

struct PanelHookScenario : AppStateFixture {
    using AppStateFixture::AppStateFixture;

    void send(JSONValue payload) { state->handleEvent(parseHookEvent(payload)); }

    void start(const std::string& id, const std::string& cwd = "/work/project") {
        send({{"hook_event_name", "SessionStart"}, {"session_id", id}, {"cwd", cwd}, {"source", "startup"}});
    }
    void prompt(const std::string& id) {
        send({{"hook_event_name", "UserPromptSubmit"}, {"session_id", id}, {"prompt", "go on"}});
    }
    void preTool(const std::string& id, const std::string& tool) {
        send({{"hook_event_name", "PreToolUse"},
              {"session_id", id},
              {"tool_name", tool},
              {"tool_use_id", "use-" + tool},
              {"tool_input", JSONValue{{"command", "ls"}}}});
    }
    void stop(const std::string& id) { send({{"hook_event_name", "Stop"}, {"session_id", id}}); }
    /// A working session: started, prompted and running `tool`.
    void working(const std::string& id, const std::string& tool = "Bash") {
        start(id);
        prompt(id);
        preTool(id, tool);
    }

    /// A held permission through the application's own door; `tool` absent leaves the name out.
    HeldConnection permission(const std::string& id, const std::string& promptId,
                              const std::optional<std::string>& tool = "Bash") {
        JSONValue payload{{"hook_event_name", "PermissionRequest"},
                          {"session_id", id},
                          {"tool_use_id", "use-" + promptId},
                          {"tool_input", JSONValue{{"command", "rm -rf build"}}}};
        if (tool)
            payload["tool_name"] = *tool;
        HeldConnection connection;
        state->handlePermissionRequest(parseHookEvent(payload), promptId, connection.channel());
        return connection;
    }

    /// A held AskUserQuestion tool call with `questions` as the tool sends them.
    HeldConnection askUserQuestion(const std::string& id, const std::string& promptId, JSONValue questions) {
        HeldConnection connection;
        state->handleAskUserQuestion(parseHookEvent({{"hook_event_name", "PermissionRequest"},
                                                     {"session_id", id},
                                                     {"tool_name", "AskUserQuestion"},
                                                     {"tool_use_id", "use-" + promptId},
                                                     {"tool_input", {{"questions", std::move(questions)}}}}),
                                     promptId, connection.channel());
        return connection;
    }
};

} // namespace vidav::testing
