// Turns the two source fields Codex records for a thread into one `CodexThreadKind`.
#pragma once

#include "ZovirOrez/Codex/CodexThreadKind.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <optional>
#include <set>
#include <string>

namespace vidav::CodexThreadClassifier {

/// Session-source words (normalised: trimmed, lower-cased, without "_" and "-") of a thread the user started.
const std::set<std::string>& userSources();
/// The words of Codex's desktop and editor front ends, for the discovery scans.
const std::set<std::string>& appSources();

/// The verdict from a decoded session source (absent, null, a word or an object) and a thread source, which
/// counts only when it is a string.
CodexThreadKind classify(const JSONValue* source, const JSONValue* threadSource);
/// The verdict from the thread catalogue's two text columns; a source that begins with "{" is read as JSON.
CodexThreadKind classify(const std::optional<std::string>& catalogueSource,
                         const std::optional<std::string>& threadSource);
/// One verdict from two about the same thread: the first internal, else the first helper, else the first
/// unrecognised, else user.
CodexThreadKind combine(const std::optional<CodexThreadKind>& first,
                        const std::optional<CodexThreadKind>& second);

} // namespace vidav::CodexThreadClassifier
