#include "Vidav/Settings/WebhookURL.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace vidav {

std::optional<WebhookURL> parseWebhookURL(std::string_view url) {
    WebhookURL parsed;
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    const std::string scheme = lowercased(url.substr(0, schemeEnd));
    if (scheme == "https")
        parsed.secure = true;
    else if (scheme != "http")
        return std::nullopt;
    std::string_view rest = url.substr(schemeEnd + 3);
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view target =
        authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (const auto fragment = target.find('#'); fragment != std::string_view::npos)
        target = target.substr(0, fragment);
    // A user part would want authentication, which the post never sends.
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return std::nullopt;
    std::string_view port;
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        parsed.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port = after.substr(1);
        }
    } else {
        const auto colon = authority.find(':');
        parsed.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            port = authority.substr(colon + 1);
    }
    if (parsed.host.empty())
        return std::nullopt;
    for (const char byte : parsed.host + std::string(target)) {
        if (static_cast<unsigned char>(byte) <= ' ' || byte == 0x7f)
            return std::nullopt;
    }
    if (port.empty()) {
        parsed.port = parsed.secure ? "443" : "80";
    } else {
        if (port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(std::string(port)) > 65535 || std::stoi(std::string(port)) == 0)
            return std::nullopt;
        parsed.port = std::string(port);
    }
    parsed.target =
        target.empty() ? "/" : (target.front() == '?' ? "/" + std::string(target) : std::string(target));
    return parsed;
}

bool isLoopbackHost(std::string_view host) {
    if (lowercased(host) == "localhost")
        return true;
    const std::string text(host);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::expected<WebhookURL, WebhookURLRefusal> checkWebhookURL(std::string_view url) {
    auto parsed = parseWebhookURL(trimmed(url));
    if (!parsed)
        return std::unexpected(WebhookURLRefusal::unreadable);
    if (!parsed->secure && !isLoopbackHost(parsed->host))
        return std::unexpected(WebhookURLRefusal::plainHTTPOffLoopback);
    return std::move(*parsed);
}

} // namespace vidav
