#include "Vidav/DeskWindow/DeskWindowController.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <algorithm>

namespace vidav {
namespace {

const Logger& deskWindowLogger() {
    static const Logger logger("DeskWindow");
    return logger;
}

} // namespace

DeskWindowController::~DeskWindowController() {
    alive_.reset();
}

ThemeColor DeskWindowController::deskBackground() {
    const auto mix = [](double surface, double top) { return 0.97 * surface + 0.03 * top; };
    const ThemeColor surface = VidavTheme::surface;
    const ThemeColor top = VidavTheme::panelTop;
    return {mix(surface.red, top.red), mix(surface.green, top.green), mix(surface.blue, top.blue), 1};
}

void DeskWindowController::install(DeskWindowHost& host, MainQueue& mainQueue) {
    host_ = &host;
    mainQueue_ = &mainQueue;
}

void DeskWindowController::uninstall() {
    host_ = nullptr;
    mainQueue_ = nullptr;
    open_ = false;
}

void DeskWindowController::show() {
    if (host_ == nullptr) {
        deskWindowLogger().info("A window was asked for before the window system is ready");
        return;
    }
    host_->presentAsRegularApplication();
    if (open_) {
        host_->frontWindow();
        return;
    }
    open_ = true;
    host_->buildWindow(
        {contentSize(), windowAppearance(), backgroundColor(), L10n::shared()[windowTitleKey()]});
    placeBelowMenuBar();
    host_->frontWindow();
}

void DeskWindowController::close() {
    if (open_ && host_ != nullptr)
        host_->closeWindow();
}

void DeskWindowController::placeBelowMenuBar() {
    if (!open_ || host_ == nullptr)
        return;
    const std::optional<DeskRect> frame = host_->windowFrame();
    const std::optional<DeskRect> area = host_->windowScreenArea();
    if (!frame || !area)
        return;
    // The window's own place from now on: a top held from a resize before it is no longer wanted.
    heldTop_.reset();
    host_->moveWindowFrame(area->midX() - frame->width / 2,
                           clearOfPanel(*area, frame->height, area->y + topInset, host_->panelBottom()));
}

double DeskWindowController::clearOfPanel(const DeskRect& area, double height, double wanted,
                                          std::optional<double> panelBottom) {
    double top = wanted;
    if (panelBottom && top < *panelBottom + topInset)
        top = *panelBottom + topInset;
    return std::max(area.y, std::min(top, area.y + area.height - height));
}

void DeskWindowController::setContentHeight(double height) {
    if (!open_ || host_ == nullptr)
        return;
    const std::optional<DeskRect> main = host_->mainScreenArea();
    const double limit = main ? main->height - heightMargin : heightWithoutScreen;
    const double used = std::min(height, limit);
    const std::optional<DeskRect> before = host_->windowFrame();
    host_->setContentSize({contentSize().width, used});
    // The window grows and shrinks downwards: its top edge stays where it was.
    const std::optional<DeskRect> after = host_->windowFrame();
    if (!before || !after) {
        heldTop_.reset();
        return;
    }
    // Opened below a tall panel, a window that grows downwards would pass the screen's bottom: it rises just
    // enough to stay whole on it.
    const double top = onScreen(before->y, after->height);
    // A window system that kept the top edge is left alone: a move asked while the window manager is still
    // applying the resize lands on a frame it has not measured yet.
    if (after->y != top)
        host_->moveWindowFrame(after->x, top);
    // The window system takes the new size at once and the window manager answers it later (on a busy
    // machine after this turn), and may move the top with its answer: the top is held until that answer.
    if (after->y == top && after->height != before->height)
        heldTop_ = top;
    else
        heldTop_.reset();
}

double DeskWindowController::onScreen(double top, double height) const {
    const std::optional<DeskRect> area = host_->windowScreenArea();
    if (!area)
        return top;
    return std::max(area->y, std::min(top, area->y + area->height - height));
}

void DeskWindowController::windowFrameChanged() {
    if (!heldTop_ || host_ == nullptr)
        return;
    const std::optional<DeskRect> frame = host_->windowFrame();
    if (!frame)
        return;
    // Once: a window manager that moves it again has the last word, and a later move is the user's.
    const double top = *heldTop_;
    heldTop_.reset();
    if (frame->y != top)
        host_->moveWindowFrame(frame->x, top);
}

void DeskWindowController::contentMeasured(double height) {
    if (height > 0)
        setContentHeight(height);
}

void DeskWindowController::waitUntilClosed(Action resume) {
    if (!open_) {
        resume();
        return;
    }
    closeWaiters_.push_back(std::move(resume));
}

void DeskWindowController::windowWillClose() {
    if (!open_)
        return;
    open_ = false;
    // The waiters of this window resume once it has gone and the presence is back, on a later turn; a window
    // opened before that turn keeps its own waiters.
    auto waiters = std::move(closeWaiters_);
    closeWaiters_.clear();
    const auto finish = [alive = std::weak_ptr<DeskWindowController*>(alive_), waiters = std::move(waiters)] {
        const auto self = alive.lock();
        if (!self)
            return;
        (*self)->restoreAccessoryPolicy();
        releaseCloseWaiters(waiters);
    };
    if (mainQueue_ != nullptr)
        mainQueue_->post(finish);
    else
        finish();
}

void DeskWindowController::releaseCloseWaiters(const std::vector<Action>& waiters) {
    for (const auto& waiter : waiters)
        waiter();
}

void DeskWindowController::restoreAccessoryPolicy() {
    // Another titled window still open (the settings window) keeps the application's ordinary presence.
    if (host_ != nullptr && !host_->titledWindowVisible())
        host_->presentAsAccessoryApplication();
}

} // namespace vidav
