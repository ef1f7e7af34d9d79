#include "Vidav/UsageStatistics/HTTPUsageStatisticsTransport.h"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <charconv>
#include <istream>
#include <openssl/ssl.h>
#include <utility>
#include <vector>

namespace vidav {

namespace {

using asio::ip::tcp;

/// One request in flight. Touched on the I/O thread only.
struct PingRequest : std::enable_shared_from_this<PingRequest> {
    PingRequest(asio::io_context& io, asio::ssl::context* tls, const WebhookURL& endpoint, std::string body,
                UsageStatisticsTransport::Completion done)
        : resolver(io), deadline(io), endpoint(endpoint), bytes(usagePingHTTPRequest(endpoint, body)),
          done(std::move(done)) {
        if (tls != nullptr)
            secure.emplace(io, *tls);
        else
            plain.emplace(io);
    }

    tcp::resolver resolver;
    asio::steady_timer deadline;
    WebhookURL endpoint;
    std::string bytes;
    std::optional<tcp::socket> plain;
    std::optional<asio::ssl::stream<tcp::socket>> secure;
    /// Only the status line is wanted; a receiver that talks on is cut off.
    asio::streambuf response{16'384};
    bool finished = false;
    UsageStatisticsTransport::Completion done;

    tcp::socket& socket() { return plain ? *plain : secure->next_layer(); }

    void start() {
        deadline.expires_after(HTTPUsageStatisticsTransport::timeout);
        deadline.async_wait([self = shared_from_this()](std::error_code error) {
            if (!error)
                self->finish(std::nullopt);
        });
        resolver.async_resolve(
            endpoint.host, endpoint.port,
            [self = shared_from_this()](std::error_code error, tcp::resolver::results_type found) {
                if (error || self->finished)
                    return self->finish(std::nullopt);
                // Plain http only ever goes to this machine, whatever a name resolves to.
                std::vector<tcp::endpoint> reachable;
                for (const auto& entry : found)
                    if (self->endpoint.secure || entry.endpoint().address().is_loopback())
                        reachable.push_back(entry.endpoint());
                if (reachable.empty())
                    return self->finish(std::nullopt);
                asio::async_connect(self->socket(), reachable,
                                    [self](std::error_code connected, const tcp::endpoint&) {
                                        if (connected || self->finished)
                                            return self->finish(std::nullopt);
                                        self->connected();
                                    });
            });
    }

    void connected() {
        if (plain)
            return exchange(*plain);
        ::SSL_set_tlsext_host_name(secure->native_handle(), endpoint.host.c_str());
        secure->set_verify_mode(asio::ssl::verify_peer);
        secure->set_verify_callback(asio::ssl::host_name_verification(endpoint.host));
        secure->async_handshake(asio::ssl::stream_base::client,
                                [self = shared_from_this()](std::error_code error) {
                                    if (error || self->finished)
                                        return self->finish(std::nullopt);
                                    self->exchange(*self->secure);
                                });
    }

    template <typename Stream> void exchange(Stream& stream) {
        asio::async_write(stream, asio::buffer(bytes),
                          [self = shared_from_this(), &stream](std::error_code error, std::size_t) {
                              if (error || self->finished)
                                  return self->finish(std::nullopt);
                              asio::async_read_until(stream, self->response, "\r\n",
                                                     [self](std::error_code readError, std::size_t) {
                                                         if (readError)
                                                             return self->finish(std::nullopt);
                                                         std::istream lines(&self->response);
                                                         std::string line;
                                                         std::getline(lines, line);
                                                         self->finish(httpStatusOfLine(line));
                                                     });
                          });
    }

    void finish(std::optional<int> status) {
        if (finished)
            return;
        finished = true;
        std::error_code ignored;
        deadline.cancel();
        resolver.cancel();
        socket().close(ignored);
        if (done)
            std::exchange(done, {})(status);
    }
};

} // namespace

std::optional<WebhookURL> UsageStatisticsEndpoint::resolve(std::string_view baseURL, bool allowLoopbackHTTP) {
    auto url = parseWebhookURL(baseURL);
    if (!url || (!url->secure && !(allowLoopbackHTTP && isLoopbackHost(url->host))))
        return std::nullopt;
    // A query or fragment has no place before the appended path.
    if (url->target.find_first_of("?#") != std::string::npos)
        return std::nullopt;
    if (!url->target.ends_with('/'))
        url->target += '/';
    url->target += "v1/ping";
    return url;
}

std::string usagePingHTTPRequest(const WebhookURL& endpoint, std::string_view body) {
    std::string host =
        endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host;
    if (endpoint.port != (endpoint.secure ? "443" : "80"))
        host += ":" + endpoint.port;
    std::string bytes = "POST " + endpoint.target + " HTTP/1.1\r\n";
    bytes += "Host: " + host + "\r\n";
    bytes += "Content-Type: application/json\r\n";
    // Nothing between here and the receiver answers from a cache; no cookie is ever sent or kept.
    bytes += "Cache-Control: no-cache, no-store\r\n";
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    bytes += body;
    return bytes;
}

std::optional<int> httpStatusOfLine(std::string_view line) {
    if (!line.starts_with("HTTP/1.") || line.size() < 12 || line[8] != ' ')
        return std::nullopt;
    int status = 0;
    const char* begin = line.data() + 9;
    const auto [end, error] = std::from_chars(begin, begin + 3, status);
    if (error != std::errc{} || end != begin + 3 || status < 100)
        return std::nullopt;
    return status;
}

struct HTTPUsageStatisticsTransport::State {
    State(asio::io_context& io, WebhookURL endpoint) : io(io), endpoint(std::move(endpoint)) {}

    asio::io_context& io;
    WebhookURL endpoint;
    std::optional<asio::ssl::context> tls;
    bool tlsTried = false;

    asio::ssl::context* tlsContext() {
        if (!tlsTried) {
            tlsTried = true;
            try {
                tls.emplace(asio::ssl::context::tls_client);
                tls->set_default_verify_paths();
            } catch (const std::exception&) {
                tls.reset();
            }
        }
        return tls ? &*tls : nullptr;
    }
};

HTTPUsageStatisticsTransport::HTTPUsageStatisticsTransport(asio::io_context& io, WebhookURL endpoint)
    : state_(std::make_shared<State>(io, std::move(endpoint))) {}

HTTPUsageStatisticsTransport::~HTTPUsageStatisticsTransport() = default;

CancelHandle HTTPUsageStatisticsTransport::post(std::string body, Completion done) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto request = std::make_shared<std::weak_ptr<PingRequest>>();
    asio::post(state_->io, [state = state_, body = std::move(body), done = std::move(done), cancelled,
                            request]() mutable {
        if (cancelled->load())
            return done(std::nullopt);
        asio::ssl::context* tls = state->endpoint.secure ? state->tlsContext() : nullptr;
        if (state->endpoint.secure && tls == nullptr)
            return done(std::nullopt);
        auto started =
            std::make_shared<PingRequest>(state->io, tls, state->endpoint, std::move(body), std::move(done));
        *request = started;
        started->start();
    });
    return CancelHandle(cancelled, [io = &state_->io, request] {
        asio::post(*io, [request] {
            if (auto running = request->lock())
                running->finish(std::nullopt);
        });
    });
}

} // namespace vidav
