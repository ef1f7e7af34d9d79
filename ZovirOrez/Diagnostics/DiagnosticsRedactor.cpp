#include "ZovirOrez/Diagnostics/DiagnosticsRedactor.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav::DiagnosticsRedactor {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWordCharacter(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '_';
}
bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
/// A character that continues a path component, so a home followed by it names another folder.
bool continuesComponent(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '@' || c == '%' || c == '+' ||
           c == '-';
}
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (asciiLower(text[at + k]) != prefix[k])
            return false;
    return true;
}
bool atWordStart(std::string_view text, std::size_t at) {
    return at == 0 || !isWordCharacter(text[at - 1]);
}
/// How many characters from `at` satisfy `accepted`.
template <typename Accepted> std::size_t runLength(std::string_view text, std::size_t at, Accepted accepted) {
    std::size_t end = at;
    while (end < text.size() && accepted(text[end]))
        ++end;
    return end - at;
}

using Span = std::pair<std::size_t, std::size_t>;

/// A character a bearer token is made of (RFC 6750's token68), its trailing "=" aside.
bool isBearerTokenCharacter(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' ||
           c == '/';
}

/// "Bearer", blanks, then a token of at least eight of its characters and any "=" after them: the
/// credential, which ends where a token cannot go on (a quote, a comma), so it never runs into the next one.
std::optional<Span> bearerAt(std::string_view text, std::size_t at) {
    constexpr std::string_view word = "bearer";
    if (!atWordStart(text, at) || !startsWithIgnoringCase(text, at, word))
        return std::nullopt;
    // On its line: a word at the start of the next line is no token of this one.
    const std::size_t spaces =
        runLength(text, at + word.size(), [](char c) { return c == ' ' || c == '\t'; });
    if (spaces == 0)
        return std::nullopt;
    const std::size_t start = at + word.size() + spaces;
    const std::size_t length = runLength(text, start, isBearerTokenCharacter);
    if (length < 8)
        return std::nullopt;
    return Span{start, length + runLength(text, start + length, [](char c) { return c == '='; })};
}

/// A header (or key) whose name says it carries a secret, and its value: "X-Api-Token: …", "api-key: …",
/// "Authorization: Basic …", or a quoted name with a quoted value as JSON in free text puts it. A bare
/// name must read as a header's (a hyphen or an underscore in it, or a secret word alone) before its value
/// goes, which runs to the end of the line or a quote; a quoted value to its closing quote.
std::optional<Span> secretHeaderAt(std::string_view text, std::size_t at) {
    const bool quoted = text[at] == '"';
    if (!quoted && !atWordStart(text, at))
        return std::nullopt;
    const std::size_t nameStart = quoted ? at + 1 : at;
    const std::size_t nameLength =
        runLength(text, nameStart, [](char c) { return isWordCharacter(c) || c == '-'; });
    if (nameLength == 0)
        return std::nullopt;
    const std::string_view name = text.substr(nameStart, nameLength);
    std::size_t colon = nameStart + nameLength;
    if (quoted) {
        if (colon >= text.size() || text[colon] != '"')
            return std::nullopt;
        colon += 1 + runLength(text, colon + 1, isWhitespace);
    }
    if (colon >= text.size() || text[colon] != ':' || !looksSecret(name))
        return std::nullopt;
    const std::string lower = lowercased(name);
    const bool headerShaped =
        name.find_first_of("-_") != std::string_view::npos ||
        std::find(secretKeyNeedles.begin(), secretKeyNeedles.end(), lower) != secretKeyNeedles.end();
    if (!quoted && !headerShaped)
        return std::nullopt;
    const std::size_t start =
        colon + 1 + runLength(text, colon + 1, [](char c) { return c == ' ' || c == '\t'; });
    if (start >= text.size())
        return std::nullopt;
    // A bearer token is taken by its own rule, which keeps the scheme's name readable.
    if (bearerAt(text, start + (quoted && text[start] == '"' ? 1 : 0)))
        return std::nullopt;
    if (quoted) {
        if (text[start] != '"')
            return std::nullopt;
        std::size_t end = start + 1;
        while (end < text.size() && text[end] != '"')
            end += text[end] == '\\' ? 2 : 1;
        end = std::min(end, text.size());
        return end > start + 1 ? std::optional<Span>{Span{start + 1, end - start - 1}} : std::nullopt;
    }
    std::size_t length = runLength(text, start, [](char c) {
        return c != '\n' && c != '\r' && c != '"' && c != '\'' && c != '`' && c != '\\';
    });
    while (length > 0 && isWhitespace(text[start + length - 1]))
        --length;
    return length > 0 ? std::optional<Span>{Span{start, length}} : std::nullopt;
}

/// An AI vendor's secret key: "sk-" and at least eight letters, digits, underscores or hyphens.
std::optional<Span> vendorKeyAt(std::string_view text, std::size_t at) {
    constexpr std::string_view prefix = "sk-";
    if (!atWordStart(text, at) || !startsWithIgnoringCase(text, at, prefix))
        return std::nullopt;
    const std::size_t length = runLength(text, at + prefix.size(), [](char c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '-';
    });
    return length >= 8 ? std::optional<Span>{Span{at, prefix.size() + length}} : std::nullopt;
}

/// A code host's access token: "gh" and one of its kinds' letters, "_", then at least ten letters or digits.
std::optional<Span> accessTokenAt(std::string_view text, std::size_t at) {
    if (!atWordStart(text, at) || !startsWithIgnoringCase(text, at, "gh") || text.size() - at < 4)
        return std::nullopt;
    if (std::string_view("pousr").find(asciiLower(text[at + 2])) == std::string_view::npos ||
        text[at + 3] != '_')
        return std::nullopt;
    const std::size_t length =
        runLength(text, at + 4, [](char c) { return isAsciiLetter(c) || isAsciiDigit(c); });
    return length >= 10 ? std::optional<Span>{Span{at, 4 + length}} : std::nullopt;
}

/// "://user:password@": the user and password. The user may be empty ("redis://:password@host"), as the
/// passwords of services without users are written.
std::optional<Span> urlCredentialsAt(std::string_view text, std::size_t at) {
    if (text.compare(at, 3, "://") != 0)
        return std::nullopt;
    const std::size_t start = at + 3;
    const std::size_t user =
        runLength(text, start, [](char c) { return c != '/' && c != ':' && c != '@' && !isWhitespace(c); });
    if (start + user >= text.size() || text[start + user] != ':')
        return std::nullopt;
    const std::size_t passwordStart = start + user + 1;
    const std::size_t password =
        runLength(text, passwordStart, [](char c) { return c != '/' && c != '@' && !isWhitespace(c); });
    if (password == 0 || passwordStart + password >= text.size() || text[passwordStart + password] != '@')
        return std::nullopt;
    return Span{start, user + 1 + password};
}

JSONValue markerValue() {
    return JSONValue(std::string(marker));
}

} // namespace

std::string redactHome(std::string_view text, std::string_view home) {
    while (home.size() >= 2 && home.back() == '/')
        home.remove_suffix(1);
    if (home.empty() || home == "/")
        return std::string(text);
    constexpr std::string_view filePrefix = "file://";
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t found = text.find(home, from);
        if (found == std::string_view::npos)
            break;
        const std::size_t end = found + home.size();
        if (end < text.size() && continuesComponent(text[end])) {
            from = found + 1;
            continue;
        }
        std::size_t start = found;
        if (start - copied >= filePrefix.size() &&
            text.substr(start - filePrefix.size(), filePrefix.size()) == filePrefix)
            start -= filePrefix.size();
        result.append(text.substr(copied, start - copied));
        result += '~';
        copied = end;
        from = end;
    }
    result.append(text.substr(copied));
    return result;
}

bool looksSecret(std::string_view key) {
    const std::string lower = lowercased(key);
    return std::any_of(secretKeyNeedles.begin(), secretKeyNeedles.end(),
                       [&](std::string_view needle) { return lower.find(needle) != std::string::npos; });
}

bool isEnvironmentBlock(std::string_view key) {
    const std::string lower = lowercased(key);
    return std::find(environmentBlockKeys.begin(), environmentBlockKeys.end(), lower) !=
           environmentBlockKeys.end();
}

std::vector<std::pair<std::size_t, std::size_t>> secretSpans(std::string_view text) {
    std::vector<Span> spans;
    std::size_t at = 0;
    while (at < text.size()) {
        std::optional<Span> span = bearerAt(text, at);
        if (!span)
            span = vendorKeyAt(text, at);
        if (!span)
            span = accessTokenAt(text, at);
        if (!span)
            span = urlCredentialsAt(text, at);
        if (!span)
            span = secretHeaderAt(text, at);
        if (!span) {
            ++at;
            continue;
        }
        spans.push_back(*span);
        at = span->first + span->second;
    }
    return spans;
}

bool looksLikeSecretValue(std::string_view text) {
    return !secretSpans(text).empty();
}

std::string redactSecretText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (const auto& [start, length] : secretSpans(text)) {
        result.append(text.substr(copied, start - copied));
        result += marker;
        copied = start + length;
    }
    result.append(text.substr(copied));
    return result;
}

JSONValue redactSecrets(const JSONValue& value) {
    if (value.is_object()) {
        JSONValue result = JSONValue::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& key = it.key();
            if (looksSecret(key)) {
                result[key] = markerValue();
            } else if (isEnvironmentBlock(key) && it.value().is_object()) {
                JSONValue names = JSONValue::object();
                for (auto entry = it.value().begin(); entry != it.value().end(); ++entry)
                    names[entry.key()] = markerValue();
                result[key] = std::move(names);
            } else {
                result[key] = redactSecrets(it.value());
            }
        }
        return result;
    }
    if (value.is_array()) {
        JSONValue result = JSONValue::array();
        for (const JSONValue& element : value)
            result.push_back(redactSecrets(element));
        return result;
    }
    if (value.is_string() && looksLikeSecretValue(value.get_ref<const std::string&>()))
        return markerValue();
    return value;
}

std::optional<std::string> basename(std::optional<std::string_view> path) {
    if (!path)
        return std::nullopt;
    std::string_view trimmedPath = *path;
    while (trimmedPath.size() >= 2 && trimmedPath.back() == '/')
        trimmedPath.remove_suffix(1);
    if (trimmedPath == "/")
        return std::string("/");
    const std::size_t slash = trimmedPath.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmedPath : trimmedPath.substr(slash + 1));
}

JSONValue redactSession(const JSONValue& record) {
    if (!record.is_object())
        return record;
    JSONValue result = record;
    for (std::string_view key : droppedSessionKeys)
        result.erase(std::string(key));
    for (std::string_view key : basenamedSessionKeys) {
        const auto found = result.find(std::string(key));
        if (found != result.end() && found->is_string())
            *found = *basename(found->get_ref<const std::string&>());
    }
    const auto identity = result.find("claudeAgentListIdentity");
    if (identity != result.end() && identity->is_object())
        identity->erase("profile");
    return result;
}

JSONValue redactSessionArray(const JSONValue& value) {
    if (!value.is_array() ||
        !std::all_of(value.begin(), value.end(), [](const JSONValue& e) { return e.is_object(); }))
        return value;
    JSONValue result = JSONValue::array();
    for (const JSONValue& element : value)
        result.push_back(redactSession(element));
    return result;
}

} // namespace vidav::DiagnosticsRedactor
