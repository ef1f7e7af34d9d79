// Has Codex itself record its trust in the application's hook handlers: list the hooks, write the current
// hashes of ours that wait for trust with one batch edit of Codex's user configuration, and list again to
// confirm. The application never writes Codex's trust records itself.
#pragma once

#include "Vidav/CodexTrust/CodexHookTrustDetector.h"
#include "Vidav/CodexTrust/CodexTrustRPC.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Why a grant failed.
struct CodexHookTrustFailure {
    enum class Kind {
        /// Codex answered `method` ("hooks/list" or "config/batchWrite") with a JSON-RPC error.
        refused,
        /// No app-server connection.
        noClient,
        /// The first hook list failed otherwise (a time-out included).
        listFailed,
        /// Codex lists none of our handlers, or none of them can be granted while one still waits.
        noneOfOurs,
        /// The batch write failed otherwise.
        writeFailed,
        /// The confirming list failed, or does not show every written key as trusted.
        notConfirmed,
    };
    Kind kind = Kind::noClient;
    /// Only for `refused`.
    std::string method;
    std::int64_t code = 0;
    std::string message;

    static CodexHookTrustFailure of(Kind kind) { return {kind, {}, 0, {}}; }
    static CodexHookTrustFailure refused(std::string method, std::int64_t code, std::string message) {
        return {Kind::refused, std::move(method), code, std::move(message)};
    }
    bool operator==(const CodexHookTrustFailure&) const = default;
};

struct CodexHookTrustGrantOutcome {
    enum class Kind {
        /// Codex now reports `keys` (as it listed them, in the order written) as trusted.
        granted,
        failed,
        /// Nothing to grant: every enabled handler of ours is trusted.
        alreadyTrusted,
    };
    Kind kind = Kind::alreadyTrusted;
    std::vector<std::string> keys;
    /// Only for `failed`.
    CodexHookTrustFailure failure;

    static CodexHookTrustGrantOutcome granted(std::vector<std::string> keys) {
        return {Kind::granted, std::move(keys), {}};
    }
    static CodexHookTrustGrantOutcome failed(CodexHookTrustFailure failure) {
        return {Kind::failed, {}, std::move(failure)};
    }
    static CodexHookTrustGrantOutcome failed(CodexHookTrustFailure::Kind kind) {
        return failed(CodexHookTrustFailure::of(kind));
    }
    static CodexHookTrustGrantOutcome alreadyTrusted() { return {Kind::alreadyTrusted, {}, {}}; }
    bool operator==(const CodexHookTrustGrantOutcome&) const = default;
};

namespace CodexHookTrustGrant {

/// Every request of the grant waits this long for its answer.
inline constexpr double kRequestTimeoutSeconds = 15;

/// The listed hooks that can be granted, in list order: enabled, not managed, "untrusted" or "modified", and
/// with a hash.
std::vector<CodexListedHook> pendingForGrant(const std::vector<CodexListedHook>& hooks);
/// The "config/batchWrite" parameters that record `hooks` as trusted at their current hashes.
AnyCodableLike batchWriteParams(const std::vector<CodexListedHook>& hooks);
/// The "hooks/list" parameters: {"cwds": [the current home folder]}, read at each call.
AnyCodableLike listParams();

/// Sends one request with the grant's time-out; `completion` gets the client's answer unchanged. A client
/// that went away meanwhile answers `notConnected`.
void request(const std::weak_ptr<CodexTrustRPC>& client, std::string_view method, AnyCodableLike params,
             CodexTrustRPC::Completion completion);

/// The whole grant, one request after another; `completion` runs once, on the client's callback queue (at
/// once, without a client). Keeps no state between runs.
void run(std::weak_ptr<CodexTrustRPC> client, CodexHookTrustDetection detection,
         std::function<void(CodexHookTrustGrantOutcome)> completion);

} // namespace CodexHookTrustGrant

} // namespace vidav
