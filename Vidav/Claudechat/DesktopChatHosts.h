// Cards hosted by a desktop chat application. Stand-in: no card is until the desktop chat app arrives.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <optional>
#include <string>

namespace vidav {

class DesktopChatHosts {
public:
    virtual ~DesktopChatHosts() = default;
    /// The identifier of the desktop application hosting the card; absent for terminal cards.
    virtual std::optional<std::string> desktopHostBundleId(const SessionSnapshot& card) {
        (void)card;
        return std::nullopt;
    }
    /// The Codex thread that keys a Codex desktop-app card; absent for any other card.
    virtual std::optional<std::string> codexAppThreadId(const std::string& sessionId,
                                                        const SessionSnapshot& card) {
        (void)sessionId;
        (void)card;
        return std::nullopt;
    }
    /// Stops observing the chat app's windows.
    virtual void shutdownWindowObserver() {}
};

} // namespace vidav
