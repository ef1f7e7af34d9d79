// What the herdr server says about itself when pinged.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vidav {

struct HerdrServerInfo {
    /// The oldest protocol whose agent list and focus requests this client understands.
    static constexpr std::int64_t minimumProtocolVersion = 17;

    std::string version;
    std::int64_t protocolVersion = 0;
    std::map<std::string, bool> capabilities; ///< only the capabilities herdr named with a boolean

    bool operator==(const HerdrServerInfo&) const = default;

    bool isSupported() const { return protocolVersion >= minimumProtocolVersion; }
    /// Whether the server runs as a daemon apart from its client windows; a server that does not name the
    /// capability is taken to.
    bool detachedServerDaemon() const {
        const auto found = capabilities.find("detached_server_daemon");
        return found == capabilities.end() || found->second;
    }
};

} // namespace vidav
