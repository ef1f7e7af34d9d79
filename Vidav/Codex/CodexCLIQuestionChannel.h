// The application's side of the Codex command-line questions: the host the controller reaches the cards, the
// status driver, the question queue and the surface rules through, the start of the controller (which the
// Codex integration makes and owns), the usable-question check and the sample question the settings window
// shows. It changes cards only through the card store and reaches the queue and the presentation through its
// links. Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/PanelSurface.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Codex/CodexCLIQuestionsHost.h"
#include "Vidav/Codex/CodexQuestionQueue.h"
#include "ZovirOrez/Codex/CodexCLIConnectionState.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/ObserverList.h"
#include "ZovirOrez/Support/Port.h"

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

class CodexCLIQuestionChannel {
public:
    /// What the channel is given: the services the controller runs over and the application's queue, surface
    /// and chores. The settings are where "codexCLIAnswersEnabled" is read.
    struct Links : ChannelBasics {
        /// Makes and owns the controller.
        CodexIntegration* codex = nullptr;
        /// The question queue and the presentation of its questions.
        Port<CodexQuestionQueue> questions;
        /// Where a card's question card opens and the next pending ask shows.
        Port<PanelSurface> surface;
        // What it asks of the state's chores (in the basics): the refreshes and the frontmost test the
        // question card opens by.
        /// Plays the sound of a hook event.
        Port<EventSounds> sounds;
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
