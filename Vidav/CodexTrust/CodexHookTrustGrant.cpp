#include "Vidav/CodexTrust/CodexHookTrustGrant.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>
#include <map>
#include <utility>

namespace vidav::CodexHookTrustGrant {
namespace {

using Failure = CodexHookTrustFailure::Kind;
using Outcome = CodexHookTrustGrantOutcome;
using Done = std::function<void(Outcome)>;

// A JSON-RPC error is Codex refusing `method`; every other failure is `otherwise`.
Outcome requestFailure(const CodexAppServerError& error, const char* method, Failure otherwise) {
    if (error.kind == CodexAppServerError::Kind::requestFailed)
        return Outcome::failed(CodexHookTrustFailure::refused(method, error.code, error.message));
    return Outcome::failed(otherwise);
}

// The third step: the confirming list shows every written key as trusted.
void confirmGrant(std::weak_ptr<CodexTrustRPC> client, std::vector<std::string> written, Done completion) {
    request(client, "hooks/list", listParams(),
            [written = std::move(written), completion = std::move(completion)](CodexTrustRPC::Result result) {
                if (!result)
                    return completion(Outcome::failed(Failure::notConfirmed));
                std::map<std::string, std::string, std::less<>> statuses;
                for (CodexListedHook& hook : CodexHookTrustDetector::listedHooks(*result))
                    statuses.emplace(std::move(hook.key), std::move(hook.trustStatus));
                const bool confirmed = std::ranges::all_of(written, [&](const std::string& key) {
                    const auto found = statuses.find(key);
                    return found != statuses.end() && found->second == "trusted";
                });
                completion(confirmed ? Outcome::granted(written) : Outcome::failed(Failure::notConfirmed));
            });
}

// The second step: one batch edit of Codex's user configuration.
void writeGrant(std::weak_ptr<CodexTrustRPC> client, const std::vector<CodexListedHook>& grantable,
                Done completion) {
    std::vector<std::string> written;
    for (const CodexListedHook& hook : grantable)
        written.push_back(hook.key);
    request(client, "config/batchWrite", batchWriteParams(grantable),
            [client, written = std::move(written),
             completion = std::move(completion)](CodexTrustRPC::Result result) mutable {
                if (!result)
                    return completion(
                        requestFailure(result.error(), "config/batchWrite", Failure::writeFailed));
                confirmGrant(std::move(client), std::move(written), std::move(completion));
            });
}

} // namespace

std::vector<CodexListedHook> pendingForGrant(const std::vector<CodexListedHook>& hooks) {
    std::vector<CodexListedHook> pending;
    for (const CodexListedHook& hook : hooks)
        if (hook.enabled && !hook.isManaged &&
            (hook.trustStatus == "untrusted" || hook.trustStatus == "modified") && !hook.currentHash.empty())
            pending.push_back(hook);
    return pending;
}

// Built as JSON and converted once: GCC 12 at -O3 warns falsely (-Wmaybe-uninitialized) about the variant
// of AnyCodableLike temporaries nested into one another here.
AnyCodableLike batchWriteParams(const std::vector<CodexListedHook>& hooks) {
    JSONValue value = JSONValue::object();
    // A key listed twice keeps the later hash.
    for (const CodexListedHook& hook : hooks)
        value[hook.key] = JSONValue::object({{"trusted_hash", hook.currentHash}});
    JSONValue edit = JSONValue::object();
    edit["keyPath"] = "hooks.state";
    edit["value"] = std::move(value);
    edit["mergeStrategy"] = "upsert";
    JSONValue params = JSONValue::object();
    params["edits"] = JSONValue::array({std::move(edit)});
    params["filePath"] = nullptr;
    params["expectedVersion"] = nullptr;
    params["reloadUserConfig"] = true;
    return AnyCodableLike::from(params);
}

AnyCodableLike listParams() {
    JSONValue params = JSONValue::object();
    params["cwds"] = JSONValue::array({ConfigInstaller::homeDir()});
    return AnyCodableLike::from(params);
}

void request(const std::weak_ptr<CodexTrustRPC>& client, std::string_view method, AnyCodableLike params,
             CodexTrustRPC::Completion completion) {
    const std::shared_ptr<CodexTrustRPC> live = client.lock();
    if (!live)
        return completion(std::unexpected(CodexAppServerError::of(CodexAppServerError::Kind::notConnected)));
    live->sendRequest(method, std::move(params), kRequestTimeoutSeconds, std::move(completion));
}

void run(std::weak_ptr<CodexTrustRPC> client, CodexHookTrustDetection detection,
         std::function<void(CodexHookTrustGrantOutcome)> completion) {
    if (client.expired())
        return completion(Outcome::failed(Failure::noClient));
    request(client, "hooks/list", listParams(),
            [client, detection = std::move(detection),
             completion = std::move(completion)](CodexTrustRPC::Result result) mutable {
                if (!result)
                    return completion(requestFailure(result.error(), "hooks/list", Failure::listFailed));
                const std::vector<CodexListedHook> ours = CodexHookTrustDetector::ourListedHooks(
                    CodexHookTrustDetector::listedHooks(*result), detection);
                if (ours.empty())
                    return completion(Outcome::failed(Failure::noneOfOurs));
                const std::vector<CodexListedHook> grantable = pendingForGrant(ours);
                if (grantable.empty()) {
                    // An enabled handler still waits, but Codex gives nothing that could be written for it.
                    const bool stillWaiting = std::ranges::any_of(ours, [](const CodexListedHook& hook) {
                        return hook.enabled && hook.trustStatus != "trusted";
                    });
                    return completion(stillWaiting ? Outcome::failed(Failure::noneOfOurs)
                                                   : Outcome::alreadyTrusted());
                }
                writeGrant(std::move(client), grantable, std::move(completion));
            });
}

} // namespace vidav::CodexHookTrustGrant
