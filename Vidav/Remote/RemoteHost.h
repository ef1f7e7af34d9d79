// One machine reached with ssh whose agents report here through a reverse forward of the hook socket.
#pragma once

#include "ZovirOrez/Support/JSONDecoded.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

struct RemoteHost {
    std::string id;
    std::string name;
    std::string host;
    std::string user;
    std::optional<std::int64_t> port;
    std::string identityFile;
    bool autoConnect = false;
    std::string authSocket;
    std::string cwdFilter;

    bool operator==(const RemoteHost&) const = default;

    /// The trimmed user, "@" and the trimmed host; the trimmed host alone when the user is blank. Empty means
    /// the host cannot be reached.
    std::string sshTarget() const;
    /// Whether the host or the user, trimmed, starts with "-": ssh would read it as an option
    /// ("-oProxyCommand=…"), so such a record is never stored.
    bool looksLikeOption() const;
    /// Appends ssh's "-p <port>" and "-i <identity>" for what the record sets; a blank identity passes
    /// nothing.
    void appendPortAndIdentity(std::vector<std::string>& arguments) const;

    JSONValue toJSON() const;
    [[nodiscard]] static JSONDecoded<RemoteHost> fromJSON(const JSONValue& json);
    void decodeFields(JSONReader& reader);
};

/// One element of the stored host list: a readable host, or the element as it was stored, which is saved
/// back unchanged so that one bad element neither hides nor destroys the others.
struct StoredRemoteHost {
    std::optional<RemoteHost> host;
    JSONValue raw;
};

namespace RemoteHostList {

inline constexpr std::string_view hostsKey = "remoteHosts";

/// The elements of the stored list text; empty when the text is not a JSON array.
std::vector<StoredRemoteHost> decode(std::string_view text);
/// The list as compact JSON text, unreadable elements as they were read.
std::string encode(const std::vector<StoredRemoteHost>& hosts);

} // namespace RemoteHostList

} // namespace vidav
