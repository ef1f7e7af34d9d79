// A parse that builds only the members of a record its reader looks at.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace vidav {

/// A member of an object that a reader of the value looks at, and the members of its own value that it looks
/// at in turn: none named, the whole value.
struct JSONMemberSelection {
    std::string_view key;
    std::span<const JSONMemberSelection> members = {};
};

/// What `parseJSONQuietly` gives, with only the members `selection` names in the top-level object and, in
/// each of those that is an object, only the members its own selection names. Every byte is checked as that
/// parse checks it, so exactly the same text is refused; the members left out cost their check and no value,
/// which for a record of many members of which a reader looks at few is most of the parse. Arrays, and text
/// that is not an object, are built whole.
[[nodiscard]] std::optional<JSONValue> parseJSONMembersQuietly(std::string_view text,
                                                               std::span<const JSONMemberSelection> selection,
                                                               std::size_t maxDepth = kMaxJSONDepth);

} // namespace vidav
