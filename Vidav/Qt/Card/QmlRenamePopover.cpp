#include "QmlRenamePopover.h"

#include "Vidav/Platform/X11WindowList.h"
#include "Vidav/Qt/Support/QtX11.h"

#include <QPointer>
#include <QWindow>

namespace vidav {

namespace {

/// The window manager's windows over Qt's own connection. Our own window is activated the way Qt does it,
/// so Qt knows it asked; another program's as a pager would, which the window manager takes as the user's.
class RenameKeyboardDesktop final : public KeyboardLoan::Desktop {
public:
    RenameKeyboardDesktop(xcb_connection_t* connection, QWindow* ours)
        : connection_(connection), list_(connection, 0), ours_(ours) {}

    std::uint32_t activeWindow() override {
        const auto snapshot = list_.query();
        return snapshot ? snapshot->activeWindow : 0;
    }
    bool exists(std::uint32_t window) override {
        const auto cookie = xcb_get_window_attributes(connection_, window);
        const QtX11::Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(connection_, cookie, nullptr), &std::free);
        return reply != nullptr;
    }
    void activate(std::uint32_t window) override {
        if (ours_ && ours_->handle() != nullptr && static_cast<std::uint32_t>(ours_->winId()) == window)
            ours_->requestActivate();
        else
            (void)list_.requestActivation(window);
    }
    void dropFocus() override {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }

private:
    xcb_connection_t* connection_;
    X11WindowList list_;
    QPointer<QWindow> ours_;
};

} // namespace

QmlRenamePopover::QmlRenamePopover(PanelCardReads& reads, PanelCardActions& actions,
                                   PanelArrangement& arrangement, std::string sessionId,
                                   SettingsBackend& defaults, QObject* parent)
    : QObject(parent), reads_(reads), actions_(actions), arrangement_(arrangement),
      sessionId_(std::move(sessionId)), defaults_(defaults) {
    observer_ = reads_.addChangeObserver([this](const PanelChangeSet& changes) {
        // A card that goes while its popover is open takes the popover with it.
        if (changes.changedCard(sessionId_) && shown_ && !reads_.cards().contains(sessionId_))
            hide();
    });
}

QmlRenamePopover::~QmlRenamePopover() {
    reads_.removeChangeObserver(observer_);
    hide();
}

void QmlRenamePopover::setDraft(const QString& draft) {
    if (draft == draft_)
        return;
    draft_ = draft;
    Q_EMIT draftChanged();
}

void QmlRenamePopover::open() {
    const auto card = reads_.cards().find(sessionId_);
    if (card == reads_.cards().end())
        return;
    const auto pane = reads_.sessionPaneNames().find(sessionId_);
    const auto paneName = pane == reads_.sessionPaneNames().end()
                              ? std::nullopt
                              : std::optional<std::string_view>(pane->second);
    setDraft(QString::fromStdString(card->second.resolvedCardTitle(paneName).title));
    if (shown_)
        return;
    shown_ = true;
    arrangement_.panelPopoverDidOpen(PanelPopover::rename(sessionId_));
    Q_EMIT shownChanged();
}

void QmlRenamePopover::commit(const QString& text) {
    if (!shown_)
        return;
    hide();
    actions_.commitRename(sessionId_, text.toStdString(), defaults_);
}

void QmlRenamePopover::cancel() {
    hide();
}

void QmlRenamePopover::lendKeyboard(QWindow* window) {
    if (window == nullptr || !shown_)
        return;
    if (!desktop_) {
        xcb_connection_t* connection = QtX11::connection();
        if (connection == nullptr) {
            // No window manager to ask: Qt activates the window its own way.
            window->requestActivate();
            return;
        }
        desktop_ = std::make_unique<RenameKeyboardDesktop>(connection, window);
    }
    keyboard_.borrow(*desktop_, static_cast<std::uint32_t>(window->winId()));
}

void QmlRenamePopover::hide() {
    if (!shown_)
        return;
    shown_ = false;
    if (desktop_)
        keyboard_.giveBack(*desktop_);
    arrangement_.panelPopoverDidClose(PanelPopover::rename(sessionId_));
    Q_EMIT shownChanged();
}

} // namespace vidav
