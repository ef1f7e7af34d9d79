// A real AppState whose Codex command-line question controller runs over a scripted question service.
#pragma once

#include "Tests/VidavTests/AppState/AppStateTestSupport.h"
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Codex/CodexCLIQuestionsSocketController.h"
#include "ZovirOrez/Codex/CodexCLIQuestionService.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {

/// Records what the controller asks of the service; the test plays Codex's side through `deliver`.
struct ScriptedQuestionService : CodexCLIQuestionService {
    struct Write {
        std::map<std::string, std::vector<std::string>> answers;
        CodexCLIRequestIdentity identity;
        std::function<void(CodexCLIWriteOutcome)> completion;
    };
    int checks = 0;
    int disconnects = 0;
    std::vector<std::pair<std::string, std::string>> observed; ///< thread, call
    std::vector<Write> writes;
    std::vector<CodexCLIRequestIdentity> abandoned;

    void checkConnection() override { ++checks; }
    void observePendingQuestion(const std::string& threadID, const std::string& callID) override {
        observed.emplace_back(threadID, callID);
    }
    void submit(const std::map<std::string, std::vector<std::string>>& answers,
                const CodexCLIRequestIdentity& identity,
                std::function<void(CodexCLIWriteOutcome)> completion) override {
        writes.push_back({answers, identity, std::move(completion)});
    }
    void abandonPresentation(const CodexCLIRequestIdentity& identity) override {
        abandoned.push_back(identity);
    }
    void disconnect() override { ++disconnects; }

    void deliver(const CodexCLIQuestionEvent& event) {
        if (onEvent)
            onEvent(event);
    }
};

inline const std::string kThread = "0b6f1d2e-3c4a-4b5c-8d6e-7f8091a2b3c4";

inline CodexCLIRequestIdentity identity(const std::string& item, std::int64_t request = 1,
                                        const std::string& connection = "conn-1",
                                        const std::string& thread = kThread,
                                        const std::string& turn = "turn-1") {
    return CodexCLIRequestIdentity{connection, CodexRequestID::integer(request), thread, turn, item};
}

inline CodexCLIQuestion question(const CodexCLIRequestIdentity& id, const std::string& text = "Which colour?",
                                 bool secret = false) {
    CodexCLIQuestionItem item;
    item.id = "colour";
    item.header = "Colour";
    item.question = text;
    item.options = std::vector<CodexCLIQuestionOption>{{"Red", "warm"}, {"Blue", "cool"}};
    item.isOther = true;
    item.isSecret = secret;
    return CodexCLIQuestion{id, {item}, true};
}

struct CLIQuestionsFixture {
    std::shared_ptr<CodexIntegration> codex = std::make_shared<CodexIntegration>();
    std::vector<std::shared_ptr<ScriptedQuestionService>> services;
    std::vector<std::string> jumped;
    AppStateFixture app{[this](AppStateServices& services) { services.codex = codex; }};

    CLIQuestionsFixture() {
        codex->cliQuestionsSetup.serviceFactory = [this] {
            services.push_back(std::make_shared<ScriptedQuestionService>());
            return services.back();
        };
        codex->cliQuestionsSetup.jumpToSession = [this](const std::string& id) { jumped.push_back(id); };
    }

    AppState& state() { return *app.state; }
    CodexCLIQuestionsSocketController& controller() {
        return static_cast<CodexCLIQuestionsSocketController&>(*codex->cliQuestionsController());
    }
    ScriptedQuestionService& service() { return *services.back(); }

    /// Writes the switch and reconciles, as the settings page's switch does.
    void setEnabled(bool on) {
        app.settings.setValue("codexCLIAnswersEnabled", on);
        state().codexCLIQuestions().start();
    }
    void enableConnected() {
        setEnabled(true);
        service().deliver(CodexCLIQuestionEvent::connection(CodexCLIConnectionState::connected));
    }

    /// A hook event of a local Codex terminal session through the real status driver.
    void codexHook(const std::string& sessionId, const std::string& eventName = "UserPromptSubmit") {
        state().handleEvent(parseHookEvent({{"hook_event_name", eventName},
                                            {"session_id", sessionId},
                                            {"_source", "codex"},
                                            {"cwd", "/tmp/project"},
                                            {"prompt", "go"}}));
    }

    /// A Codex card added directly, keyed `key`, for the thread `provider` when given.
    SessionSnapshot& codexCard(const std::string& key, std::optional<std::string> provider = std::nullopt) {
        SessionSnapshot& card = app.addCard(key, AgentActivity::working);
        card.source = "codex";
        card.providerSessionId = std::move(provider);
        return card;
    }

    void ask(const CodexCLIQuestion& asked) { service().deliver(CodexCLIQuestionEvent::question(asked)); }

    /// How often the question sound played (hook events play their own sounds besides).
    std::size_t questionSounds() const {
        return static_cast<std::size_t>(std::ranges::count(app.sounds->played, "PermissionRequest"));
    }

    std::vector<std::string> queuedPromptIds() {
        std::vector<std::string> ids;
        for (const auto& queued : state().questions())
            ids.push_back(queued.promptId());
        return ids;
    }
    std::vector<std::string> openPromptIds(const std::string& sessionId) {
        std::vector<std::string> ids;
        for (const auto& open : state().cards().at(sessionId).openPrompts)
            ids.push_back(open.id);
        return ids;
    }
};

} // namespace vidav::testing
