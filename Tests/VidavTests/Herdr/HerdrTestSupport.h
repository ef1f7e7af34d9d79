// A real AppState whose herdr witness and herdr requests are scripted: the witness reports what a test
// emits, and each request to herdr's socket runs on the state's own request queues and answers, fails or
// waits as the test said.
#pragma once

#include "../AppState/AppStateTestSupport.h"
#include "Vidav/Jump/TerminalRouteChoice.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"

#include <algorithm>
#include <deque>
#include <expected>
#include <future>
#include <mutex>
#include <thread>

namespace vidav::testing {

struct FakeWitnessSubscriber : HerdrWitnessSubscriber {
    using HerdrWitnessSubscriber::HerdrWitnessSubscriber;

    std::mutex lock;
    std::vector<std::string> calls;
    /// The threads `start` and `stop` ran on.
    std::vector<std::thread::id> threads;

    void start() override { record("start"); }
    void stop() override {
        record("stop");
        HerdrWitnessSubscriber::stop();
    }
    void noteCapturedPane(const std::string& sessionId, const std::string& paneID) override {
        record("noteCapturedPane " + sessionId + " " + paneID);
    }
    /// Reports as the live witness would: the application state takes the event on its main queue.
    void emit(Event event) { report(std::move(event)); }

    std::vector<std::string> takeCalls() {
        const std::lock_guard guard(lock);
        return std::exchange(calls, {});
    }

private:
    void record(std::string call) {
        const std::lock_guard guard(lock);
        calls.push_back(std::move(call));
        threads.push_back(std::this_thread::get_id());
    }
};

/// herdr's socket as the tests script it. Requests come from the state's request queues.
struct ScriptedHerdr {
    template <typename T> using Answer = std::expected<T, std::string>;

    std::mutex lock;
    std::deque<Answer<std::vector<HerdrWorkspace>>> workspaceAnswers;
    std::deque<Answer<std::vector<HerdrTab>>> tabAnswers;
    std::deque<Answer<void>> renameAnswers;
    /// Each request as "<method> <time-out>" ("tab.rename <tab> <label> <time-out>").
    std::vector<std::string> requests;
    std::vector<std::thread::id> threads;
    /// No transport can be built for the socket.
    bool noTransport = false;
    /// While set, a request waits for it before it answers.
    std::shared_future<void> gate;
    std::promise<void> gateOpener;

    void hold() {
        const std::lock_guard guard(lock);
        gateOpener = std::promise<void>();
        gate = gateOpener.get_future().share();
    }
    void release() {
        std::promise<void> opener;
        {
            const std::lock_guard guard(lock);
            opener = std::move(gateOpener);
            gate = {};
        }
        opener.set_value();
    }
    /// The requests since the last call, sorted: each kind has its own queue, so kinds interleave freely.
    std::vector<std::string> takeRequests() {
        const std::lock_guard guard(lock);
        auto taken = std::exchange(requests, {});
        std::ranges::sort(taken);
        return taken;
    }

    HerdrClientFactory factory() {
        return [this](const std::string& path, double timeout) -> std::shared_ptr<HerdrLabelClient> {
            const std::lock_guard guard(lock);
            if (noTransport || path.empty())
                return nullptr;
            return std::make_shared<Client>(*this, timeout);
        };
    }

private:
    struct Client : HerdrLabelClient {
        ScriptedHerdr& herdr;
        double timeout;
        Client(ScriptedHerdr& herdr, double timeout) : herdr(herdr), timeout(timeout) {}

        template <typename T> Answer<T> next(std::deque<Answer<T>>& answers, std::string request) {
            std::shared_future<void> gate;
            {
                const std::lock_guard guard(herdr.lock);
                herdr.requests.push_back(request + " " + std::to_string(timeout).substr(0, 3));
                herdr.threads.push_back(std::this_thread::get_id());
                gate = herdr.gate;
            }
            if (gate.valid())
                gate.wait();
            const std::lock_guard guard(herdr.lock);
            if (answers.empty())
                return std::unexpected("herdr timeout");
            auto answer = std::move(answers.front());
            answers.pop_front();
            return answer;
        }
        Answer<std::vector<HerdrWorkspace>> workspaceList() override {
            return next(herdr.workspaceAnswers, "workspace.list");
        }
        Answer<std::vector<HerdrTab>> tabList() override { return next(herdr.tabAnswers, "tab.list"); }
        Answer<void> renameTab(const std::string& tabID, const std::string& label) override {
            return next(herdr.renameAnswers, "tab.rename " + tabID + " " + label);
        }
    };
};

struct HerdrFixture {
    ScriptedHerdr herdr;
    std::shared_ptr<FakeWitnessSubscriber> witness;
    int subscribersMade = 0;
    /// The socket the state resolves; none makes every request a failure before it is sent.
    std::optional<std::string> socketPath = "/run/user/herdr-test.sock";
    std::unique_ptr<AppStateFixture> app;

    explicit HerdrFixture(const std::function<void(AppStateServices&)>& adjust = {}) {
        app = std::make_unique<AppStateFixture>([this, adjust](AppStateServices& services) {
            services.herdrSubscribers = [this](HerdrWitnessSubscriber::Options options) {
                ++subscribersMade;
                witness = std::make_shared<FakeWitnessSubscriber>(std::move(options));
                return witness;
            };
            services.herdrClients = herdr.factory();
            services.herdrSocketPath = [this](const auto&) { return socketPath; };
            if (adjust)
                adjust(services);
        });
    }
    ~HerdrFixture() {
        // Nothing may still wait on the gate when the state's request queues wind down.
        if (herdr.gate.valid())
            herdr.release();
    }

    AppState& state() { return *app->state; }
    SettingsBackend& defaults() { return app->settings; }

    /// Counts the writes of the stored names from now on.
    void countNameWrites() {
        defaults().observeKey(std::string(SessionNameStore::defaultsKey), [this] { ++nameWrites; });
    }
    int nameWrites = 0;
    SessionNameStore::Records names() { return SessionNameStore::all(defaults()); }

    /// Starts the witness and lets its start run; the first label fetches it causes find herdr without
    /// workspaces or tabs.
    void startWitness() {
        {
            const std::lock_guard guard(herdr.lock);
            herdr.workspaceAnswers.push_back(std::vector<HerdrWorkspace>{});
            herdr.tabAnswers.push_back(std::vector<HerdrTab>{});
        }
        state().herdr().startWitnessSubscriber();
        state().herdr().waitForWitnessQueue();
        settle();
        herdr.takeRequests();
    }
    /// Emits `event` and applies it on the main queue.
    void emit(HerdrWitnessSubscriber::Event event) {
        witness->emit(std::move(event));
        app->queue.runPending();
    }
    void roster(std::vector<HerdrWitnessAgent> rows) {
        emit(HerdrWitnessSubscriber::Roster{std::move(rows)});
    }
    /// Lets every running herdr request answer and the state take the answers.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            state().herdr().waitForHerdrRequests();
            app->queue.runPending();
        }
    }

    SessionSnapshot& card(const std::string& id, const std::string& source = "claude") {
        SessionSnapshot& made = app->addCard(id);
        made.source = source;
        return made;
    }
    const SessionSnapshot& cardAt(const std::string& id) { return state().cards().at(id); }
    /// Makes a Claude card one the desktop chat app hosts: started from the chat app's entry point, running
    /// inside the chat app, with no terminal of its own.
    static SessionSnapshot& hostInTheChatApp(SessionSnapshot& card) {
        card.entrypoint = "claude-desktop";
        card.termBundleId = std::string(TerminalActivator::claudeDesktopBundleId);
        card.ttyPath.reset();
        return card;
    }

    /// The card that captured `pane` in its hook environment (and `tab`, when given).
    SessionSnapshot& panedCard(const std::string& id, const std::string& pane,
                               const std::optional<std::string>& tab = std::nullopt) {
        SessionSnapshot& made = card(id);
        made.capturedEnvironment["HERDR_PANE_ID"] = pane;
        if (tab)
            made.capturedEnvironment["HERDR_TAB_ID"] = *tab;
        return made;
    }

    /// The card keys each pane is joined to.
    std::map<std::string, std::string> joinedPanes() {
        std::map<std::string, std::string> panes;
        for (const auto& [key, row] : state().herdr().rosterRowsBySession())
            panes.emplace(key, row.paneID);
        return panes;
    }
};

inline HerdrWitnessAgent herdrRow(const std::string& pane,
                                  const std::optional<std::string>& session = std::nullopt,
                                  const std::optional<std::string>& tab = std::nullopt) {
    HerdrWitnessAgent row;
    row.paneID = pane;
    row.sessionID = session;
    row.agentStatus = "idle";
    row.tabID = tab;
    return row;
}

} // namespace vidav::testing
