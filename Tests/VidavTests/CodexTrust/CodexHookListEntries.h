// Entries of Codex's "hooks/list" answer as the app-server spells them, for the trust tests.
#pragma once

#include "ZovirOrez/Codex/AnyCodableLike.h"

#include <string>
#include <utility>
#include <vector>

namespace vidav::testing {

/// One listed handler of source "user", not managed, with the members Codex sends beside those we read.
inline AnyCodableLike hookListEntry(const std::string& key, const std::string& eventName,
                                    const std::string& command, const std::string& sourcePath,
                                    const std::string& status, bool enabled, const std::string& hash) {
    return AnyCodableLike::object({
        {"key", AnyCodableLike::string(key)},
        {"eventName", AnyCodableLike::string(eventName)},
        {"handlerType", AnyCodableLike::string("command")},
        {"command", AnyCodableLike::string(command)},
        {"source", AnyCodableLike::string("user")},
        {"sourcePath", AnyCodableLike::string(sourcePath)},
        {"enabled", AnyCodableLike::boolean(enabled)},
        {"isManaged", AnyCodableLike::boolean(false)},
        {"currentHash", AnyCodableLike::string(hash)},
        {"trustStatus", AnyCodableLike::string(status)},
        {"displayOrder", AnyCodableLike::integer(0)},
    });
}

/// An event name of hooks.json ("PreToolUse") as Codex's list spells it ("preToolUse").
inline std::string listedEventName(std::string event) {
    if (!event.empty() && event[0] >= 'A' && event[0] <= 'Z')
        event[0] = static_cast<char>(event[0] - 'A' + 'a');
    return event;
}

/// A "hooks/list" result with one working folder listing `hooks`.
inline AnyCodableLike hookListReply(std::vector<AnyCodableLike> hooks) {
    return AnyCodableLike::object({{"data", AnyCodableLike::array({AnyCodableLike::object({
                                                {"cwd", AnyCodableLike::string("/h")},
                                                {"hooks", AnyCodableLike::array(std::move(hooks))},
                                            })})}});
}

} // namespace vidav::testing
