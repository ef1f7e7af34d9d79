// The Codex command-line questions' host over the card store and the application's links, and the start of
// the controller the Codex integration owns.
#include "Vidav/Codex/CodexCLIQuestionChannel.h"

#include "Vidav/Codex/CodexCLIQuestionCards.h"
#include "Vidav/Codex/CodexIntegration.h"
#include "Vidav/Transcripts/EventSounds.h"

#include <utility>

namespace vidav {

class CodexCLIQuestionChannel::Host final : public CodexCLIQuestionsHost {
public:
    Host(CardStore& store, const Links& links) : store_(store), links_(links) {}

    const SessionMap& cards() const override { return store_.cards(); }
    TimePoint now() const override { return links_.clock(); }
    MainQueue& mainQueue() override { return *links_.mainQueue; }
    SettingsBackend& settings() override { return *links_.settings; }

    void promptInput(const StatusInput& input, const std::string& sessionId) override {
        store_.statusInput(input, sessionId);
    }

    void setCodexQuestionHeader(const std::string& sessionId, std::optional<std::string> header) override {
        const SessionSnapshot* card = store_.card(sessionId);
        if (!card || card->codexQuestionHeader == header)
            return;
        store_.update({sessionId}, [&](const std::string&, SessionSnapshot& changed) {
            changed.codexQuestionHeader = std::move(header);
        });
    }

    std::size_t queuedQuestionCount() const override { return links_.questions->queuedQuestionCount(); }
    void appendQueuedQuestion(CodexCLIQueuedQuestion question) override {
        links_.questions->appendCommandLineQuestion(std::move(question));
    }
    bool replaceQueuedQuestion(const std::string& oldPromptId, CodexCLIQueuedQuestion question) override {
        return links_.questions->replaceCommandLineQuestion(oldPromptId, std::move(question));
    }
    void removeQueuedQuestions(const std::set<std::string>& promptIds) override {
        links_.questions->removeQuestions(promptIds);
    }

    std::optional<std::string> engagedPromptId() const override {
        return links_.questions->engagedPromptId();
    }
    bool questionPresentationDismissed(const std::string& promptId) const override {
        return links_.questions->presentationDismissed(promptId);
    }
    void markPromptEngaged(const std::string& promptId) override {
        links_.questions->markPromptEngaged(promptId);
    }
    void restoreQuestionPresentationDismissal(const std::string& promptId) override {
        links_.questions->restoreDismissal(promptId);
    }
    // The card becomes the active one whenever the surface may change, though the question card opens only
    // when questions open the zidize by themselves.
    void openQuestionSurface(const std::string& sessionId) override {
        PanelSurface& surface = *links_.surface;
        const bool autoOpen =
            surface.shouldAutoOpenQuestionSurface(sessionId, links_.chores->defaultFrontmostTest());
        if (!surface.mayOpenSurface(surface.surface()))
            return;
        surface.setActiveSessionId(sessionId);
        if (autoOpen)
            surface.setSurface(ZidizeSurface::questionCard(sessionId), NotchAnimation::open);
    }
    void showNextPending() override { (void)links_.surface->showNextPending(); }
    void refreshDerivedState() override { links_.chores->refreshDerivedState(links_.clock()); }
    PromptDraftStore& promptDrafts() override { return links_.questions->promptDrafts(); }
    void playEventSound(const std::string& eventName) override { links_.sounds->handleEvent(eventName); }
    void jump(const std::string& sessionId, JumpPresenter& presenter) override {
        links_.questions->jump(sessionId, presenter);
    }
    void questionsControllerChanged() override { store_.notice(AppStateField::codexCLIQuestions); }

private:
    CardStore& store_;
    const Links& links_;
};

CodexCLIQuestionChannel::CodexCLIQuestionChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

CodexCLIQuestionChannel::~CodexCLIQuestionChannel() = default;

CodexCLIQuestionsController* CodexCLIQuestionChannel::start() {
    if (links_.codex->cliQuestionsController() == nullptr) {
        if (!host_)
            host_ = std::make_shared<Host>(store_, links_);
        if (CodexCLIQuestionsController* made = links_.codex->startCLIQuestionsController(host_)) {
            // The integration owns the controller and may outlive this channel: a notice after the channel
            // has gone finds its host expired.
            made->addConnectionObserver([this, host = std::weak_ptr<Host>(host_)] {
                if (!host.expired())
                    connectionObservers_.notify();
            });
        }
    }
    CodexCLIQuestionsController* running = links_.codex->cliQuestionsController();
    if (running)
        running->reconcileEnablement();
    return running;
}

const CodexQuestionController* CodexCLIQuestionChannel::controller() const {
    return links_.codex->cliQuestionsController();
}

CodexCLIConnectionState CodexCLIQuestionChannel::connectionState() const {
    const auto* running = links_.codex->cliQuestionsController();
    return running != nullptr ? running->connectionState() : CodexCLIConnectionState::disconnected;
}

void CodexCLIQuestionChannel::checkConnection() {
    if (auto* running = links_.codex->cliQuestionsController())
        running->checkConnection();
}

bool CodexCLIQuestionChannel::hasUsableQuestion(const std::string& sessionId) const {
    const auto* running = links_.codex->cliQuestionsController();
    return running != nullptr && running->hasUsableQuestion(sessionId);
}

void CodexCLIQuestionChannel::setPreviewQuestionPayload(std::optional<QuestionPayload> payload) {
    store_.publish(AppStateField::previewQuestionPayload, previewQuestionPayload_, std::move(payload));
}

} // namespace vidav
