#include "Vidav/HookServer/WebhookPoster.h"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <list>
#include <openssl/ssl.h>
#include <vector>

namespace vidav {

namespace {

using asio::ip::tcp;

std::string hostHeader(const HookRequestRules::WebhookURL& url) {
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port != (url.secure ? "443" : "80"))
        host += ":" + url.port;
    return host;
}

} // namespace

std::string webhookHTTPRequest(const HookRequestRules::WebhookRequest& request) {
    std::string bytes = "POST " + request.url.target + " HTTP/1.1\r\n";
    bytes += "Host: " + hostHeader(request.url) + "\r\n";
    bytes += "Content-Type: application/json\r\n";
    bytes += "User-Agent: Zudid-Ivezova/1.0\r\n";
    bytes += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    bytes += request.body;
    return bytes;
}

/// One post in flight. Touched on the I/O thread only.
struct Post : std::enable_shared_from_this<Post> {
    Post(asio::io_context& io, asio::ssl::context* tls, HookRequestRules::WebhookRequest request)
        : resolver(io), deadline(io), request(std::move(request)), bytes(webhookHTTPRequest(this->request)) {
        if (tls != nullptr && this->request.url.secure)
            secure.emplace(io, *tls);
        else
            plain.emplace(io);
    }

    tcp::resolver resolver;
    asio::steady_timer deadline;
    HookRequestRules::WebhookRequest request;
    std::string bytes;
    std::optional<tcp::socket> plain;
    std::optional<asio::ssl::stream<tcp::socket>> secure;
    /// Bounded: the answer is not wanted, and a receiver that talks on is cut off.
    asio::streambuf response{65'536};
    bool finished = false;
    std::function<void()> onFinished;

    tcp::socket& socket() { return plain ? *plain : secure->next_layer(); }

    void start() {
        deadline.expires_after(WebhookPoster::timeout);
        deadline.async_wait([self = shared_from_this()](std::error_code error) {
            if (!error)
                self->finish();
        });
        resolver.async_resolve(
            request.url.host, request.url.port,
            [self = shared_from_this()](std::error_code error, tcp::resolver::results_type found) {
                if (error || self->finished)
                    return self->finish();
                // Plain http goes to this machine only, whatever a name resolves to.
                std::vector<tcp::endpoint> reachable;
                for (const auto& entry : found)
                    if (self->request.url.secure || entry.endpoint().address().is_loopback())
                        reachable.push_back(entry.endpoint());
                if (reachable.empty())
                    return self->finish();
                asio::async_connect(self->socket(), reachable,
                                    [self](std::error_code connected, const tcp::endpoint&) {
                                        if (connected || self->finished)
                                            return self->finish();
                                        self->connected();
                                    });
            });
    }

    void connected() {
        if (plain)
            return write(*plain);
        ::SSL_set_tlsext_host_name(secure->native_handle(), request.url.host.c_str());
        secure->set_verify_mode(asio::ssl::verify_peer);
        secure->set_verify_callback(asio::ssl::host_name_verification(request.url.host));
        secure->async_handshake(asio::ssl::stream_base::client,
                                [self = shared_from_this()](std::error_code error) {
                                    if (error || self->finished)
                                        return self->finish();
                                    self->write(*self->secure);
                                });
    }

    template <typename Stream> void write(Stream& stream) {
        asio::async_write(stream, asio::buffer(bytes),
                          [self = shared_from_this(), &stream](std::error_code error, std::size_t) {
                              if (error || self->finished)
                                  return self->finish();
                              // The answer is not looked at; reading it to the end lets the receiver finish
                              // cleanly.
                              asio::async_read(stream, self->response, asio::transfer_at_least(1 << 20),
                                               [self](std::error_code, std::size_t) { self->finish(); });
                          });
    }

    void finish() {
        if (finished)
            return;
        finished = true;
        std::error_code ignored;
        deadline.cancel();
        resolver.cancel();
        socket().close(ignored);
        if (onFinished)
            std::exchange(onFinished, {})();
    }
};

struct WebhookPoster::State : std::enable_shared_from_this<WebhookPoster::State> {
    explicit State(asio::io_context& io) : io(io) {}

    asio::io_context& io;
    std::optional<asio::ssl::context> tls;
    bool tlsTried = false;
    std::list<std::shared_ptr<Post>> inFlight;
    /// Posts started or waiting to start; changed on any thread.
    std::atomic<std::size_t> active{0};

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

    void start(HookRequestRules::WebhookRequest request) {
        asio::ssl::context* context = request.url.secure ? tlsContext() : nullptr;
        if (request.url.secure && context == nullptr) {
            active.fetch_sub(1);
            return;
        }
        auto post = std::make_shared<Post>(io, context, std::move(request));
        inFlight.push_front(post);
        post->onFinished = [weak = weak_from_this(), where = inFlight.begin()] {
            if (auto state = weak.lock()) {
                state->inFlight.erase(where);
                state->active.fetch_sub(1);
            }
        };
        post->start();
    }
};

WebhookPoster::WebhookPoster(asio::io_context& io) : state_(std::make_shared<State>(io)) {}

WebhookPoster::~WebhookPoster() = default;

void WebhookPoster::post(HookRequestRules::WebhookRequest request) {
    if (state_->active.fetch_add(1) >= maxInFlight) {
        state_->active.fetch_sub(1);
        return;
    }
    asio::post(state_->io, [state = state_, request = std::move(request)]() mutable {
        state->start(std::move(request));
    });
}

void WebhookPoster::cancelAll() {
    auto open = std::move(state_->inFlight);
    state_->inFlight.clear();
    for (auto& post : open) {
        post->onFinished = {};
        post->finish();
        state_->active.fetch_sub(1);
    }
}

} // namespace vidav
