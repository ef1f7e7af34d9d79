// The question coordinator against a scripted transport on the manual main queue: the question types, the
// handshake and the generation fence, the request layer, the thread inventory, questions, notifications and
// answers.
#include "ZovirOrez/Codex/CodexCLIQuestionCoordinator.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace vidav {
namespace {

using Coordinator = CodexCLIQuestionCoordinator;
constexpr std::string_view kActiveThread = "0199a213-81c0-7800-8aa1-bbab2a035a53";

AnyCodableLike threadReadResult(std::string_view text) {
    auto parsed = parseJSON(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return AnyCodableLike::from(*parsed);
}

/// A "thread/read" result whose thread has `id`, `cwd` and `status` (JSON texts; an empty one is left out).
std::string threadReadText(const std::string& id, const std::string& cwd, const std::string& status) {
    std::string thread = "\"id\":\"" + id + "\"";
    if (!cwd.empty())
        thread += ",\"cwd\":" + cwd;
    if (!status.empty())
        thread += ",\"status\":" + status;
    return "{\"thread\":{" + thread + "}}";
}

TEST(CodexCLIQuestionCoordinatorTest, ValidActiveAsOneTable) {
    const std::string lower(kActiveThread);
    const std::string upper = "0199A213-81C0-7800-8AA1-BBAB2A035A53";
    const std::string active = R"({"type":"active","activeFlags":[]})";
    struct Case {
        const char* name;
        std::optional<std::string> result; // absent: the read failed
        std::string_view thread;
        bool valid;
    };
    const Case cases[] = {
        {"active in an absolute folder", threadReadText(lower, "\"/w\"", active), kActiveThread, true},
        {"an upper-case result id", threadReadText(upper, "\"/w\"", active), kActiveThread, true},
        {"an upper-case argument", threadReadText(lower, "\"/w\"", active), upper, false},
        {"another thread", threadReadText("0199a213-81c0-7800-8aa1-bbab2a035a54", "\"/w\"", active),
         kActiveThread, false},
        {"an id that is no UUID", threadReadText("thread-1", "\"/w\"", active), "thread-1", false},
        {"a relative folder", threadReadText(lower, "\"w\"", active), kActiveThread, false},
        {"an empty folder", threadReadText(lower, "\"\"", active), kActiveThread, false},
        {"no folder", threadReadText(lower, "", active), kActiveThread, false},
        {"idle", threadReadText(lower, "\"/w\"", R"({"type":"idle"})"), kActiveThread, false},
        {"not loaded", threadReadText(lower, "\"/w\"", R"({"type":"notLoaded"})"), kActiveThread, false},
        {"a bare string active", threadReadText(lower, "\"/w\"", "\"active\""), kActiveThread, false},
        {"an empty thread", R"({"thread":{}})", kActiveThread, false},
        {"an empty result", R"({})", kActiveThread, false},
        {"no result", std::nullopt, kActiveThread, false},
    };
    for (const auto& [name, text, thread, valid] : cases) {
        const std::optional<AnyCodableLike> result =
            text ? std::optional(threadReadResult(*text)) : std::nullopt;
        EXPECT_EQ(Coordinator::validActive(result ? &*result : nullptr, thread), valid) << name;
    }
}

TEST(CodexCLIQuestionCoordinatorTest, RecordsDifferingInOneFieldAreDifferentKeys) {
    std::unordered_set<Coordinator::Fact> facts{
        {"t", "u", "item-1"}, {"t", "u", "item-2"}, {"t", "u", "item-1"}};
    EXPECT_EQ(facts.size(), 2u);
    EXPECT_NE((Coordinator::Fact{"t", "u", "item-1"}), (Coordinator::Fact{"t", "u", "item-2"}));
    // The id's case counts: the integer 1 and the string "1" are two requests.
    std::unordered_set<Coordinator::Resolution> resolved{{"t", CodexRequestID::integer(1)},
                                                         {"t", CodexRequestID::string("1")},
                                                         {"t", CodexRequestID::integer(1)}};
    EXPECT_EQ(resolved.size(), 2u);
}

} // namespace
} // namespace vidav

namespace vidav {
namespace {

using ConnectionState = CodexCLIConnectionState;
using WriteOutcome = CodexCLIWriteOutcome;
using Event = CodexCLIQuestionEvent;
using namespace std::chrono_literals;

constexpr const char* kQcThread = "0199a213-81c0-7800-8aa1-bbab2a035a53";
constexpr const char* kQcOtherThread = "0199a213-81c0-7800-8aa1-bbab2a035a54";

AnyCodableLike qcJSON(std::string_view text) {
    auto parsed = parseJSON(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? AnyCodableLike::from(*parsed) : AnyCodableLike();
}

/// `pattern` with each "{}" replaced by the next argument and "{{" and "}}" by single braces.
template <typename... Arguments>
std::string qcFormat(std::string_view pattern, const Arguments&... arguments) {
    std::vector<std::string> texts;
    (texts.push_back((std::ostringstream() << arguments).str()), ...);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 2) == "{{" || pattern.substr(i, 2) == "}}") {
            out += pattern[i++];
        } else if (pattern.substr(i, 2) == "{}") {
            out += next < texts.size() ? texts[next++] : std::string();
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

/// The n-th thread id of a made-up inventory.
std::string qcThreadID(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

/// A transport that records what it is asked to send; written outcomes arrive on the main queue unless the
/// test holds them.
class QcScriptedTransport final : public CodexControlSocketTransporting {
public:
    explicit QcScriptedTransport(MainQueue& queue) : queue_(queue) {}
    void connect() override { ++connects; }
    void close() override { ++closes; }
    void sendEnvelope(const AnyCodableLike::Object& message,
                      std::function<void(WriteOutcome)> completion) override {
        sent.push_back(AnyCodableLike::object(message));
        if (holdWrites) {
            held.push_back(std::move(completion));
            return;
        }
        queue_.post([completion = std::move(completion)] { completion(WriteOutcome::written); });
    }

    std::vector<AnyCodableLike> sent;
    std::vector<std::function<void(WriteOutcome)>> held;
    bool holdWrites = false;
    int connects = 0;
    int closes = 0;

private:
    MainQueue& queue_;
};

class CodexCLIQuestionCoordinatorFlowTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    void make(CodexCLIQuestionCoordinator::ResumePredicate canResume = nullptr) {
        coordinator = std::make_unique<CodexCLIQuestionCoordinator>(
            "/tmp/x/app-server-control/app-server-control.sock", queue, std::move(canResume),
            [this](const std::string&) {
                transports.push_back(std::make_shared<QcScriptedTransport>(queue));
                return transports.back();
            });
        coordinator->onEvent = [this](const Event& event) { log.push_back(describe(event)); };
    }

    static std::string describe(const Event& event) {
        return std::visit(
            [](const auto& kind) -> std::string {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, Event::Connection>) {
                    const char* names[] = {"disconnected", "connecting", "connected", "unavailable"};
                    return std::string("connection:") + names[static_cast<int>(kind.state)];
                } else if constexpr (std::is_same_v<Kind, Event::Question>) {
                    return "question:" + kind.question.identity.requestID.description();
                } else if constexpr (std::is_same_v<Kind, Event::Resolved>) {
                    return "resolved:" + kind.identity.requestID.description();
                } else {
                    return "lost:" + kind.identity.requestID.description();
                }
            },
            event.kind);
    }

    QcScriptedTransport& transport() { return *transports.back(); }

    /// Hands `text` (one JSON-RPC message) to the current transport's receiver.
    void deliver(std::string_view text, QcScriptedTransport* to = nullptr) {
        auto& target = to != nullptr ? *to : transport();
        const auto message = CodexJSONRPC::parseMessage(text);
        ASSERT_TRUE(message.has_value()) << text;
        if (target.onEnvelope)
            target.onEnvelope(*message);
        queue.runPending();
    }

    /// The sent messages of `method`, in order.
    std::vector<AnyCodableLike> sentOf(std::string_view method, QcScriptedTransport* of = nullptr) {
        std::vector<AnyCodableLike> found;
        for (const auto& message : (of != nullptr ? *of : transport()).sent)
            if (const auto* name = message.member("method"); name != nullptr && name->asString() == method)
                found.push_back(message);
        return found;
    }

    static std::int64_t idOf(const AnyCodableLike& message) { return *message.member("id")->asInt(); }

    void reply(const AnyCodableLike& request, std::string_view result) {
        deliver(qcFormat(R"({{"id":{},"result":{}}})", idOf(request), result));
    }

    /// Connects and answers "initialize"; the full inventory's first list request is then outstanding.
    void connect() {
        coordinator->checkConnection();
        ASSERT_TRUE(transport().onConnected);
        transport().onConnected();
        queue.runPending();
        reply(sentOf("initialize").back(), "{}");
        ASSERT_EQ(coordinator->state(), ConnectionState::connected);
    }

    static std::string listResult(const std::vector<std::string>& ids, std::optional<std::string> cursor) {
        std::string data;
        for (const auto& id : ids)
            data += (data.empty() ? "\"" : ",\"") + id + "\"";
        return "{\"data\":[" + data + "],\"nextCursor\":" + (cursor ? "\"" + *cursor + "\"" : "null") + "}";
    }

    static std::string readResult(const std::string& thread, std::string_view status = "active",
                                  std::string_view cwd = "/w") {
        return qcFormat(R"({{"thread":{{"id":"{}","cwd":"{}","status":{{"type":"{}"}}}}}})", thread, cwd,
                        status);
    }

    /// Connects and joins `threads` through the full inventory.
    void connectJoining(const std::vector<std::string>& threads) {
        connect();
        reply(sentOf("thread/loaded/list").back(), listResult(threads, std::nullopt));
        for (const auto& read : sentOf("thread/read"))
            reply(read, readResult(*read.member("params")->member("threadId")->asString()));
        for (const auto& resume : sentOf("thread/resume"))
            reply(resume, readResult(*resume.member("params")->member("threadId")->asString()));
        ASSERT_EQ(coordinator->joinedThreads().size(), threads.size());
        log.clear();
    }

    /// A user-input request; `questions` is the JSON array text.
    static std::string
    ask(std::string_view id, std::string_view thread = kQcThread, std::string_view turn = "u1",
        std::string_view item = "call-1",
        std::string_view questions = R"([{"id":"q1","header":"H","question":"Which?",)"
                                     R"("isOther":false,"isSecret":false,"options":null}])") {
        return qcFormat(R"({{"id":{},"method":"item/tool/requestUserInput","params":{{"threadId":"{}",)"
                        R"("turnId":"{}","itemId":"{}","isBlocking":true,"questions":{}}}}})",
                        id, thread, turn, item, questions);
    }

    /// The identity of the question accepted last.
    std::optional<CodexCLIRequestIdentity> lastQuestion;
    std::vector<CodexCLIQuestion> questions;

    void captureQuestions() {
        coordinator->onEvent = [this](const Event& event) {
            if (const auto* question = std::get_if<Event::Question>(&event.kind)) {
                questions.push_back(question->question);
                lastQuestion = question->question.identity;
            }
            log.push_back(describe(event));
        };
    }

    ManualMainQueue queue;
    std::vector<std::shared_ptr<QcScriptedTransport>> transports;
    std::unique_ptr<CodexCLIQuestionCoordinator> coordinator;
    std::vector<std::string> log;
};

// MARK: Types

TEST(CodexCLIQuestionTypesTest, ValuesCompareByEveryField) {
    const CodexCLIRequestIdentity base{"g1", CodexRequestID::integer(1), kQcThread, "u", "i"};
    auto otherConnection = base;
    otherConnection.connectionID = "g2";
    auto stringID = base;
    stringID.requestID = CodexRequestID::string("1");
    EXPECT_NE(base, otherConnection);
    EXPECT_NE(base, stringID);
    const std::unordered_set<CodexCLIRequestIdentity> identities{base, otherConnection, stringID, base};
    EXPECT_EQ(identities.size(), 3u);

    CodexCLIQuestionItem absent{"q", "h", "text", std::nullopt, false, false};
    auto empty = absent;
    empty.options = std::vector<CodexCLIQuestionOption>{};
    EXPECT_NE(absent, empty);
}

TEST(CodexCLIQuestionTypesTest, DisplayHeadlineIsOneCleanLine) {
    CodexCLIQuestionItem item{"q", "h", " \t\n ", std::nullopt, false, false};
    EXPECT_EQ(item.displayHeadline(), std::nullopt);
    item.question = std::string(121, 'a');
    EXPECT_EQ(item.displayHeadline(), std::string(120, 'a') + "…");
    item.question = "Pick\none";
    EXPECT_EQ(item.displayHeadline(), "Pick one");
}

// MARK: Connection

TEST_F(CodexCLIQuestionCoordinatorFlowTest, HandshakeThenExactlyInitializedThenTheInventory) {
    connect();
    ASSERT_GE(transport().sent.size(), 3u);
    EXPECT_EQ(
        transport().sent[0],
        qcJSON(R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"quillmere_cli_questions",)"
               R"("version":"1"},"capabilities":{"experimentalApi":true}}})"));
    EXPECT_EQ(transport().sent[1], qcJSON(R"({"method":"initialized"})"));
    queue.runPending();
    EXPECT_EQ(transport().sent[2],
              qcJSON(R"({"id":2,"method":"thread/loaded/list","params":{"limit":100}})"));
    EXPECT_EQ(log, (std::vector<std::string>{"connection:connecting", "connection:connected"}));
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, AFailedInitializeLeavesItUnavailableWithoutInitialized) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"an error reply", [this] { deliver(R"({"id":1,"error":{"code":-32600,"message":"no"}})"); }},
        {"a reply without result", [this] { deliver(R"({"id":1})"); }},
        {"ten seconds of silence", [this] { queue.advance(10s); }},
        {"a send not written",
         [this] {
             transport().held.back()(WriteOutcome::failedBeforeWrite);
             queue.runPending();
         }},
    };
    for (const auto& [name, failure] : cases) {
        make();
        log.clear();
        coordinator->checkConnection();
        transport().holdWrites = std::string(name) == "a send not written";
        transport().onConnected();
        queue.runPending();
        queue.advance(9s);
        ASSERT_EQ(coordinator->state(), ConnectionState::connecting) << name;
        failure();
        EXPECT_EQ(coordinator->state(), ConnectionState::unavailable) << name;
        EXPECT_TRUE(sentOf("initialized", transports.back().get()).empty()) << name;
        EXPECT_EQ(log.back(), "connection:unavailable") << name;
        EXPECT_EQ(transport().closes, 1) << name;
    }
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, CheckConnectionRestartsAnAttemptButNotAConnection) {
    coordinator->checkConnection();
    auto first = transports.back();
    coordinator->checkConnection();
    ASSERT_EQ(transports.size(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"connection:connecting", "connection:disconnected",
                                             "connection:connecting"}));
    EXPECT_EQ(first->closes, 1);
    EXPECT_FALSE(first->onConnected);
    // The old transport's late callbacks, had it kept them, find another generation.
    log.clear();
    transport().onConnected();
    queue.runPending();
    reply(sentOf("initialize").back(), "{}");
    ASSERT_EQ(coordinator->state(), ConnectionState::connected);
    const auto sentBefore = transport().sent.size();
    coordinator->checkConnection();
    EXPECT_EQ(transports.size(), 2u);
    EXPECT_EQ(transport().sent.size(), sentBefore);

    // Request ids keep rising across a reset.
    const auto lastID = idOf(sentOf("thread/loaded/list").back());
    coordinator->disconnect();
    coordinator->checkConnection();
    transport().onConnected();
    EXPECT_EQ(idOf(sentOf("initialize").back()), lastID + 1);
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, TheOldTransportsLateCallbacksChangeNothing) {
    coordinator->checkConnection();
    auto first = transports.back();
    const auto connected = first->onConnected;
    const auto closed = first->onClosed;
    coordinator->checkConnection();
    log.clear();
    connected();
    closed();
    queue.runPending();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(first->sent.empty());
    EXPECT_EQ(coordinator->state(), ConnectionState::connecting);
}

// MARK: Inventory

TEST_F(CodexCLIQuestionCoordinatorFlowTest, PagesAreBoundedByBudgetCursorsAndCount) {
    connect();
    std::vector<std::string> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(qcThreadID(i));
    reply(sentOf("thread/loaded/list").back(), listResult(hundred, "c1"));
    auto lists = sentOf("thread/loaded/list");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(*lists[1].member("params"), qcJSON(R"({"limit":100,"cursor":"c1"})"));
    std::vector<std::string> fifty;
    for (int i = 100; i < 150; ++i)
        fifty.push_back(qcThreadID(i));
    reply(lists[1], listResult(fifty, std::nullopt));
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 2u);
    EXPECT_EQ(sentOf("thread/read").size(), 150u);

    // Entries that are no thread id still cost budget, an empty page costs one, a repeated cursor ends it.
    make();
    connect();
    const std::vector<std::string> junk(100, "not-a-thread");
    reply(sentOf("thread/loaded/list").back(), listResult(junk, "a"));
    reply(sentOf("thread/loaded/list").back(), listResult(junk, "b"));
    EXPECT_EQ(*sentOf("thread/loaded/list").back().member("params"), qcJSON(R"({"limit":56,"cursor":"b"})"));
    reply(sentOf("thread/loaded/list").back(), listResult({}, "c"));
    EXPECT_EQ(*sentOf("thread/loaded/list").back().member("params"), qcJSON(R"({"limit":55,"cursor":"c"})"));
    reply(sentOf("thread/loaded/list").back(), listResult({}, "a"));
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 4u);
    EXPECT_TRUE(sentOf("thread/read").empty());

    // An empty cursor ends it; so do eight pages.
    make();
    connect();
    reply(sentOf("thread/loaded/list").back(), listResult({}, ""));
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 1u);
    make();
    connect();
    for (int page = 0; page < 8; ++page)
        reply(sentOf("thread/loaded/list").back(), listResult({}, "p" + std::to_string(page)));
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 8u);
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, AtMost512ThreadsAreJoinedOrUnderCheck) {
    connect();
    for (int page = 0; page < 3; ++page) {
        std::vector<std::string> ids;
        for (int i = 0; i < 100; ++i)
            ids.push_back(qcThreadID(page * 100 + i));
        reply(sentOf("thread/loaded/list").back(), listResult(ids, "c" + std::to_string(page)));
    }
    EXPECT_EQ(sentOf("thread/read").size(), 256u);
    for (int i = 1000; i < 1256; ++i)
        coordinator->observePendingQuestion(qcThreadID(i), "call");
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 3u + 256u);
    coordinator->observePendingQuestion(qcThreadID(2000), "call");
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 3u + 256u);
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, ATargetedCheckReadsWhereItFindsItsThread) {
    connect();
    reply(sentOf("thread/loaded/list").back(), listResult({}, std::nullopt));
    const std::string upper = "0199A213-81C0-7800-8AA1-BBAB2A035A53";
    // Checks that send nothing.
    coordinator->observePendingQuestion("not-a-uuid", "call");
    coordinator->observePendingQuestion(kQcThread, "");
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 1u);

    coordinator->observePendingQuestion(upper, "call");
    coordinator->observePendingQuestion(kQcThread, "call"); // under check already
    ASSERT_EQ(sentOf("thread/loaded/list").size(), 2u);
    reply(sentOf("thread/loaded/list").back(), listResult({qcThreadID(1)}, "next"));
    ASSERT_EQ(sentOf("thread/loaded/list").size(), 3u);
    reply(sentOf("thread/loaded/list").back(), listResult({upper, qcThreadID(2)}, "more"));
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 3u);
    const auto reads = sentOf("thread/read");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(*reads[0].member("params"),
              qcJSON(qcFormat(R"({{"threadId":"{}","includeTurns":false}})", kQcThread)));
    reply(reads[0], readResult(upper));
    const auto resumes = sentOf("thread/resume");
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_EQ(*resumes[0].member("params"),
              qcJSON(qcFormat(R"({{"threadId":"{}","excludeTurns":true}})", kQcThread)));
    reply(resumes[0], readResult(kQcThread));
    EXPECT_TRUE(coordinator->joinedThreads().contains(kQcThread));
    coordinator->observePendingQuestion(upper, "call"); // joined
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 3u);

    // A thread never listed ends its check when the pages run out: a new observation checks it again.
    coordinator->observePendingQuestion(kQcOtherThread, "call");
    reply(sentOf("thread/loaded/list").back(), listResult({qcThreadID(3)}, std::nullopt));
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 4u);
    coordinator->observePendingQuestion(kQcOtherThread, "call");
    EXPECT_EQ(sentOf("thread/loaded/list").size(), 5u);
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, OnlyAnActiveReadThatMayBeResumedIsResumed) {
    struct Case {
        const char* name;
        std::string read;
        bool mayResume;
        bool resumes;
    };
    const Case cases[] = {
        {"active", readResult(kQcThread), true, true},
        {"idle", readResult(kQcThread, "idle"), true, false},
        {"a relative folder", readResult(kQcThread, "active", "w"), true, false},
        {"another thread", readResult(kQcOtherThread), true, false},
        {"refused by the owner", readResult(kQcThread), false, false},
    };
    for (const auto& entry : cases) {
        make([&](const std::string& thread) {
            EXPECT_EQ(thread, kQcThread);
            return entry.mayResume;
        });
        connect();
        reply(sentOf("thread/loaded/list").back(), listResult({kQcThread}, std::nullopt));
        reply(sentOf("thread/read").back(), entry.read);
        EXPECT_EQ(sentOf("thread/resume").size(), entry.resumes ? 1u : 0u) << entry.name;
        if (entry.resumes)
            reply(sentOf("thread/resume").back(), readResult(kQcThread));
        EXPECT_EQ(coordinator->joinedThreads().contains(kQcThread), entry.resumes) << entry.name;
    }
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, ARepliesUnderAnOldCheckTokenChangeNothing) {
    connect();
    reply(sentOf("thread/loaded/list").back(), listResult({kQcThread}, std::nullopt));
    const auto oldRead = sentOf("thread/read").back();
    // The thread closes, which ends its check; a new observation starts another.
    deliver(qcFormat(R"({{"method":"thread/closed","params":{{"threadId":"{}"}}}})", kQcThread));
    coordinator->observePendingQuestion(kQcThread, "call");
    const auto newList = sentOf("thread/loaded/list").back();
    reply(oldRead, readResult(kQcThread));
    EXPECT_TRUE(sentOf("thread/resume").empty());
    reply(newList, listResult({kQcThread}, std::nullopt));
    reply(sentOf("thread/read").back(), readResult(kQcThread));
    ASSERT_EQ(sentOf("thread/resume").size(), 1u);
}

// MARK: Questions

TEST_F(CodexCLIQuestionCoordinatorFlowTest, RequestsAreAcceptedOnlyWhenWellFormedAndNew) {
    const std::string item =
        R"({"id":"q1","header":"H","question":"Which?","isOther":false,"isSecret":false)";
    struct Case {
        const char* name;
        std::vector<std::string> before; // messages delivered first
        std::string request;             // the request whose fate is checked, as id 7
        bool accepted;
    };
    const auto closing = [](std::string_view method, std::string_view turn) {
        return qcFormat(R"({{"method":"{}","params":{{"threadId":"{}","turn":{{"id":"{}"}}}}}})", method,
                        kQcThread, turn);
    };
    const auto itemsOfCount = [](int count) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += qcFormat(R"({}{{"id":"q{}","header":"","question":"","isOther":true,"isSecret":false}})",
                             i == 0 ? "" : ",", i);
        return ask("7", kQcThread, "u1", "call-1", "[" + list + "]");
    };
    const Case cases[] = {
        {"well formed", {}, ask("7"), true},
        {"a thread not joined", {}, ask("7", kQcOtherThread), false},
        {"the thread in upper case", {}, ask("7", "0199A213-81C0-7800-8AA1-BBAB2A035A53"), true},
        {"isBlocking missing",
         {},
         R"({"id":7,"method":"item/tool/requestUserInput","params":{"threadId":")" + std::string(kQcThread) +
             R"(","turnId":"u1","itemId":"call-1","questions":[)" + item + "}]}}",
         false},
        {"no questions", {}, ask("7", kQcThread, "u1", "call-1", "[]"), false},
        {"33 questions", {}, itemsOfCount(33), false},
        {"32 questions", {}, itemsOfCount(32), true},
        {"duplicate item ids",
         {},
         ask("7", kQcThread, "u1", "call-1", "[" + item + "}," + item + "}]"),
         false},
        {"an item without header",
         {},
         ask("7", kQcThread, "u1", "call-1",
             R"([{"id":"q1","question":"Which?","isOther":false,"isSecret":false}])"),
         false},
        {"options a string",
         {},
         ask("7", kQcThread, "u1", "call-1", "[" + item + R"(,"options":"a"}])"),
         false},
        {"an option without description",
         {},
         ask("7", kQcThread, "u1", "call-1", "[" + item + R"(,"options":[{"label":"a"}]}])"),
         false},
        {"an empty option object",
         {},
         ask("7", kQcThread, "u1", "call-1", "[" + item + R"(,"options":[{}]}])"),
         false},
        {"options of labels and descriptions",
         {},
         ask("7", kQcThread, "u1", "call-1", "[" + item + R"(,"options":[{"label":"a","description":""}]}])"),
         true},
        {"a completed turn", {closing("turn/completed", "u1")}, ask("7"), false},
        {"a turn not current", {closing("turn/started", "u2")}, ask("7"), false},
        {"the current turn", {closing("turn/started", "u1")}, ask("7"), true},
        {"a request id already open", {ask("7", kQcThread, "u1", "call-0")}, ask("7"), false},
        {"a fact open", {ask("6")}, ask("7"), false},
        {"a fact retired",
         {ask("6"),
          qcFormat(R"({{"method":"serverRequest/resolved","params":{{"threadId":"{}","requestId":6}}}})",
                   kQcThread)},
         ask("7"),
         false},
        {"a resolution seen before the request",
         {qcFormat(R"({{"method":"serverRequest/resolved","params":{{"threadId":"{}","requestId":7}}}})",
                   kQcThread)},
         ask("7"),
         false},
    };
    for (const auto& entry : cases) {
        make();
        captureQuestions();
        connectJoining({kQcThread});
        for (const auto& message : entry.before)
            deliver(message);
        log.clear();
        deliver(entry.request);
        const bool accepted = std::ranges::find(log, "question:7") != log.end();
        EXPECT_EQ(accepted, entry.accepted) << entry.name;
        EXPECT_EQ(transport().sent.size(), sentOf("thread/loaded/list").size() + 4u)
            << entry.name << ": nothing is answered";
    }
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, AcceptedQuestionsKeepOptionsAsSent) {
    captureQuestions();
    connectJoining({kQcThread});
    deliver(ask("7", kQcThread, "u1", "call-1",
                R"([{"id":"a","header":"H","question":"Q","isOther":true,"isSecret":true,"options":null},)"
                R"({"id":"b","header":"","question":"","isOther":false,"isSecret":false,"options":[]},)"
                R"({"id":"c","header":"","question":"","isOther":false,"isSecret":false,)"
                R"("options":[{"label":"Yes","description":"go"}]}])"));
    ASSERT_EQ(questions.size(), 1u);
    const auto& question = questions[0];
    EXPECT_EQ(question.identity,
              (CodexCLIRequestIdentity{question.identity.connectionID, CodexRequestID::integer(7), kQcThread,
                                       "u1", "call-1"}));
    EXPECT_TRUE(question.isBlocking);
    ASSERT_EQ(question.questions.size(), 3u);
    EXPECT_EQ(question.questions[0], (CodexCLIQuestionItem{"a", "H", "Q", std::nullopt, true, true}));
    EXPECT_EQ(question.questions[1].options, std::vector<CodexCLIQuestionOption>{});
    EXPECT_EQ(question.questions[2].options, (std::vector<CodexCLIQuestionOption>{{"Yes", "go"}}));
}

// MARK: Notifications

TEST_F(CodexCLIQuestionCoordinatorFlowTest, NotificationsRetireTheQuestionsTheyEnd) {
    connectJoining({kQcThread, kQcOtherThread});
    deliver(ask("1", kQcThread, "u1", "i1"));
    deliver(ask("2", kQcThread, "u1", "i2"));
    deliver(ask("3", kQcOtherThread, "u1", "i3"));
    const auto notify = [&](std::string_view method, std::string_view thread, std::string_view extra) {
        deliver(qcFormat(R"({{"method":"{}","params":{{"threadId":"{}"{}}}}})", method, thread, extra));
    };
    log.clear();
    // A string "1" is another request than the integer 1.
    notify("serverRequest/resolved", kQcThread, R"(,"requestId":"1")");
    EXPECT_TRUE(log.empty());
    notify("serverRequest/resolved", kQcOtherThread, R"(,"requestId":1)");
    EXPECT_TRUE(log.empty()) << "another thread's resolution";
    notify("serverRequest/resolved", kQcThread, R"(,"requestId":1)");
    EXPECT_EQ(log, std::vector<std::string>{"resolved:1"});

    // "turn/started" retires the thread's other turns, "turn/completed" only its own.
    log.clear();
    notify("turn/started", kQcThread, R"(,"turnId":"u1")");
    EXPECT_TRUE(log.empty());
    deliver(ask("4", kQcThread, "u1", "i4"));
    notify("turn/completed", kQcThread, R"(,"turn":{"id":"u0"})");
    EXPECT_EQ(log, std::vector<std::string>{"question:4"});
    notify("turn/started", kQcThread, R"(,"turn":{"id":"u2"})");
    EXPECT_EQ(log, (std::vector<std::string>{"question:4", "resolved:2", "resolved:4"}));
    log.clear();
    deliver(ask("5", kQcThread, "u2", "i5"));
    notify("turn/completed", kQcThread, R"(,"turn":{"id":"u2"})");
    EXPECT_EQ(log, (std::vector<std::string>{"question:5", "resolved:5"}));

    // "thread/closed" retires and unjoins.
    log.clear();
    notify("thread/closed", kQcOtherThread, "");
    EXPECT_EQ(log, std::vector<std::string>{"resolved:3"});
    EXPECT_FALSE(coordinator->joinedThreads().contains(kQcOtherThread));
    deliver(ask("6", kQcOtherThread, "u9", "i6"));
    EXPECT_EQ(log, std::vector<std::string>{"resolved:3"});
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, PerConnectionBoundsResetToUnavailable) {
    connectJoining({kQcThread});
    for (int i = 0; i < 4096; ++i)
        deliver(
            qcFormat(R"({{"method":"serverRequest/resolved","params":{{"threadId":"{}","requestId":{}}}}})",
                     kQcThread, 1000 + i));
    EXPECT_EQ(coordinator->state(), ConnectionState::connected);
    deliver(qcFormat(R"({{"method":"serverRequest/resolved","params":{{"threadId":"{}","requestId":1}}}})",
                     kQcThread));
    EXPECT_EQ(coordinator->state(), ConnectionState::unavailable);

    make();
    connectJoining({kQcThread});
    for (int i = 0; i < 512; ++i)
        deliver(qcFormat(R"({{"method":"turn/completed","params":{{"threadId":"{}","turnId":"t{}"}}}})",
                         kQcThread, i));
    deliver(
        qcFormat(R"({{"method":"turn/completed","params":{{"threadId":"{}","turnId":"t0"}}}})", kQcThread));
    EXPECT_EQ(coordinator->state(), ConnectionState::connected);
    deliver(
        qcFormat(R"({{"method":"turn/completed","params":{{"threadId":"{}","turnId":"t512"}}}})", kQcThread));
    EXPECT_EQ(coordinator->state(), ConnectionState::unavailable);
    EXPECT_EQ(log.back(), "connection:unavailable");
}

// MARK: Answers

TEST_F(CodexCLIQuestionCoordinatorFlowTest, SubmitWritesExactlyTheAnswerObject) {
    captureQuestions();
    connectJoining({kQcThread});
    deliver(ask("12"));
    ASSERT_TRUE(lastQuestion);
    std::vector<WriteOutcome> outcomes;
    coordinator->submit({{"q1", {"Yes"}}}, *lastQuestion,
                        [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    EXPECT_EQ(transport().sent.back(),
              qcJSON(R"({"id":12,"result":{"answers":{"q1":{"answers":["Yes"]}}}})"));
    queue.runPending();
    EXPECT_EQ(outcomes, std::vector<WriteOutcome>{WriteOutcome::written});
    EXPECT_EQ(coordinator->openQuestionCount(), 1u) << "open until Codex resolves it";

    // A string request id is written back as a string.
    deliver(ask("\"s-1\"", kQcThread, "u1", "call-2"));
    coordinator->submit({{"q1", {"a", "b"}}}, *lastQuestion,
                        [&](WriteOutcome outcome) { outcomes.push_back(outcome); });
    EXPECT_EQ(transport().sent.back(),
              qcJSON(R"({"id":"s-1","result":{"answers":{"q1":{"answers":["a","b"]}}}})"));
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, RefusedSubmitsFailBeforeWriting) {
    captureQuestions();
    connectJoining({kQcThread});
    deliver(ask("7", kQcThread, "u1", "call-1",
                R"([{"id":"q1","header":"","question":"","isOther":true,"isSecret":false},)"
                R"({"id":"q2","header":"","question":"","isOther":true,"isSecret":false}])"));
    const auto open = *lastQuestion;
    deliver(ask("8", kQcThread, "u1", "call-2"));
    const auto abandoned = *lastQuestion;
    coordinator->abandonPresentation(abandoned);
    coordinator->abandonPresentation(abandoned);
    EXPECT_EQ(std::ranges::count(log, "lost:8"), 1);
    auto oldConnection = open;
    oldConnection.connectionID = "00000000-0000-4000-8000-000000000000";
    using Answers = std::map<std::string, std::vector<std::string>>;
    struct Case {
        const char* name;
        Answers answers;
        CodexCLIRequestIdentity identity;
    };
    const Case cases[] = {
        {"an unknown key", {{"q3", {"x"}}}, open},
        {"no answers", {}, open},
        {"an empty list", {{"q1", {}}}, open},
        {"an empty string", {{"q1", {"x", ""}}}, open},
        {"an old identity", {{"q1", {"x"}}}, oldConnection},
        {"an abandoned question", {{"q1", {"x"}}}, abandoned},
    };
    const auto sentBefore = transport().sent.size();
    for (const auto& [name, answers, identity] : cases) {
        std::optional<WriteOutcome> outcome;
        coordinator->submit(answers, identity, [&](WriteOutcome got) { outcome = got; });
        EXPECT_EQ(outcome, WriteOutcome::failedBeforeWrite) << name;
    }
    EXPECT_EQ(transport().sent.size(), sentBefore);
    // One answered item of two is fine; a second submit is not.
    std::vector<WriteOutcome> outcomes;
    coordinator->submit({{"q2", {"x"}}}, open, [&](WriteOutcome got) { outcomes.push_back(got); });
    coordinator->submit({{"q2", {"x"}}}, open, [&](WriteOutcome got) { outcomes.push_back(got); });
    EXPECT_EQ(outcomes, std::vector<WriteOutcome>{WriteOutcome::failedBeforeWrite});
    queue.runPending();
    EXPECT_EQ(outcomes, (std::vector<WriteOutcome>{WriteOutcome::failedBeforeWrite, WriteOutcome::written}));
}

TEST_F(CodexCLIQuestionCoordinatorFlowTest, WriteOutcomesOrderEventsAndCompletions) {
    captureQuestions();
    connectJoining({kQcThread});
    transport().holdWrites = true;
    std::vector<std::string> order;
    coordinator->onEvent = [&](const Event& event) {
        if (const auto* question = std::get_if<Event::Question>(&event.kind))
            lastQuestion = question->question.identity;
        order.push_back(describe(event));
    };
    const auto record = [&](WriteOutcome outcome) {
        const char* names[] = {"written", "failedBeforeWrite", "deliveryUncertain"};
        order.push_back(std::string("write:") + names[static_cast<int>(outcome)]);
    };

    // A failed write: the question is lost first, then the completion; a second submit fails before writing.
    deliver(ask("1", kQcThread, "u1", "i1"));
    const auto first = *lastQuestion;
    coordinator->submit({{"q1", {"x"}}}, first, record);
    transport().held.back()(WriteOutcome::deliveryUncertain);
    coordinator->submit({{"q1", {"x"}}}, first, record);
    EXPECT_EQ(order, (std::vector<std::string>{"question:1", "lost:1", "write:deliveryUncertain",
                                               "write:failedBeforeWrite"}));

    // Retired during the write: uncertain, then resolved; the transport's late outcome is dropped.
    order.clear();
    deliver(ask("2", kQcThread, "u1", "i2"));
    coordinator->submit({{"q1", {"x"}}}, *lastQuestion, record);
    deliver(qcFormat(R"({{"method":"serverRequest/resolved","params":{{"threadId":"{}","requestId":2}}}})",
                     kQcThread));
    transport().held.back()(WriteOutcome::written);
    EXPECT_EQ(order, (std::vector<std::string>{"question:2", "write:deliveryUncertain", "resolved:2"}));

    // A reset: pending writes uncertain, one loss per open question not already lost, then the state.
    order.clear();
    deliver(ask("3", kQcThread, "u1", "i3"));
    coordinator->submit({{"q1", {"x"}}}, *lastQuestion, record);
    deliver(ask("4", kQcThread, "u1", "i4"));
    const auto pending = transport().held.back();
    transport().onClosed();
    pending(WriteOutcome::written);
    EXPECT_EQ(order, (std::vector<std::string>{"question:3", "question:4", "write:deliveryUncertain",
                                               "lost:3", "lost:4", "connection:unavailable"}));
}

} // namespace
} // namespace vidav
