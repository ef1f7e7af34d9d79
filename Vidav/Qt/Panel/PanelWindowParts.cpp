#include "Vidav/Qt/Panel/PanelWindowParts.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Panel/SessionObservationDriver.h"
#include "Vidav/PromptBars/PlateJump.h"
#include "Vidav/Qt/Panel/QmlPanelView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace vidav {

PanelWindowParts::PanelWindowParts(Links links) : links_(std::move(links)), backend_(links_.engine) {
    backend_.followReduceMotion(links_.reduceMotion);
    // Each screen build of the panel gets its own view model over the state.
    backend_.setContentFactory([this](const PanelScreen& screen) -> std::unique_ptr<QObject> {
        std::optional<PanelScreen> mainScreen;
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (const auto& each : backend_.screens())
            if (primary != nullptr && each.name == primary->name().toStdString())
                mainScreen = each;
        auto setup = QmlPanelView::screenFacts(screen, mainScreen);
        setup.actions = &links_.actions;
        setup.reduceMotion = [this] { return backend_.reduceMotion(); };
        // The window answers whether the pointer is over the zidize: only X knows what lies under it.
        setup.panelHost = &backend_;
        setup.jumps = &links_.jumps;
        setup.questionStates = questionStates_;
        setup.runProbe = PlateJump::backgroundProbes(plateProbes_, links_.mainQueue);
        setup.animationGate = &links_.animationGate;
        // Hook events can come by the hundred in a second (every agent of a machine at a launch): the panel
        // presents them twice a second, as the panel window coalesces its own refreshes, each presentation
        // costing the rows and frames it shows.
        setup.presentationGap = std::chrono::milliseconds(500);
        return std::make_unique<QmlPanelView>(*state_, links_.mainQueue, links_.settings, L10n::shared(),
                                              links_.conversationWells, std::move(setup));
    });
}

void PanelWindowParts::show(PanelState& state) {
    state_ = &state;
    MascotAnimationGate& animationGate = links_.animationGate;
    PanelAnimationGate gate;
    gate.isAwake = [&animationGate] { return animationGate.isAwake(); };
    gate.isPanelVisible = [&animationGate] { return animationGate.isPanelVisible(); };
    gate.setPanelVisible = [&animationGate](bool visible) { animationGate.setPanelVisible(visible); };
    controller_ = std::make_unique<PanelWindowController>(state, state, state, backend_, links_.mainQueue,
                                                          SessionObservationDriver::bootTime, gate);
    controller_->showPanel();
    // Every change of the gate is told; the controller acts on the awake flag's changes alone.
    animationGate.addObserver(
        [this] { controller_->animationGateDidChange(links_.animationGate.isAwake()); });
    if (backend_.window() != nullptr)
        events_ = std::make_unique<X11PanelEvents>(*controller_, *backend_.window());
    if (backend_.window() == nullptr)
        QCoreApplication::exit(1);
}

std::optional<double> PanelWindowParts::bottom() const {
    if (!controller_ || !controller_->hasPanel() || backend_.window() == nullptr)
        return std::nullopt;
    const PanelRect frame = backend_.frame();
    return frame.y + frame.height;
}

void PanelWindowParts::close() {
    // The panel's controller watches the state: it goes first.
    events_.reset();
    controller_.reset();
    backend_.closePanel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace vidav
