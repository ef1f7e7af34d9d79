#include "Vidav/PromptBars/PlateJump.h"

#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/Jump/TerminalVisibility.h"
#include "Vidav/Panel/JumpAnimationHelper.h"
#include "Vidav/Visibility/SoundManager.h"
#include "ZovirOrez/Support/SerialQueue.h"

namespace vidav {

struct PlateJump::Validation {
    SessionSnapshot session;
    bool cancelled = false;
    CancelHandle wait;
};

PlateJump::PlateJump(Services services, std::function<void(double)> setShakeOffset)
    : services_(std::move(services)), setShakeOffset_(std::move(setShakeOffset)) {}

PlateJump::~PlateJump() {
    cancel();
    *alive_ = false;
}

void PlateJump::click(const std::optional<SessionSnapshot>& session, const std::string& sessionId) {
    if (!session) {
        services_.sounds.preview(failureSound);
        shake();
        return;
    }
    const JumpOutcome outcome = services_.jumps.jump(*session, sessionId, services_.reads,
                                                     services_.arrangement, services_.jumpRecords);
    if (std::holds_alternative<JumpOutcome::NotApplicable>(outcome.value))
        return;
    if (!services_.settings.boolean(collapseSetting).value_or(false) || session->isRemote())
        return;
    cancel();
    auto validation = std::make_shared<Validation>(Validation{.session = *session});
    running_ = validation;
    if (const auto* succeeded = std::get_if<JumpOutcome::Succeeded>(&outcome.value);
        succeeded != nullptr && succeeded->via == trustedRoute) {
        collapse();
        running_.reset();
        return;
    }
    probe(validation, 0);
}

void PlateJump::cancel() {
    if (!running_)
        return;
    running_->cancelled = true;
    running_->wait.cancel();
    running_.reset();
}

void PlateJump::probe(const std::shared_ptr<Validation>& validation, std::size_t attempt) {
    if (attempt == validationDelays.size()) {
        fail(validation);
        return;
    }
    std::weak_ptr<Validation> weak = validation;
    validation->wait =
        services_.queue.postAfter(validationDelays[attempt], [this, weak, attempt, alive = alive_] {
            const auto validation = weak.lock();
            if (!*alive || !validation || validation->cancelled)
                return;
            auto terminals = services_.terminals;
            services_.runProbe(
                [terminals, session = validation->session]() mutable {
                    return terminals && (terminals->isSessionTabVisible(session) ||
                                         terminals->isJumpDestinationFrontmostForSession(session));
                },
                [this, weak, attempt, alive](bool visible) {
                    const auto validation = weak.lock();
                    if (!*alive || !validation || validation->cancelled)
                        return;
                    if (visible) {
                        collapse();
                        running_.reset();
                        return;
                    }
                    probe(validation, attempt + 1);
                });
        });
}

void PlateJump::fail(const std::shared_ptr<Validation>& validation) {
    if (validation->cancelled)
        return;
    services_.sounds.preview(failureSound);
    running_.reset();
    shake();
}

void PlateJump::collapse() {
    if (services_.collapse) {
        services_.collapse();
        return;
    }
    // Only the approval card collapses: the person may have moved on to the list meanwhile.
    if (services_.arrangement.surface().kind() == ZidizeSurface::Kind::approvalCard)
        services_.arrangement.setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
}

void PlateJump::shake() {
    const bool reduce = services_.reduceMotion && services_.reduceMotion();
    // The shake outlives the plate by a few steps: its offsets go nowhere once the plate has gone.
    JumpAnimationHelper::runShake(
        services_.queue,
        [alive = alive_, setOffset = setShakeOffset_](double offset) {
            if (*alive && setOffset)
                setOffset(offset);
        },
        reduce);
}

PlateJump::ProbeRunner PlateJump::backgroundProbes(SerialQueue& worker, MainQueue& queue) {
    return [&worker, &queue](std::function<bool()> probe, std::function<void(bool)> done) {
        worker.async([&queue, probe = std::move(probe), done = std::move(done)]() mutable {
            const bool answer = probe();
            queue.post([done = std::move(done), answer] { done(answer); });
        });
    };
}

} // namespace vidav
