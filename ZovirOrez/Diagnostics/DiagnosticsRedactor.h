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
/// looksSecret holds (or one whose last word is a secret word: "pwd", "DB_PASS", "auth", "cookies"), each
/// value of an environment or a headers object (their names stay), each string that looksLikeSecretValue,
/// and in an array each string that a secret reaches when the array is read as a command line ("--token",
/// "X"), an MCP server's "args" read after its "command". A key's own credentials (a URL's password) become
/// the marker within it.
JSONValue redactSecrets(const JSONValue& value);

bool looksSecret(std::string_view key);
bool isEnvironmentBlock(std::string_view key);
/// Whether `key` names an object of HTTP headers ("headers", "http_headers"): its names stay, its values go.
bool isHeaderBlock(std::string_view key);

/// Where in `text` a credential stands, as (offset, length) in ascending order, not overlapping nor
/// touching. Every rule is tried at every character and what they find merges, so a span that covers the
/// start of a value hides nothing another rule finds in it:
/// - a private key's PEM block and the private lines of a PuTTY key file, read before any other rule: what
///   the others find inside one is left out (its first and last lines stay readable);
/// - tokens known by their shape wherever they stand: the token after "Bearer" (on the next line when its
///   line ends there, a shell's "\" continuation too), vendors' keys and tokens ("sk-…", "ghp_…",
///   "github_pat_…", "glpat-…", "glrt-…", "xoxb-…", "AKIA…", "AIza…", "hf_…", "npm_…", "sk_live_…",
///   "rk_live_…", "SG.….…", "dop_v1_…", "pypi-AgEIcHlwaS5vcmc…"), a JSON Web Token, the "user:password" of
///   a URL (the user may be empty, the password may hold a raw "@": it runs to the authority's last "@"), a
///   chat webhook's path, a chat bot's token in its API's path ("/bot123:…/");
/// - the value of a name that says it holds a secret: a header or quoted key ("X-Api-Token: …",
///   "'api_key': '…'", "Cookie: …", "{\"pwd\": …}"), every quoted value of a headers or environment object,
///   a whole "auth" or "cookies" object, a flag ("--token X", "--api-key=X", "-u user:password",
///   "-su user:password"), a query parameter ("?access_token=X", "&sig=X"), an assignment with or without
///   blanks around its "=" ("GITHUB_TOKEN=X", "DB_PASS=X", "password = X", "SSHPASS=X"), a connection
///   string's pair ("…;Password=X;…"), a .netrc's "password X", a tool's "config set <secret name> X", and
///   the password options of tools on their line: mysql's glued "-pX", sshpass's "-p X", "login -p X"
///   (docker, az), "redis-cli -a X", "zip -P X", 7-Zip's "-pX", openssl's "-k X", curl's "-b X", htpasswd's
///   "-b" password, a token echoed into "--with-token" or "--password-stdin"; where the name's line ends,
///   its value is the next line's, and a YAML block scalar's ("secret: |") is its indented lines.
///   An unquoted value runs to the next blank, a quote, backslash or backtick inside it too (what closes
///   around it at its end aside), a connection string's to its ";"; a quoted value goes on over a line end
///   to its closing quote, within a few lines, and takes a word glued to that quote. A count under a name
///   that only holds a secret word ("max_tokens: 4096") stays.
/// The same forms are found under a JSON string's escapes and a URL's percent-encoding. Names are matched
/// without regard to letter case.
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
