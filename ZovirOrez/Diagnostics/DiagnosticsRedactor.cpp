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

/// The words that make a name (a flag's, a query parameter's, a variable's) name a secret, as its last
/// piece: "--api-key", "access_token", "apiKey" and "--auth" do, "--max-tokens", "tokenCount",
/// "--token-file" and "keyboard" do not.
constexpr std::array<std::string_view, 12> secretNameWords = {
    "token",  "key",       "apikey",        "auth",       "secret",      "password",
    "passwd", "signature", "authorization", "credential", "credentials", "cookie"};

/// Whether the last of `name`'s pieces (split at what is no letter or digit, and where a lower-case letter
/// meets an upper-case one) is a secret word.
bool namesSecret(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && !isAsciiLetter(name[end - 1]) && !isAsciiDigit(name[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && (isAsciiLetter(name[start - 1]) || isAsciiDigit(name[start - 1]))) {
        if (name[start - 1] >= 'a' && name[start - 1] <= 'z' && start < end && name[start] >= 'A' &&
            name[start] <= 'Z')
            break;
        --start;
    }
    const std::string piece = lowercased(name.substr(start, end - start));
    return std::find(secretNameWords.begin(), secretNameWords.end(), piece) != secretNameWords.end();
}

/// A header's name that says its value is a secret: a secret key's, or a cookie's.
bool headerNamesSecret(std::string_view name) {
    return looksSecret(name) || lowercased(name).find("cookie") != std::string::npos;
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

/// A value that runs to what ends a word in a command or a log line, or the inside of its quotes.
std::optional<Span> wordValueAt(std::string_view text, std::size_t start) {
    if (start >= text.size())
        return std::nullopt;
    if (isQuote(text[start])) {
        const char quote = text[start];
        std::size_t end = start + 1;
        while (end < text.size() && text[end] != quote && text[end] != '\n')
            end += text[end] == '\\' ? 2 : 1;
        end = std::min(end, text.size());
        return end > start + 1 ? std::optional<Span>{Span{start + 1, end - start - 1}} : std::nullopt;
    }
    const std::size_t length = runLength(
        text, start, [](char c) { return !isWhitespace(c) && !isQuote(c) && c != '`' && c != '\\'; });
    return length > 0 ? std::optional<Span>{Span{start, length}} : std::nullopt;
}

/// A command-line flag whose name says it takes a secret ("--token X", "--api-key=X", "--auth=X"), or a
/// user's credentials ("-u user:password", "--proxy-user user:password"), and its value: after "=", or as
/// the next word on the line when that is no flag itself.
std::optional<Span> secretFlagAt(std::string_view text, std::size_t at) {
    if (text[at] != '-' || (at > 0 && (isWordCharacter(text[at - 1]) || text[at - 1] == '-')))
        return std::nullopt;
    const std::size_t dashes = runLength(text, at, [](char c) { return c == '-'; });
    if (dashes > 2 || at + dashes >= text.size() || !isAsciiLetter(text[at + dashes]))
        return std::nullopt;
    const std::size_t nameStart = at + dashes;
    const std::size_t nameLength =
        runLength(text, nameStart, [](char c) { return isWordCharacter(c) || c == '-'; });
    const std::string name = lowercased(text.substr(nameStart, nameLength));
    const bool userFlag = name == "u" || name == "user" || name.ends_with("-user");
    if (!userFlag && !namesSecret(name))
        return std::nullopt;
    std::size_t start = nameStart + nameLength;
    if (start < text.size() && text[start] == '=') {
        ++start;
    } else {
        const std::size_t blanks = runLength(text, start, [](char c) { return c == ' ' || c == '\t'; });
        if (blanks == 0 || start + blanks >= text.size() || text[start + blanks] == '-')
            return std::nullopt;
        start += blanks;
    }
    const auto value = wordValueAt(text, start);
    if (!value)
        return std::nullopt;
    if (userFlag && text.substr(value->first, value->second).find(':') == std::string_view::npos)
        return std::nullopt;
    return value;
}

/// A name that says it holds a secret set to a value: a query parameter ("?token=X", "&access_token=X"), or
/// an assignment in a command or a log line ("GITHUB_TOKEN=X", "export DEPLOY_KEY='X'"). A variable's name
/// written as environments write them (capitals, digits, underscores) holds a secret word anywhere in it.
std::optional<Span> secretAssignmentAt(std::string_view text, std::size_t at) {
    const bool query = text[at] == '?' || text[at] == '&' || text[at] == ';';
    if (!query && !atWordStart(text, at))
        return std::nullopt;
    const std::size_t nameStart = query ? at + 1 : at;
    const std::size_t nameLength = runLength(
        text, nameStart, [&](char c) { return isWordCharacter(c) || (query && (c == '-' || c == '.')); });
    const std::size_t equals = nameStart + nameLength;
    if (nameLength == 0 || equals >= text.size() || text[equals] != '=')
        return std::nullopt;
    const std::string_view name = text.substr(nameStart, nameLength);
    const bool environmentName =
        std::all_of(name.begin(), name.end(), [](char c) { return !(c >= 'a' && c <= 'z'); });
    if (!namesSecret(name) && !(environmentName && looksSecret(name)))
        return std::nullopt;
    if (query) {
        const std::size_t length = runLength(text, equals + 1, [](char c) {
            return !isWhitespace(c) && !isQuote(c) && c != '&' && c != '#' && c != '<' && c != '>' &&
                   c != '\\' && c != '`';
        });
        return length > 0 ? std::optional<Span>{Span{equals + 1, length}} : std::nullopt;
    }
    return wordValueAt(text, equals + 1);
}

/// A header (or key) whose name says it carries a secret, and its value: "X-Api-Token: …", "api-key: …",
/// "Authorization: Basic …", "Cookie: …", or a quoted name with a quoted value as JSON or a script's
/// dictionary puts it in free text ("'api_key': '…'"). Within a block of headers or an environment
/// (`anyName`) every quoted name's quoted value goes. A bare name must read as a header's (a hyphen or an
/// underscore in it, or a secret word alone) before its value goes, which runs to the end of the line or a
/// quote, or is the next line when nothing follows the colon; a quoted value runs to its closing quote.
std::optional<Span> secretHeaderAt(std::string_view text, std::size_t at, bool anyName) {
    const bool quoted = isQuote(text[at]);
    if (!quoted && !atWordStart(text, at))
        return std::nullopt;
    const char quote = text[at];
    const std::size_t nameStart = quoted ? at + 1 : at;
    const std::size_t nameLength =
        runLength(text, nameStart, [](char c) { return isWordCharacter(c) || c == '-'; });
    if (nameLength == 0)
        return std::nullopt;
    const std::string_view name = text.substr(nameStart, nameLength);
    std::size_t colon = nameStart + nameLength;
    if (quoted) {
        if (colon >= text.size() || text[colon] != quote)
            return std::nullopt;
        colon += 1 + runLength(text, colon + 1, isWhitespace);
    }
    if (colon >= text.size() || text[colon] != ':' || !((quoted && anyName) || headerNamesSecret(name)))
        return std::nullopt;
    const std::string lower = lowercased(name);
    const bool headerShaped =
        name.find_first_of("-_") != std::string_view::npos ||
        std::find(secretKeyNeedles.begin(), secretKeyNeedles.end(), lower) != secretKeyNeedles.end() ||
        lower == "cookie";
    if (!quoted && !headerShaped)
        return std::nullopt;
    std::size_t start = colon + 1 + runLength(text, colon + 1, [](char c) { return c == ' ' || c == '\t'; });
    if (quoted)
        start = colon + 1 + runLength(text, colon + 1, isWhitespace);
    else if (start < text.size() && (text[start] == '\n' || text[start] == '\r')) {
        // Nothing after the colon: the value is on the next line, as a folded header or YAML writes it,
        // unless that line is a name with a colon of its own, which its own rule reads.
        start += runLength(text, start, isWhitespace);
        const std::size_t nextName =
            runLength(text, start, [](char c) { return isWordCharacter(c) || c == '-'; });
        if (nextName > 0 && start + nextName < text.size() && text[start + nextName] == ':')
            return std::nullopt;
    }
    if (start >= text.size())
        return std::nullopt;
    // A bearer token is taken by its own rule, which keeps the scheme's name readable.
    if (bearerAt(text, start + (quoted && text[start] == quote ? 1 : 0)))
        return std::nullopt;
    if (quoted) {
        if (text[start] != quote)
            return std::nullopt;
        std::size_t end = start + 1;
        while (end < text.size() && text[end] != quote)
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

/// A quoted name of headers or of an environment with an object after it, in free text: where that object
/// ends. Quoted texts inside it are skipped whole, so a brace in one ends nothing.
std::optional<std::size_t> nameBlockEndAt(std::string_view text, std::size_t at) {
    if (!isQuote(text[at]))
        return std::nullopt;
    const char quote = text[at];
    const std::size_t nameLength =
        runLength(text, at + 1, [](char c) { return isWordCharacter(c) || c == '-'; });
    const std::size_t close = at + 1 + nameLength;
    if (nameLength == 0 || close >= text.size() || text[close] != quote)
        return std::nullopt;
    const std::string_view name = text.substr(at + 1, nameLength);
    if (!isHeaderBlock(name) && !isEnvironmentBlock(name))
        return std::nullopt;
    std::size_t open = close + 1 + runLength(text, close + 1, isWhitespace);
    if (open >= text.size() || text[open] != ':')
        return std::nullopt;
    open += 1 + runLength(text, open + 1, isWhitespace);
    if (open >= text.size() || text[open] != '{')
        return std::nullopt;
    int depth = 0;
    for (std::size_t end = open; end < text.size(); ++end) {
        if (isQuote(text[end])) {
            const char inner = text[end];
            for (++end; end < text.size() && text[end] != inner; ++end)
                end += text[end] == '\\' ? 1 : 0;
            continue;
        }
        if (text[end] == '{')
            ++depth;
        else if (text[end] == '}' && --depth == 0)
            return end;
    }
    return text.size();
}

/// A private key's PEM block ("-----BEGIN OPENSSH PRIVATE KEY-----" …): everything between its two lines,
/// or to the end of the text when it is cut short.
std::optional<Span> privateKeyBlockAt(std::string_view text, std::size_t at) {
    constexpr std::string_view begin = "-----begin ";
    constexpr std::string_view dashes = "-----";
    if (!startsWithIgnoringCase(text, at, begin))
        return std::nullopt;
    const std::size_t labelEnd = text.find(dashes, at + begin.size());
    const std::size_t lineEnd = text.find('\n', at);
    if (labelEnd == std::string_view::npos || labelEnd > lineEnd)
        return std::nullopt;
    if (lowercased(text.substr(at + begin.size(), labelEnd - at - begin.size())).find("private key") ==
        std::string::npos)
        return std::nullopt;
    const std::size_t start = labelEnd + dashes.size();
    std::size_t end = start;
    while (end < text.size() && !startsWithIgnoringCase(text, end, "-----end "))
        ++end;
    return end > start ? std::optional<Span>{Span{start, end - start}} : std::nullopt;
}

/// A chat service's incoming webhook ("https://hooks.…/services/…", "…/api/webhooks/…"), whose path is
/// its secret: the path, the host left readable.
std::optional<Span> webhookPathAt(std::string_view text, std::size_t at) {
    if (text.compare(at, 3, "://") != 0)
        return std::nullopt;
    const std::size_t hostStart = at + 3;
    const std::size_t hostLength = runLength(text, hostStart, [](char c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-' || c == ':';
    });
    const std::size_t pathStart = hostStart + hostLength;
    if (hostLength == 0 || pathStart >= text.size() || text[pathStart] != '/')
        return std::nullopt;
    const std::size_t pathLength = runLength(text, pathStart, [](char c) {
        return !isWhitespace(c) && !isQuote(c) && c != '`' && c != '<' && c != '>' && c != '\\';
    });
    const std::string path = lowercased(text.substr(pathStart, pathLength));
    if (!startsWithIgnoringCase(text, hostStart, "hooks.") && path.find("/webhook") == std::string::npos)
        return std::nullopt;
    return pathLength > 1 ? std::optional<Span>{Span{pathStart + 1, pathLength - 1}} : std::nullopt;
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

/// The credentials of `text` read as it stands, left to right.
std::vector<Span> spansOfView(std::string_view text) {
    std::vector<Span> spans;
    // Inside an object of headers or an environment every quoted name's value is a secret.
    std::size_t blockEnd = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (at >= blockEnd)
            if (const auto end = nameBlockEndAt(text, at))
                blockEnd = *end;
        std::optional<Span> span = bearerAt(text, at);
        if (!span)
            span = vendorKeyAt(text, at);
        if (!span)
            span = accessTokenAt(text, at);
        if (!span)
            span = urlCredentialsAt(text, at);
        if (!span)
            span = webhookPathAt(text, at);
        if (!span)
            span = privateKeyBlockAt(text, at);
        if (!span)
            span = secretHeaderAt(text, at, at < blockEnd);
        if (!span)
            span = secretFlagAt(text, at);
        if (!span)
            span = secretAssignmentAt(text, at);
        if (!span) {
            ++at;
            continue;
        }
        spans.push_back(*span);
        at = span->first + span->second;
    }
    return spans;
}

/// A text decoded from another, each of its characters with the range of the original text it came from.
struct DecodedView {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> origins;
};

/// The most views of one text read: itself and its decodings, two deep.
constexpr std::size_t maximumViews = 5;

DecodedView identityView(std::string_view text) {
    DecodedView view{std::string(text), {}};
    view.origins.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at)
        view.origins.emplace_back(at, at + 1);
    return view;
}

int hexDigit(char c) {
    if (isAsciiDigit(c))
        return c - '0';
    const char lower = asciiLower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

/// `from` with each escape of `escapeLength(at)` characters turned into the one character `decoded(at)`
/// gives, the others kept; absent when nothing was decoded.
template <typename Decode> std::optional<DecodedView> decodedView(const DecodedView& from, Decode decode) {
    DecodedView view;
    bool changed = false;
    const std::string_view text = from.text;
    for (std::size_t at = 0; at < text.size();) {
        const auto [character, length] = decode(text, at);
        const std::size_t taken = length == 0 ? 1 : length;
        view.text += length == 0 ? text[at] : character;
        view.origins.emplace_back(from.origins[at].first, from.origins[at + taken - 1].second);
        changed = changed || length != 0;
        at += taken;
    }
    return changed ? std::optional<DecodedView>{std::move(view)} : std::nullopt;
}

/// A JSON string's escapes undone ("\"" and "\n", and "\u0041" for what ASCII holds).
std::optional<DecodedView> unescapedJSON(const DecodedView& from) {
    return decodedView(from, [](std::string_view text, std::size_t at) -> std::pair<char, std::size_t> {
        if (text[at] != '\\' || at + 1 >= text.size())
            return {'\0', 0};
        switch (const char next = text[at + 1]) {
        case '"':
        case '\\':
        case '/':
        case '\'':
            return {next, 2};
        case 'n':
            return {'\n', 2};
        case 'r':
            return {'\r', 2};
        case 't':
            return {'\t', 2};
        case 'u': {
            if (text.size() - at < 6)
                return {'\0', 0};
            int code = 0;
            for (std::size_t k = 2; k < 6; ++k) {
                const int digit = hexDigit(text[at + k]);
                if (digit < 0)
                    return {'\0', 0};
                code = code * 16 + digit;
            }
            return code > 0 && code < 0x80 ? std::pair<char, std::size_t>{static_cast<char>(code), 6}
                                           : std::pair<char, std::size_t>{'\0', 0};
        }
        default:
            return {'\0', 0};
        }
    });
}

/// A URL's percent-encoding undone for what ASCII holds ("%3A" is ":").
std::optional<DecodedView> percentDecoded(const DecodedView& from) {
    return decodedView(from, [](std::string_view text, std::size_t at) -> std::pair<char, std::size_t> {
        if (text[at] != '%' || text.size() - at < 3)
            return {'\0', 0};
        const int high = hexDigit(text[at + 1]);
        const int low = hexDigit(text[at + 2]);
        if (high < 0 || low < 0 || high >= 8 || (high == 0 && low == 0))
            return {'\0', 0};
        return {static_cast<char>(high * 16 + low), 3};
    });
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
    std::vector<Span> spans = spansOfView(text);
    if (text.find_first_of("\\%") == std::string_view::npos)
        return spans;
    // Each line as a JSON string's escapes or a URL's percent-encoding hid it, each decoding of each view
    // once more (a JSON text inside a JSON string is escaped twice), its spans read back in the text.
    for (std::size_t lineStart = 0; lineStart < text.size();) {
        std::size_t lineEnd = text.find('\n', lineStart);
        lineEnd = lineEnd == std::string_view::npos ? text.size() : lineEnd;
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (line.find_first_of("\\%") != std::string_view::npos) {
            std::vector<DecodedView> views;
            views.push_back(identityView(line));
            for (std::size_t index = 0; index < views.size() && views.size() < maximumViews; ++index) {
                for (auto decode : {unescapedJSON, percentDecoded}) {
                    std::optional<DecodedView> decoded = decode(views[index]);
                    if (!decoded || views.size() >= maximumViews)
                        continue;
                    for (const Span& span : spansOfView(decoded->text)) {
                        const std::size_t start = decoded->origins[span.first].first;
                        const std::size_t end = decoded->origins[span.first + span.second - 1].second;
                        spans.push_back({lineStart + start, end - start});
                    }
                    views.push_back(std::move(*decoded));
                }
            }
        }
        lineStart = lineEnd + 1;
    }
    std::sort(spans.begin(), spans.end());
    std::vector<Span> merged;
    for (const Span& span : spans) {
        if (!merged.empty() && span.first < merged.back().first + merged.back().second) {
            const std::size_t end =
                std::max(merged.back().first + merged.back().second, span.first + span.second);
            merged.back().second = end - merged.back().first;
        } else {
            merged.push_back(span);
        }
    }
    return merged;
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
            // A key can be a credential too: a server's URL with its password, say.
            const std::string key = redactSecretText(it.key());
            if (looksSecret(key)) {
                result[key] = markerValue();
            } else if ((isEnvironmentBlock(key) || isHeaderBlock(key)) && it.value().is_object()) {
                JSONValue names = JSONValue::object();
                for (auto entry = it.value().begin(); entry != it.value().end(); ++entry)
                    names[redactSecretText(entry.key())] = markerValue();
                result[key] = std::move(names);
            } else {
                result[key] = redactSecrets(it.value());
            }
        }
        return result;
    }
    if (value.is_array()) {
        JSONValue result = JSONValue::array();
        const JSONValue* previous = nullptr;
        for (const JSONValue& element : value) {
            // A program's arguments: the value after a flag that takes a secret ("--token", "X").
            if (previous != nullptr && previous->is_string() && element.is_string() &&
                flagTakesSecretValue(previous->get_ref<const std::string&>(),
                                     element.get_ref<const std::string&>()))
                result.push_back(markerValue());
            else
                result.push_back(redactSecrets(element));
            previous = &element;
        }
        return result;
    }
    if (value.is_string() && looksLikeSecretValue(value.get_ref<const std::string&>()))
        return markerValue();
    return value;
}

bool isHeaderBlock(std::string_view key) {
    return lowercased(key).ends_with("headers");
}

bool flagTakesSecretValue(std::string_view flag, std::string_view value) {
    const std::string text = std::string(flag) + " " + std::string(value);
    const auto found = secretFlagAt(text, 0);
    return found && found->first > flag.size();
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
