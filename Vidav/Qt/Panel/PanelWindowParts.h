// The panel's window with what every screen build of it needs, and the controller the launch's show makes:
// the shell holds them as one part, so that the window, its views' shared pieces and its controller are made
// and let go together, in the one order they need. It holds the state's roles as their sum only to hand them
// on: every one to each screen build's view, the cards read and the arrangement to the window's controller.
#pragma once

#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/AppState/PanelState.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Creatures/MascotAnimationGate.h"
#include "Vidav/DeskWindow/PanelBottomEdge.h"
#include "Vidav/Panel/NotchIconButton.h"
#include "Vidav/Panel/PanelWindowController.h"
#include "Vidav/PromptBars/QuestionBarState.h"
#include "Vidav/Qt/Panel/QtPanelWindowBackend.h"
#include "Vidav/Qt/Panel/X11PanelEvents.h"
#include "Vidav/Shell/ShellPorts.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <QQmlEngine>

#include <functional>
#include <memory>
#include <optional>

namespace vidav {

class ReduceMotionSetting;

class PanelWindowParts final : public PanelWindowSteps, public PanelBottomEdge {
public:
    /// Every one outlives the part.
    struct Links {
        QQmlEngine& engine;
        MainQueue& mainQueue;
        SettingsBackend& settings;
        ReduceMotionSetting& reduceMotion;
        /// Every jump of the prompt plates, the one the shortcuts use too.
        JumpPresenter& jumps;
        MascotAnimationGate& animationGate;
        ConversationPreviewCenter& conversationWells;
        /// The panel's settings and quit buttons.
        PanelButtonActions& actions;
    };

    explicit PanelWindowParts(Links links);
    PanelWindowParts(const PanelWindowParts&) = delete;
    PanelWindowParts& operator=(const PanelWindowParts&) = delete;

    /// Makes the controller over `state`, which outlives the part's `close`, and shows the panel; the event
    /// loop ends with status 1 when no window could be made. Once.
    void show(PanelState& state) override;
    /// Where the panel's window ends below while it shows, for the windows that open beneath it.
    std::optional<double> bottom() const override;
    /// Runs `task` once the panel's first frame is on the screen (QtPanelWindowBackend::whenFirstDrawn).
    void whenFirstDrawn(std::function<void()> task) { backend_.whenFirstDrawn(std::move(task)); }
    /// Whether the pointer rests on the zidize, as the display server places it.
    bool pointerRests() const override { return backend_.pointerIsOverZidize(); }
    /// Before the state goes: the controller, then the window, whose scene graph lets its textures go by
    /// deferred deletion, run here while the application is still there.
    void close();

private:
    Links links_;
    QtPanelWindowBackend backend_;
    std::unique_ptr<PanelWindowController> controller_;
    std::unique_ptr<X11PanelEvents> events_;
    PanelState* state_ = nullptr;
    // The question plate keeps its page and answers across screen builds.
    const std::shared_ptr<QuestionBarStates> questionStates_ = std::make_shared<QuestionBarStates>();
    // A thread of its own: a probe asks the terminal and the window manager, and waits for their answers.
    SerialQueue plateProbes_{"plate-probes", SerialQueue::Threads::own};
};

} // namespace vidav
