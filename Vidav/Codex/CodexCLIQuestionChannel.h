// The application's side of the Codex command-line questions: the host the controller reaches the cards, the
// status driver, the question queue and the surface rules through, the start of the controller (which the
// Codex integration makes and owns), the usable-question check and the sample question the settings window
// shows. It changes cards only through the card store and reaches the queue and the presentation through its
// links. Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/Codex/CodexCLIQuestionsHost.h"
#include "ZovirOrez/Codex/CodexCLIConnectionState.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/ObserverList.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vidav {

class CodexCLIQuestionsController;
class CodexIntegration;
class CodexQuestionController;
class EventSounds;
class JumpPresenter;
class MainQueue;
class SettingsBackend;

class CodexCLIQuestionChannel {
public:
    /// What the channel is given: the services the controller runs over and the application's queue and
    /// presentation.
    struct Links {
        VidavClock clock;
        MainQueue* mainQueue = nullptr;
        /// Where "codexCLIAnswersEnabled" is read.
        SettingsBackend* settings = nullptr;
        /// Makes and owns the controller.
        CodexIntegration* codex = nullptr;
        /// The question queue: its length, an append, a replacement in place (false when `oldPromptId` is
        /// not queued) and a removal, each told to the queue's observers.
        std::function<std::size_t()> queuedQuestionCount;
        std::function<void(CodexCLIQueuedQuestion)> appendQuestion;
        std::function<bool(const std::string& oldPromptId, CodexCLIQueuedQuestion)> replaceQuestion;
        std::function<void(const std::set<std::string>& promptIds)> removeQuestions;
        /// The presentation: the engaged prompt, the dismissed question cards, the question surface of a card
        /// and the next pending ask.
        std::function<std::optional<std::string>()> engagedPromptId;
        std::function<bool(const std::string& promptId)> presentationDismissed;
        std::function<void(const std::string& promptId)> markPromptEngaged;
        std::function<void(const std::string& promptId)> restoreDismissal;
        std::function<void(const std::string& sessionId)> openQuestionSurface;
        std::function<void()> showNextPending;
        std::function<void()> refreshDerivedState;
        std::function<PromptDraftStore&()> promptDrafts;
        /// Plays the sound of a hook event.
        EventSounds* sounds = nullptr;
        /// Jumps to the card through `presenter`.
        std::function<void(const std::string& sessionId, JumpPresenter& presenter)> jump;
    };

    CodexCLIQuestionChannel(CardStore& store, Links links);
    CodexCLIQuestionChannel(const CodexCLIQuestionChannel&) = delete;
    CodexCLIQuestionChannel& operator=(const CodexCLIQuestionChannel&) = delete;
    ~CodexCLIQuestionChannel();

    /// Makes the controller over this channel's host unless it exists, then reconciles it with its stored
    /// switch.
    CodexCLIQuestionsController* start();
    /// The running controller, as the question plate reads it; null while none runs.
    const CodexQuestionController* controller() const;
    /// The controller's connection, `disconnected` while none runs.
    CodexCLIConnectionState connectionState() const;
    /// Asks the running controller to connect again; nothing while none runs.
    void checkConnection();
    /// Told on the main thread after every change of `connectionState()`. A watcher may come before the
    /// controller does (a settings page opened before the switch was ever on) and still hears it.
    ObserverList::ID addConnectionObserver(std::function<void()> observer) {
        return connectionObservers_.add(std::move(observer));
    }
    void removeConnectionObserver(ObserverList::ID id) { connectionObservers_.remove(id); }
    /// The card holds a command-line question the panel can answer now.
    bool hasUsableQuestion(const std::string& sessionId) const;
    /// The card runs in the Codex desktop app (its bundle reported, not guessed).
    static bool appOwnsCard(const SessionSnapshot& card);

    /// The sample question the settings window shows on the question card while no real one is visible.
    const std::optional<QuestionPayload>& previewQuestionPayload() const { return previewQuestionPayload_; }
    void setPreviewQuestionPayload(std::optional<QuestionPayload> payload);

private:
    /// What the controller reaches of the application; it holds it weakly, so a controller that outlives the
    /// channel does nothing.
    class Host;

    CardStore& store_;
    Links links_;
    /// Made with the first start.
    std::shared_ptr<Host> host_;
    ObserverList connectionObservers_;
    std::optional<QuestionPayload> previewQuestionPayload_;
};

} // namespace vidav
