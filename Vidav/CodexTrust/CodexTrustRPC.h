// The one request operation the hook-trust checks send to the Codex app-server through.
#pragma once

#include "ZovirOrez/Codex/AnyCodableLike.h"
#include "ZovirOrez/Codex/CodexAppServerError.h"
#include "ZovirOrez/Codex/CodexRequestID.h"

#include <expected>
#include <functional>
#include <optional>
#include <string_view>

namespace vidav {

class CodexTrustRPC {
public:
    using Result = std::expected<AnyCodableLike, CodexAppServerError>;
    using Completion = std::function<void(Result)>;

    virtual ~CodexTrustRPC() = default;
    /// Sends a request and runs `completion` once, on the main thread, with its answer or failure; `timeout`
    /// in seconds, 0 or less for none. The id, or absent when nothing could be sent.
    virtual std::optional<CodexRequestID> sendRequest(std::string_view method,
                                                      std::optional<AnyCodableLike> params,
                                                      double timeoutSeconds, Completion completion) = 0;
};

} // namespace vidav
