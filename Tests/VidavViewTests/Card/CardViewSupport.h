// What the card view tests share: Claude Code's own bash turn (the shared fixture) sent through a view test's
// real state one payload at a time, and the conversation centre with its QML adapter over that state.
#pragma once

#include "ViewTestHost.h"

#include "Vidav/Card/CardPresenter.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/L10n/L10nPanelStrings.h"
#include "Vidav/Qt/Card/QmlConversationWells.h"
#include "Vidav/Qt/Card/QmlSessionCard.h"
#include "Vidav/Qt/Panel/QmlPanelView.h"
#include "Vidav/Qt/Support/FrameHoverGate.h"

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav::testing {

/// Sends the bash turn's payload `name` ("01-SessionStart" …), changed by `adjust`, and runs the state's
/// notices.
inline void sendBashTurnPayload(ViewTestHost& host, const std::string& name,
                                const std::function<void(JSONValue&)>& adjust = {}) {
    auto payload = parseJSON(readFile(sharedFixture(std::string("claude-code/bash-turn/") + name + ".json")));
    ASSERT_TRUE(payload.has_value()) << name;
    if (adjust)
        adjust(*payload);
    host.app.state->handleEvent(parseHookEvent(*payload));
    host.app.queue.runPending();
}

/// The centre on the host's queue, settings and clock, the pointer at the origin and motion reduced, and its
/// adapter; the caller lets the adapter go before the centre.
inline void makeViewTestWells(ViewTestHost& host, std::unique_ptr<ConversationPreviewCenter>& center,
                              std::unique_ptr<QmlConversationWells>& wells) {
    center = std::make_unique<ConversationPreviewCenter>(ConversationPreviewCenter::Services{
        host.app.queue, host.app.settings, host.app.clock.clock(),
        [] { return ConversationPreviewCenter::Point{}; }, [] { return true; }});
    wells = std::make_unique<QmlConversationWells>(*center, host.app.state->panel(), host.app.settings);
}

/// Runs the state's queue and the window's events until `done` holds, for at most 30 s (a real bridge or
/// agent is in the loop).
inline bool settleState(ViewTestHost& host, const std::function<bool()>& done) {
    return host.waitFor(
        [&] {
            host.app.queue.runPending();
            return done();
        },
        30000);
}

/// The panel window over the real view model with the session list open, `height` tall; null, and the test
/// failed, when it does not build.
inline std::unique_ptr<QmlPanelView> showPanelList(ViewTestHost& host, ConversationPreviewCenter& center,
                                                   int height) {
    host.app.state->setSurface(ZidizeSurface::sessionList());
    host.app.queue.runPending();
    QmlPanelView::Setup setup;
    setup.notchHeight = 32;
    setup.notchW = 180;
    setup.screenWidth = 1280;
    setup.clock = host.app.clock.clock();
    auto view = std::make_unique<QmlPanelView>(host.app.state->panel(), host.app.queue, host.app.settings,
                                               L10n::shared(), center, std::move(setup));
    host.app.queue.runPending();
    if (host.show("import Vidav\nPanelWindow {}\n",
                  {{"panelModel", QVariant::fromValue<QObject*>(view.get())}}) == nullptr)
        return nullptr;
    // As the application's panel backend does: the frame's hover at the resting pointer only when a frame
    // moves something.
    FrameHoverGate::install(*host.window());
    host.window()->resize(host.window()->width(), height);
    return view;
}

/// Lets the window draw a few frames, so what the bindings changed is on screen.
inline void drawFrames(ViewTestHost& host) {
    for (int i = 0; i < 3; ++i) {
        host.window()->requestUpdate();
        QTest::qWait(20);
    }
}

/// The cards one below the other in a window of their own, over the wells' adapter.
inline constexpr auto sessionCardGallery = R"(
import QtQuick
import Vidav
Rectangle {
    id: root
    width: 560; height: 900
    color: "#0b0c0f"
    required property ConversationWells wells
    required property var cards
    property bool reduceMotion: false
    Column {
        objectName: "cards"
        x: 10; y: 10
        width: 520
        spacing: 6
        Repeater {
            model: root.cards
            SessionCard {
                required property var modelData
                width: 520
                model: modelData
                wells: root.wells
                reduceMotion: root.reduceMotion
            }
        }
    }
}
)";

/// Shows `cards` in the gallery and lets it draw; false when the gallery does not build.
inline bool showCardGallery(ViewTestHost& host, QmlConversationWells& wells,
                            const std::vector<std::unique_ptr<QmlSessionCard>>& cards) {
    QVariantList list;
    for (const auto& card : cards)
        list.append(QVariant::fromValue<QObject*>(card.get()));
    if (host.show(sessionCardGallery, {{"wells", QVariant::fromValue<QObject*>(&wells)}, {"cards", list}},
                  {560, 900}, QColor("#0b0c0f")) == nullptr)
        return false;
    drawFrames(host);
    return true;
}

/// Presents each card as the panel's view model does, from the state's session and settings; the card of
/// `openWell` with its conversation well open.
inline void presentCards(ViewTestHost& host, const std::vector<std::unique_ptr<QmlSessionCard>>& cards,
                         const std::string& openWell = {}) {
    const L10nPanelStrings strings;
    const CardText text = [](std::string_view key, const std::vector<std::string>& arguments) {
        return L10n::shared().format(key, arguments);
    };
    for (const auto& card : cards) {
        const std::string id = card->sessionId().toStdString();
        const SessionSnapshot& session = host.app.state->sessions().at(id);
        const CardInputs inputs =
            cardInputsFromState(host.app.state->panel(), host.app.state->panel(), host.app.state->panel(),
                                host.app.state->panel(), id, id == openWell);
        card->present(CardPresenter::present(session, inputs, CardSettings::read(host.app.settings),
                                             host.app.clock.now(), strings, text),
                      CardSettings::read(host.app.settings));
    }
}

} // namespace vidav::testing
