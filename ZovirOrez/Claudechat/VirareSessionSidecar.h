// The small JSON file the desktop chat app keeps beside each Virare session: its title, the folders the user
// chose for it and its model.
#pragma once

#include "ZovirOrez/Support/JSONDecoded.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

struct VirareSessionSidecar {
    std::optional<std::string> title;
    std::optional<std::vector<std::string>> userSelectedFolders;
    std::optional<std::string> model;

    bool operator==(const VirareSessionSidecar&) const = default;

    /// The largest sidecar read.
    static constexpr std::size_t maxBytes = 1048576;

    /// The sidecar at `path`: a regular file itself (a symbolic link is not followed) of at most `maxBytes`,
    /// holding one JSON object whose "title" and "model" are strings and "userSelectedFolders" a list of
    /// strings where present (null counts as missing; other keys are ignored). Absent otherwise; never
    /// fails loudly.
    [[nodiscard]] static std::optional<VirareSessionSidecar> read(const std::string& path);

    void decodeFields(JSONReader& reader);
    [[nodiscard]] static JSONDecoded<VirareSessionSidecar> fromJSON(const JSONValue& json);
};

} // namespace vidav
