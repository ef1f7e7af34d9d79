// The rules that make data safe to leave the machine in a diagnostics archive: the home folder's path becomes
// "~", credential-looking values become a marker, and session records lose what the user wrote or owns.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::DiagnosticsRedactor {

/// What a redacted value becomes.
inline constexpr std::string_view marker = "[redacted]";
/// A key whose lower-cased form contains any of these holds a secret, whatever its value.
inline constexpr std::array<std::string_view, 6> secretKeyNeedles = {
    "token", "key", "secret", "password", "authorization", "credential"};
/// Objects under these keys (lower-cased) are environments: their names stay, their values do not.
inline constexpr std::array<std::string_view, 2> environmentBlockKeys = {"env", "environment"};
/// What a session record keeps of the user's words, account and environment: nothing.
inline constexpr std::array<std::string_view, 12> droppedSessionKeys = {
    "sessionTitle",        "lastUserPrompt", "lastAssistantMessage", "promptDrafts",
    "capturedEnvironment", "failureReason",  "failureRecoveryHint",  "claudeStore",
    "accountFirst",        "accountLatest",  "inheritedEnvironment", "archivedAppTitle"};
/// Paths of a session record that keep only their last component.
inline constexpr std::array<std::string_view, 2> basenamedSessionKeys = {"cwd", "transcriptPath"};

/// `text` with every path of `home` replaced by "~" (with a "file://" in front of it too). The home matches
/// only as a whole path component: "/home/ann" matches in "/home/ann/x" and "/home/ann:" but not in
/// "/home/anna" or "/home/ann.old". Trailing slashes of `home` are ignored; a home of "/" or "" changes
/// nothing.
std::string redactHome(std::string_view text, std::string_view home);

/// `value` with the same shape, every secret-looking value replaced by `marker`: whatever a key that
/// looksSecret holds, each value of an environment or a headers object (their names stay), each string that
/// looksLikeSecretValue, and in an array the element after a flag that takes a secret. A key's own
/// credentials (a URL's password) become the marker within it.
JSONValue redactSecrets(const JSONValue& value);

bool looksSecret(std::string_view key);
bool isEnvironmentBlock(std::string_view key);
/// Whether `key` names an object of HTTP headers ("headers", "http_headers"): its names stay, its values go.
bool isHeaderBlock(std::string_view key);
/// Whether `value`, a program's argument after `flag`, is a secret that flag takes: "--token" and
/// "--api-key" take one, "-u" one that holds a password ("ann:pw"); no flag takes another flag.
bool flagTakesSecretValue(std::string_view flag, std::string_view value);

/// Where in `text` a credential stands, as (offset, length) in ascending order, not overlapping: the token
/// after "Bearer" and whitespace (up to the first character no token holds), a vendor API key ("sk-..."), a
/// personal access token ("ghp_..."), the "user:password" of a URL (the user may be empty), a chat
/// webhook's path ("https://hooks.example/services/..."), a private key's PEM block, the value of a header
/// or quoted key whose name looksSecret or names a cookie ("X-Api-Token: ...", "'api_key': '...'", its value
/// on the next line when none follows the colon), every quoted value of a headers or environment object,
/// the value of a flag, a query parameter or an assignment whose name holds a secret word ("--token X",
/// "--api-key=X", "-u user:password", "?access_token=X", "GITHUB_TOKEN=X"). The same forms are found under a
/// JSON string's escapes and a URL's percent-encoding. Matched without regard to letter case.
std::vector<std::pair<std::size_t, std::size_t>> secretSpans(std::string_view text);
/// Whether any credential stands anywhere in `text`.
bool looksLikeSecretValue(std::string_view text);
/// `text` with each credential of secretSpans replaced by `marker`, for free text such as log lines.
std::string redactSecretText(std::string_view text);

/// The last path component: trailing slashes ignored, a path without a slash whole, "/" for "/".
std::optional<std::string> basename(std::optional<std::string_view> path);

/// `record` without the dropped keys, its paths cut to their last component and its Claude agent-list
/// identity without "profile". Other nested values are not searched.
JSONValue redactSession(const JSONValue& record);
/// Each element of an array of objects through redactSession; any other value unchanged.
JSONValue redactSessionArray(const JSONValue& value);

} // namespace vidav::DiagnosticsRedactor
