// The question coordinator, the application's one client of Codex's control socket: it connects, finds the
// threads the server has loaded, joins the live ones it may take over, accepts their user-input requests as
// questions, follows their resolutions, turns and ends, and writes the answers back.
#pragma once

#include "ZovirOrez/Codex/AnyCodableLike.h"
#include "ZovirOrez/Codex/CodexCLIQuestionService.h"
#include "ZovirOrez/Codex/CodexControlSocketTransport.h"
#include "ZovirOrez/Codex/CodexRequestID.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace asio {
class io_context;
}

namespace vidav {

/// Main thread only. Every callback it hands out (transport callbacks, request deadlines, send and write
/// outcomes) holds it weakly with the connection's generation, and does nothing once either is gone.
class CodexCLIQuestionCoordinator final : public CodexCLIQuestionService {
public:
    /// Where one question stands in Codex, whatever connection or request id carried it.
    struct Fact {
        std::string thread;
        std::string turn;
        /// The item id of the tool call that asks.
        std::string item;
        bool operator==(const Fact&) const = default;
    };

    /// One server request that Codex resolved, in its thread.
    struct Resolution {
        std::string thread;
        CodexRequestID request;
        bool operator==(const Resolution&) const = default;
    };

    struct FactHash {
        std::size_t operator()(const Fact& fact) const noexcept;
    };
    struct ResolutionHash {
        std::size_t operator()(const Resolution& resolution) const noexcept;
    };

    using TransportFactory =
        std::function<std::shared_ptr<CodexControlSocketTransporting>(const std::string&)>;
    /// Whether a live thread (lower-case UUID text) may be joined.
    using ResumePredicate = std::function<bool(const std::string&)>;

    /// Per-connection bounds.
    static constexpr std::size_t maxTracked = 512;
    static constexpr std::size_t maxOpen = 512;
    static constexpr std::size_t maxRetired = 4096;
    static constexpr std::size_t maxResolved = 4096;
    static constexpr std::size_t maxCompletedTurns = 512;
    static constexpr std::size_t maxItems = 32;
    static constexpr std::size_t maxPages = 8;
    static constexpr std::int64_t inventoryBudget = 256;
    static constexpr std::int64_t pageLimit = 100;
    static constexpr Duration requestDeadline = std::chrono::seconds{10};

    /// Makes no connection. `canResumeThread` absent lets every live thread be joined.
    CodexCLIQuestionCoordinator(std::string socketPath, MainQueue& mainQueue, ResumePredicate canResumeThread,
                                TransportFactory transportFactory);
    ~CodexCLIQuestionCoordinator() override;
    CodexCLIQuestionCoordinator(const CodexCLIQuestionCoordinator&) = delete;
    CodexCLIQuestionCoordinator& operator=(const CodexCLIQuestionCoordinator&) = delete;

    /// Real transports to the socket, their I/O on `io`.
    static TransportFactory socketTransportFactory(MainQueue& mainQueue, asio::io_context& io);

    void checkConnection() override;
    void observePendingQuestion(const std::string& threadID, const std::string& callID) override;
    void submit(const std::map<std::string, std::vector<std::string>>& answers,
                const CodexCLIRequestIdentity& identity,
                std::function<void(CodexCLIWriteOutcome)> completion) override;
    void abandonPresentation(const CodexCLIRequestIdentity& identity) override;
    void disconnect() override;

    CodexCLIConnectionState state() const { return state_; }
    /// Threads joined on this connection, for tests and the owner's diagnostics.
    const std::unordered_set<std::string>& joinedThreads() const { return joined_; }
    std::size_t openQuestionCount() const { return requests_.size(); }

    /// Whether a "thread/read" result (absent when the read failed or timed out) shows the thread `thread`
    /// (a UUID in lower-case canonical text), running in an absolute folder, active. The result's id may be
    /// in either case; `thread` must be lower case to match.
    static bool validActive(const AnyCodableLike* result, std::string_view thread);
    /// The lower-case canonical text of a UUID in either case; absent for anything else.
    static std::optional<std::string> normalThreadID(std::string_view text);

private:
    using Completion = std::function<void(const AnyCodableLike*)>;
    /// Runs `body` only while this coordinator exists and its generation is still `generation`.
    template <typename Body> auto guarded(Body body);

    void reset(CodexCLIConnectionState next);
    void emit(const CodexCLIQuestionEvent& event);
    void setState(CodexCLIConnectionState next);
    void connected();
    void initialized(CodexCLIWriteOutcome outcome);
    void rpc(const std::string& method, AnyCodableLike::Object params, Completion completion);
    void completeRPC(const CodexRequestID& id, const AnyCodableLike* result);
    void inventory(std::optional<std::string> target, std::optional<std::string> cursor,
                   std::unordered_set<std::string> seen, std::int64_t budget);
    void listed(const std::optional<std::string>& target, const std::unordered_set<std::string>& seen,
                std::int64_t budget, const AnyCodableLike* result);
    void readCandidate(const std::string& thread);
    bool tracked(const std::string& thread) const;
    std::size_t trackedCount() const { return joined_.size() + checking_.size(); }

    void receive(const CodexJSONRPCMessage& message);
    void notification(const std::string& method, const AnyCodableLike::Object& raw);
    void acceptQuestion(const AnyCodableLike* params, const CodexRequestID& requestID);
    /// Retires the open questions of `thread` that `which` selects, in the order they were accepted.
    void retireWhere(const std::function<bool(const CodexCLIRequestIdentity&)>& which);
    void retire(const CodexCLIRequestIdentity& identity);
    void loseCapability(const CodexCLIRequestIdentity& identity);
    void written(const CodexCLIRequestIdentity& identity, CodexCLIWriteOutcome outcome);

    std::string socketPath_;
    MainQueue& mainQueue_;
    ResumePredicate canResumeThread_;
    TransportFactory factory_;
    std::shared_ptr<CodexControlSocketTransporting> transport_;
    std::optional<std::string> generation_;
    CodexCLIConnectionState state_ = CodexCLIConnectionState::disconnected;
    std::int64_t nextRPC_ = 0;
    std::unordered_map<CodexRequestID, Completion> callbacks_;
    std::unordered_map<CodexRequestID, CancelHandle> deadlines_;
    std::unordered_set<std::string> joined_;
    std::unordered_map<std::string, std::string> checking_;
    std::unordered_map<CodexCLIRequestIdentity, CodexCLIQuestion> requests_;
    /// The open questions in the order they were accepted, for retiring and reporting in that order.
    std::vector<CodexCLIRequestIdentity> order_;
    std::unordered_map<CodexRequestID, CodexCLIRequestIdentity> reverse_;
    std::unordered_map<Fact, CodexCLIRequestIdentity, FactHash> facts_;
    std::unordered_set<Fact, FactHash> retired_;
    std::unordered_set<Resolution, ResolutionHash> resolvedAddresses_;
    std::unordered_map<std::string, std::unordered_set<std::string>> completedTurns_;
    std::unordered_map<std::string, std::string> currentTurns_;
    std::unordered_set<Fact, FactHash> abandoned_;
    std::unordered_set<CodexCLIRequestIdentity> unavailable_;
    std::unordered_set<CodexCLIRequestIdentity> submitted_;
    std::unordered_map<CodexCLIRequestIdentity, std::function<void(CodexCLIWriteOutcome)>> writes_;
    /// Callbacks hold this weakly: once the coordinator is gone they find it expired.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace vidav

template <> struct std::hash<vidav::CodexCLIQuestionCoordinator::Fact> {
    std::size_t operator()(const vidav::CodexCLIQuestionCoordinator::Fact& fact) const noexcept;
};

template <> struct std::hash<vidav::CodexCLIQuestionCoordinator::Resolution> {
    std::size_t operator()(const vidav::CodexCLIQuestionCoordinator::Resolution& resolution) const noexcept;
};
