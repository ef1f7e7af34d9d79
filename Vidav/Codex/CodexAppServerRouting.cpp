#include "Vidav/Codex/CodexAppServerRouting.h"

#include <array>
#include <string_view>
#include <utility>

namespace vidav::CodexAppServerRouting {
namespace {

constexpr std::array<std::pair<std::string_view, Handler>, 4> appServerNotificationRoutes{{
    {"thread/started", Handler::threadStarted},
    {"thread/status/changed", Handler::threadStatusChanged},
    {"thread/closed", Handler::threadClosed},
    {"serverRequest/resolved", Handler::serverRequestResolved},
}};

} // namespace

std::optional<Route> route(const CodexJSONRPCMessage& message) {
    if (const auto* notification = std::get_if<CodexJSONRPCMessage::Notification>(&message.kind)) {
        for (const auto& [method, handler] : appServerNotificationRoutes) {
            if (notification->method == method)
                return Route{handler, message.params(), std::nullopt};
        }
        return std::nullopt;
    }
    if (const auto* request = std::get_if<CodexJSONRPCMessage::Request>(&message.kind)) {
        if (request->method == "item/tool/requestUserInput")
            return Route{Handler::requestUserInput, message.params(), request->id};
    }
    return std::nullopt;
}

} // namespace vidav::CodexAppServerRouting
