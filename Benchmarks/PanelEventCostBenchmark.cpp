// What one plain hook event costs the main thread as the number of cards grows: the real hook server, the
// application state and the panel's view model under the panel window's QML, as the application wires them.
// Prints the main thread's CPU time per event with 10, 50, 200 and 400 cards and each one's ratio to 10
// cards.
#include "BenchmarkProbes.h"
#include "Vidav/AppState/AppState.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Panel/QmlPanelView.h"
#include "Vidav/Qt/Support/QtMainQueue.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/IoThread.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(VidavPlugin)

namespace vidav::benchmarks {
namespace {

using EventCostClock = std::chrono::steady_clock;

QGuiApplication& eventCostApplication() {
    static int argc = 1;
    static char name[] = "vidav-benchmark";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        return new QGuiApplication(argc, argv);
    }();
    return *application;
}

double threadCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

/// The application's main thread in one process: the state, the server, the view model and the window's QML.
class EventCostRig {
public:
    explicit EventCostRig(const std::string& socketPath) : socketPath_(socketPath) {
        state_ = std::make_unique<AppState>(VidavClock::system(), queue_, settings_);
        host_ = std::make_unique<AppStateHookServerHost>(*state_);
        server_ = std::make_unique<HookServer>(*host_, queue_, io_, VidavClock::system(), settings_);
        server_->start();
        QmlPanelView::Setup setup;
        setup.notchHeight = 32;
        setup.notchW = 180;
        setup.screenWidth = 1920;
        wells_ = std::make_unique<ConversationPreviewCenter>(
            ConversationPreviewCenter::Services{queue_, settings_, VidavClock::system(), {}, {}});
        view_ = std::make_unique<QmlPanelView>(*state_, queue_, settings_, l10n_, *wells_, std::move(setup));
        QQmlComponent component(&engine_);
        component.setData("import Vidav\nPanelWindow {}\n", QUrl());
        window_.reset(component.create());
        if (!window_)
            std::abort();
        window_->setProperty("panelModel", QVariant::fromValue<QObject*>(view_.get()));
        // Shown, so that the list lays out and draws its rows as on a screen.
        if (auto* quickWindow = qobject_cast<QQuickWindow*>(window_.get())) {
            quickWindow->contentItem()->setSize(quickWindow->size());
            quickWindow->show();
        }
        sender_ = std::thread([this] { sendWhenAsked(); });
    }

    ~EventCostRig() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        sender_.join();
        window_.reset();
        view_.reset();
        server_->stop();
        QCoreApplication::processEvents();
    }

    /// Sends `payload` through the socket and runs the main thread until the reply came back and every turn
    /// the event caused has run.
    void deliver(std::string payload) {
        const std::size_t target = replied_ + 1;
        {
            std::lock_guard lock(mutex_);
            outgoing_ = std::move(payload);
        }
        wake_.notify_all();
        // The main thread sleeps in its event loop as in the application: waiting costs it no CPU.
        const auto deadline = EventCostClock::now() + std::chrono::seconds{30};
        while (repliedCount_.load() < target) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (EventCostClock::now() > deadline)
                std::abort();
        }
        // The turns the event posted after its reply (the panel's refresh among them).
        QCoreApplication::processEvents();
        replied_ = target;
    }

    void openSessionList() {
        state_->setSurface(ZidizeSurface::sessionList());
        QCoreApplication::processEvents();
    }

    std::size_t cardCount() const { return state_->cards().size(); }

private:
    void sendWhenAsked() {
        while (true) {
            std::string payload;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || outgoing_.has_value(); });
                if (stopping_)
                    return;
                payload = std::move(*outgoing_);
                outgoing_.reset();
            }
            vidav::benchmarks::sendHookRequest(socketPath_, payload);
            ++repliedCount_;
            // Wakes the main thread's event loop to see the reply.
            QMetaObject::invokeMethod(
                &context_, [] {}, Qt::QueuedConnection);
        }
    }

    // First: the engine, the queue's context and the window need the application object.
    QGuiApplication& application_ = eventCostApplication();
    std::string socketPath_;
    QObject context_;
    QtMainQueue queue_{&context_};
    InMemorySettingsBackend settings_;
    IoThread io_;
    L10n l10n_{[] { return std::vector<std::string>{"en"}; }};
    std::unique_ptr<AppState> state_;
    std::unique_ptr<AppStateHookServerHost> host_;
    std::unique_ptr<HookServer> server_;
    std::unique_ptr<ConversationPreviewCenter> wells_;
    std::unique_ptr<QmlPanelView> view_;
    QQmlEngine engine_;
    std::unique_ptr<QObject> window_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::string> outgoing_;
    bool stopping_ = false;
    std::atomic<std::size_t> repliedCount_{0};
    std::size_t replied_ = 0;
    std::thread sender_;
};

std::string eventCostPayload(const std::string& event, const std::string& sessionId,
                             const std::string& extra) {
    return R"({"hook_event_name":")" + event + R"(","session_id":")" + sessionId + "\"" + extra + "}";
}

/// The main thread's CPU seconds per plain event with `cards` working cards, the session list open.
double mainThreadSecondsPerEvent(std::size_t cards, std::size_t events, const std::string& socketPath) {
    EventCostRig rig(socketPath);
    for (std::size_t i = 0; i < cards; ++i) {
        const std::string id = "card-" + std::to_string(i);
        rig.deliver(eventCostPayload("SessionStart", id,
                                     R"(,"cwd":"/work/project-)" + std::to_string(i % 7) +
                                         R"(","source":"startup")"));
        rig.deliver(eventCostPayload("UserPromptSubmit", id, R"(,"prompt":"go on")"));
    }
    if (rig.cardCount() != cards)
        std::abort();
    rig.openSessionList();
    // Warm up, then measure: each event starts or ends a tool on the next card.
    const auto toolEvent = [&](std::size_t i) {
        const std::string id = "card-" + std::to_string(i % cards);
        const bool starts = (i / cards) % 2 == 0;
        return eventCostPayload(starts ? "PreToolUse" : "PostToolUse", id,
                                R"(,"tool_name":"Bash","tool_use_id":"use-)" + std::to_string(i) +
                                    R"(","tool_input":{"command":"ls"}})");
    };
    for (std::size_t i = 0; i < cards; ++i)
        rig.deliver(toolEvent(i));
    const double started = threadCPUSeconds();
    for (std::size_t i = 0; i < events; ++i)
        rig.deliver(toolEvent(cards + i));
    return (threadCPUSeconds() - started) / static_cast<double>(events);
}

void BM_PlainEventMainThreadCostByCardCount(benchmark::State& run) {
    auto settings = std::make_shared<InMemorySettingsBackend>();
    SettingsStore::setDefaultsOverride(settings);
    char folder[] = "/tmp/vidav-event-cost.XXXXXX";
    const std::string directory = ::mkdtemp(folder);
    const std::string socketPath = directory + "/hook.sock";
    ::setenv("VIDAV_SOCKET_PATH", socketPath.c_str(), 1);
    for (auto _ : run) {
        const double base = mainThreadSecondsPerEvent(10, 400, socketPath);
        run.counters["us_per_event_10"] = base * 1e6;
        for (const std::size_t cards : {50, 200, 400}) {
            const double each = mainThreadSecondsPerEvent(cards, 400, socketPath);
            run.counters["us_per_event_" + std::to_string(cards)] = each * 1e6;
            run.counters["ratio_" + std::to_string(cards) + "_to_10"] = each / base;
        }
    }
    SettingsStore::setDefaultsOverride(nullptr);
    ::rmdir(directory.c_str());
}
BENCHMARK(BM_PlainEventMainThreadCostByCardCount)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace vidav::benchmarks
