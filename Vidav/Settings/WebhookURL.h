// The webhook's URL: what a post may be sent to, read from the text the user typed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// Where a webhook post goes.
struct WebhookURL {
    bool secure = false;
    std::string host;
    std::string port;
    /// The path and query, "/" when the URL has none.
    std::string target;

    bool operator==(const WebhookURL&) const = default;
};

/// Why a typed webhook URL is never contacted.
enum class WebhookURLRefusal {
    /// Not an http or https URL with a host and no user part.
    unreadable,
    /// Plain http to a host other than this machine: every event, with its commands and paths, would cross
    /// the network unencrypted.
    plainHTTPOffLoopback,
};

/// An http or https URL with a host and no user part; none for anything else.
[[nodiscard]] std::optional<WebhookURL> parseWebhookURL(std::string_view url);

/// The URL posts go to: https to any host, http only to this machine's loopback ("localhost", 127.0.0.0/8,
/// "::1"). The text is trimmed first.
[[nodiscard]] std::expected<WebhookURL, WebhookURLRefusal> checkWebhookURL(std::string_view url);

/// "localhost" (any case), an IPv4 address in 127.0.0.0/8 or "::1".
[[nodiscard]] bool isLoopbackHost(std::string_view host);

} // namespace vidav
