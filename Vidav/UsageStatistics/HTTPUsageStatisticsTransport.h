// The usage records' way out: an HTTP/1.1 POST over TLS on the I/O thread, without cookies or caching,
// abandoned after ten seconds.
#pragma once

#include "Vidav/UsageStatistics/UsageStatisticsTransport.h"

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>

namespace vidav {

class HTTPUsageStatisticsTransport final : public UsageStatisticsTransport {
public:
    static constexpr std::chrono::seconds timeout{10};

    /// `endpoint` as UsageStatisticsEndpoint::resolve gives it; `io` outlives the transport's requests.
    HTTPUsageStatisticsTransport(asio::io_context& io, WebhookURL endpoint);
    ~HTTPUsageStatisticsTransport() override;

    CancelHandle post(std::string body, Completion done) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

/// The bytes of the request for `body`.
std::string usagePingHTTPRequest(const WebhookURL& endpoint, std::string_view body);
/// The status of an HTTP/1.x status line ("HTTP/1.1 200 OK"); none for anything else.
std::optional<int> httpStatusOfLine(std::string_view line);

} // namespace vidav
