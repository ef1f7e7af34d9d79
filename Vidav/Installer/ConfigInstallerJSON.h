// Reading agents' JSON and JSONC files: the comment stripper and the file reader.
#pragma once

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::ConfigInstaller {

/// The text with every line and block comment outside string literals removed, leaving nothing in its place;
/// line feeds that end line comments stay. Trailing commas are left alone. Never fails.
[[nodiscard]] std::string stripJSONComments(std::string_view text);

/// The top-level object of `text` read as JSONC: UTF-8, comments stripped, then strict JSON. Absent for
/// anything else (bad UTF-8, a parse error, a trailing comma, an empty text, an array or a scalar).
[[nodiscard]] std::optional<JSONValue> parseJSONText(std::string_view text);

/// The top-level object of the file at `path` read as by parseJSONText; absent when the file is missing,
/// unreadable or not a regular file as well.
[[nodiscard]] std::optional<JSONValue> parseJSONFile(const std::filesystem::path& path);

/// Whether `value` is an array whose every element is an object: the only shape of a hook event's entries (or
/// groups) that a writer may edit; anything else is the user's and fails the install.
bool isArrayOfObjects(const JSONValue& value);

/// The kind of `value` in words a log line may carry, never the value itself: "an object", "a list", "a
/// text", "a number", "true or false" or "null".
[[nodiscard]] std::string_view jsonKindWords(const JSONValue& value);

/// Why `events` may not be written under the members `keys` of `root`, each member inside the one before: a
/// member on that path holding anything but an object, or one of `events` inside the last holding anything
/// but a list of objects, is the user's value, which a rewrite would lose. The reason names the member and
/// the kind of its value (`its "hooks" is a list, …`), never the value. Absent when the events may go in
/// (missing members included).
[[nodiscard]] std::optional<std::string> hookShapeRefusal(const JSONValue& root,
                                                          std::initializer_list<std::string_view> keys,
                                                          const std::vector<AgentHookEvent>& events);

/// `value` as the installer writes it into agents' files and its own: two-space indent, UTF-8 kept, the
/// solidus not escaped. Absent when the value holds a non-finite number or a string that is not UTF-8.
[[nodiscard]] std::optional<std::string> prettyJSON(const JSONValue& value);

/// JSON equality as agents' files mean it: objects equal with the same keys in any order, numbers equal by
/// value whatever their kind (1 equals 1.0), booleans never equal to numbers.
[[nodiscard]] bool jsonDeepEqual(const JSONValue& a, const JSONValue& b);

} // namespace vidav::ConfigInstaller
