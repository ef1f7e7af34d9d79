#include "Vidav/Remote/RemoteHost.h"

#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav {

std::string RemoteHost::sshTarget() const {
    const std::string trimmedUser = trimmed(user);
    const std::string trimmedHost = trimmed(host);
    if (trimmedUser.empty())
        return trimmedHost;
    return trimmedUser + "@" + trimmedHost;
}

bool RemoteHost::looksLikeOption() const {
    return trimmed(host).starts_with('-') || trimmed(user).starts_with('-');
}

void RemoteHost::appendPortAndIdentity(std::vector<std::string>& arguments) const {
    if (port) {
        arguments.emplace_back("-p");
        arguments.push_back(std::to_string(*port));
    }
    if (const auto identity = trimmedNonEmpty(identityFile)) {
        arguments.emplace_back("-i");
        arguments.push_back(*identity);
    }
}

JSONValue RemoteHost::toJSON() const {
    JSONValue json = JSONValue::object();
    json["id"] = id;
    json["name"] = name;
    json["host"] = host;
    json["user"] = user;
    if (port)
        json["port"] = *port;
    json["identityFile"] = identityFile;
    json["autoConnect"] = autoConnect;
    json["authSocket"] = authSocket;
    json["cwdFilter"] = cwdFilter;
    return json;
}

void RemoteHost::decodeFields(JSONReader& reader) {
    reader.required("id", id);
    reader.required("name", name);
    reader.required("host", host);
    reader.required("user", user);
    reader.optional("port", port);
    reader.required("identityFile", identityFile);
    reader.required("autoConnect", autoConnect);
    std::optional<std::string> storedSocket;
    reader.optional("authSocket", storedSocket);
    authSocket = storedSocket.value_or("");
    std::optional<std::string> storedFilter;
    reader.optional("cwdFilter", storedFilter);
    cwdFilter = storedFilter.value_or("");
}

JSONDecoded<RemoteHost> RemoteHost::fromJSON(const JSONValue& json) {
    return decodeJSON<RemoteHost>(json);
}

namespace RemoteHostList {

std::vector<StoredRemoteHost> decode(std::string_view text) {
    auto parsed = parseJSON(text);
    if (!parsed || !parsed->is_array())
        return {};
    std::vector<StoredRemoteHost> hosts;
    for (const JSONValue& element : *parsed) {
        auto host = RemoteHost::fromJSON(element);
        hosts.push_back({host ? std::optional<RemoteHost>(std::move(*host)) : std::nullopt, element});
    }
    return hosts;
}

std::string encode(const std::vector<StoredRemoteHost>& hosts) {
    JSONValue array = JSONValue::array();
    for (const StoredRemoteHost& element : hosts)
        array.push_back(element.host ? element.host->toJSON() : element.raw);
    return compactJSON(array);
}

} // namespace RemoteHostList

} // namespace vidav
