#include "ZovirOrez/Diagnostics/DiagnosticsRedactor.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <functional>
#include <queue>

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

std::size_t spanEnd(const Span& span) {
    return span.first + span.second;
}

std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = asciiLower(c);
    return lower;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isAlphanumeric(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}
/// A character of a key or a token of letters, digits, "_" and "-" (base64url's among them).
bool isKeyCharacter(char c) {
    return isAlphanumeric(c) || c == '_' || c == '-';
}
bool isQuote(char c) {
    return c == '"' || c == '\'';
}
/// A character that may begin or go on in a header's or a flag's name.
bool isNameCharacter(char c) {
    return isWordCharacter(c) || c == '-';
}

/// A character a bearer token is made of (RFC 6750's token68), its trailing "=" aside.
bool isBearerTokenCharacter(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' ||
           c == '/';
}

/// The words that make a name (a flag's, a query parameter's, a variable's, a key's) name a secret, as its
/// last piece: "--api-key", "access_token", "apiKey", "DB_PASS", "sig" and "--auth" do, "--max-tokens",
/// "tokenCount", "--token-file", "bypass" and "keyboard" do not.
constexpr std::array<std::string_view, 18> secretNameWords = {
    "token",       "key",    "apikey",  "auth",       "secret",        "password",
    "passwd",      "pass",   "pwd",     "passphrase", "authorization", "credential",
    "credentials", "cookie", "cookies", "sig",        "signature",     "sshpass"};

bool isSecretNameWord(std::string_view piece) {
    return std::any_of(secretNameWords.begin(), secretNameWords.end(), [&](std::string_view word) {
        return word.size() == piece.size() && startsWithIgnoringCase(piece, 0, word);
    });
}

/// Whether the last of `name`'s pieces (split at what is no letter or digit, and where a lower-case letter
/// meets an upper-case one) is a secret word.
bool namesSecret(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && !isAlphanumeric(name[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && isAlphanumeric(name[start - 1])) {
        if (name[start - 1] >= 'a' && name[start - 1] <= 'z' && start < end && name[start] >= 'A' &&
            name[start] <= 'Z')
            break;
        --start;
    }
    return isSecretNameWord(name.substr(start, end - start));
}

/// Whether any of `name`'s pieces between what is no letter or digit is a secret word: a variable written
/// as environments write them holds its secret word anywhere ("DB_PASS_FILE" aside, "MYSQL_PWD").
bool anyPieceNamesSecret(std::string_view name) {
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = start;
        while (end < name.size() && isAlphanumeric(name[end]))
            ++end;
        if (end > start && isSecretNameWord(name.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

/// A header's name that says its value is a secret: a secret key's, a cookie's, or one whose last word is a
/// secret word ("pwd", "DB_PASS").
bool headerNamesSecret(std::string_view name) {
    return looksSecret(name) || asciiLowercased(name).find("cookie") != std::string::npos ||
           namesSecret(name);
}

/// The names a bare header is read by when they stand alone, without a hyphen or an underscore.
constexpr std::array<std::string_view, 5> secretHeaderWords = {"cookie", "cookies", "passwd", "passphrase",
                                                               "pwd"};

/// The runs of one kind of character that the rules read from many starting points.
enum class Run : std::size_t {
    key,
    wordValue,
    lineValue,
    lineToDoubleQuote,
    lineToSingleQuote,
    queryValue,
    connectionValue,
    urlPath
};
constexpr std::size_t runKinds = 8;

bool continuesRun(Run kind, char c) {
    switch (kind) {
    case Run::key:
        return isKeyCharacter(c);
    // A value that stands unquoted is a word of a command: a quote, a backslash or a backtick inside it is
    // still the value's ("DB_PASSWORD=Zx9'…"), and only a blank ends it.
    case Run::wordValue:
        return !isWhitespace(c);
    case Run::lineValue:
        return c != '\n' && c != '\r';
    // A value whose name a quote opened before ("-H 'X-Api-Key: …'") ends at that quote.
    case Run::lineToDoubleQuote:
        return c != '\n' && c != '\r' && c != '"';
    case Run::lineToSingleQuote:
        return c != '\n' && c != '\r' && c != '\'';
    case Run::queryValue:
        return !isWhitespace(c) && !isQuote(c) && c != '&' && c != '#' && c != '<' && c != '>' && c != '\\' &&
               c != '`';
    // A connection string's value runs to the ";" that ends its pair, or to the JSON string it stands in.
    case Run::connectionValue:
        return c != ';' && c != '\n' && c != '\r' && c != '"';
    case Run::urlPath:
        return !isWhitespace(c) && !isQuote(c) && c != '`' && c != '<' && c != '>' && c != '\\';
    }
    return false;
}

/// What may close the text a value stands in rather than belong to it, when it ends the value: a quote, a
/// bracket, a separator ("TOKEN=abc\"}" in a log's JSON).
bool closesAround(char c) {
    return isQuote(c) || c == '`' || c == ')' || c == ']' || c == '}' || c == ',' || c == ';';
}

/// The commands whose options or arguments take a password, as the reading notes them on a line.
enum class Command : std::size_t {
    mysql,
    sshpass,
    login,
    redisCli,
    zip,
    sevenZip,
    openssl,
    curl,
    echo,
    count
};

/// A private key's block, or the private lines of a PuTTY key file: the part of the text no other rule
/// reads, and the secret inside it.
struct KeyBlock {
    Span region;
    std::optional<Span> secret;
};

/// The most private lines a PuTTY key file's block is read to have.
constexpr std::size_t maximumPrivateLines = 64;
/// The most lines a quoted value is read over to its closing quote, and a YAML block scalar's lines.
constexpr std::size_t maximumQuotedLines = 4;
constexpr std::size_t maximumBlockLines = 64;

/// Where a span would start in a text, and whether a line end stood between it and its name.
struct ValuePlace {
    std::size_t at;
    bool nextLine;
    bool separated;
};

/// The credentials of one text, read by every rule at every character. A span one rule finds does not hide
/// what follows from another (a header's value that is a variable's assignment, an assignment's value that
/// is a bearer token), so every rule is tried everywhere and the spans merge afterwards; a private key's
/// block is read first, and what other rules find inside it is left out.
class SpanReader {
public:
    explicit SpanReader(std::string_view text) : text_(text) {}

    std::vector<Span> spans() {
        std::vector<Span> found;
        std::vector<Span>& regions = regions_;
        // Every block, those inside or across another too (a PuTTY key's "Private-Lines" before a PEM
        // block's first line): the regions are their union.
        for (std::size_t at = 0; at < text_.size(); ++at) {
            std::optional<KeyBlock> block = privateKeyBlockAt(at);
            if (!block)
                block = puttyPrivateLinesAt(at);
            if (!block)
                continue;
            if (!regions.empty() && block->region.first <= spanEnd(regions.back()))
                regions.back().second =
                    std::max(spanEnd(regions.back()), spanEnd(block->region)) - regions.back().first;
            else
                regions.push_back(block->region);
            if (block->secret)
                found.push_back(*block->secret);
        }
        std::vector<Span> others;
        std::size_t region = 0;
        for (std::size_t at = 0; at < text_.size(); ++at) {
            // A key block breaks any command line it stands in, however many lines it has.
            for (; region < regions.size() && spanEnd(regions[region]) <= at; ++region)
                lineStart_ = spanEnd(regions[region]);
            noteCovered(at);
            noteCommandWord(at);
            tryRulesAt(at, others);
        }
        // A key block wins: what another rule finds in it is left out, so that a line ending "key:" before
        // the block's first line takes nothing of it; what reaches past its end stays (a flag on the block's
        // last line, its value on the next).
        for (const Span& span : others)
            appendOutside(span, regions, found);
        return found;
    }

private:
    void tryRulesAt(std::size_t at, std::vector<Span>& spans) {
        if (isQuote(text_[at]) && (at >= headerBlockEnd_ || at >= secretBlockEnd_)) {
            // Inside a block of either kind, another of that kind adds nothing and is not read.
            if (const auto block = namedBlockAt(at, at >= headerBlockEnd_, at >= secretBlockEnd_)) {
                if (!block->secret && at >= headerBlockEnd_)
                    headerBlockEnd_ = block->end;
                if (block->secret && at >= secretBlockEnd_) {
                    addSpan({block->open, std::min(block->end + 1, text_.size()) - block->open}, spans);
                    secretBlockEnd_ = block->end;
                }
            }
        }
        // Each rule begins at a character of its own, most of them where a word begins: the characters
        // inside a word are passed by at once.
        const char c = text_[at];
        const auto add = [&](std::optional<Span> span) {
            if (span)
                addSpan(*span, spans);
        };
        if (c == ':') {
            add(urlCredentialsAt(at));
            add(webhookPathAt(at));
            return;
        }
        if (c == '-') {
            add(secretFlagAt(at));
            add(commandPasswordAt(at));
            add(commandOptionAt(at));
            add(tokenFromStandardInputAt(at));
            return;
        }
        if (c == '|') {
            if (commandAt(Command::echo) && !echoPipe_)
                echoPipe_ = at;
            return;
        }
        if (c == '?' || c == '&' || c == ';') {
            add(secretAssignmentAt(at));
            return;
        }
        if (isQuote(c)) {
            add(secretHeaderAt(at, at < headerBlockEnd_));
            return;
        }
        if (!isWordCharacter(c) || !atWordStart(text_, at))
            return;
        add(bearerAt(at));
        add(shapeTokenAt(at));
        add(jwtAt(at));
        add(secretAssignmentAt(at));
        if (at == 0 || text_[at - 1] != '-')
            add(secretHeaderAt(at, at < headerBlockEnd_));
        add(netrcPasswordAt(at));
        add(configSetValueAt(at));
        add(htpasswdPasswordAt(at));
    }

    /// Adds `span`, which from its start on covers what it holds.
    void addSpan(const Span& span, std::vector<Span>& spans) {
        spans.push_back(span);
        starting_.push(span);
    }

    /// Notes the spans found so far that begin by `at`: how far they cover.
    void noteCovered(std::size_t at) {
        for (; !starting_.empty() && starting_.top().first <= at; starting_.pop())
            coveredTo_ = std::max(coveredTo_, spanEnd(starting_.top()));
    }

    /// `span`'s pieces that lie outside every one of `regions` (in order, not overlapping).
    static void appendOutside(const Span& span, const std::vector<Span>& regions, std::vector<Span>& into) {
        std::size_t start = span.first;
        const std::size_t end = spanEnd(span);
        auto region = std::upper_bound(regions.begin(), regions.end(), start,
                                       [](std::size_t at, const Span& r) { return at < spanEnd(r); });
        for (; region != regions.end() && region->first < end && start < end; ++region) {
            if (region->first > start)
                into.push_back({start, region->first - start});
            start = std::max(start, spanEnd(*region));
        }
        if (start < end)
            into.push_back({start, end - start});
    }

    std::size_t size() const { return text_.size(); }

    /// Where the run of `kind` from `at` ends. A run read from an earlier start is remembered, so every start
    /// inside it is answered at once.
    std::size_t runEnd(Run kind, std::size_t at) {
        auto& known = known_[static_cast<std::size_t>(kind)];
        for (const Span& run : known)
            if (at >= run.first && at < spanEnd(run))
                return spanEnd(run);
        std::size_t end = at;
        while (end < size() && continuesRun(kind, text_[end]))
            ++end;
        if (end > at)
            known[nextKnown_[static_cast<std::size_t>(kind)]++ % known.size()] = {at, end - at};
        return end;
    }

    std::size_t blanks(std::size_t at) const { return runLength(text_, at, isBlank); }

    /// How long the line end at `at` is ("\n" or "\r\n"), or 0 when none stands there.
    std::size_t lineEndLength(std::size_t at) const {
        if (at < size() && text_[at] == '\n')
            return 1;
        return at + 1 < size() && text_[at] == '\r' && text_[at + 1] == '\n' ? 2 : 0;
    }
    /// A line end at `at`, with a shell's continuation ("\" before it) taken too.
    std::size_t lineBreakLength(std::size_t at) const {
        if (at < size() && text_[at] == '\\')
            if (const std::size_t end = lineEndLength(at + 1))
                return 1 + end;
        return lineEndLength(at);
    }

    /// Where the value after a name (or a scheme) that ends at `at` begins: after the blanks on its line or,
    /// when the line ends there, at the next line's first character that is no blank.
    std::optional<ValuePlace> valuePlace(std::size_t at) const {
        std::size_t place = at + blanks(at);
        const std::size_t lineBreak = lineBreakLength(place);
        if (lineBreak == 0)
            return place < size() ? std::optional<ValuePlace>{{place, false, place > at}} : std::nullopt;
        place += lineBreak;
        place += blanks(place);
        if (place >= size() || lineEndLength(place) > 0 || text_[place] == '\r')
            return std::nullopt;
        return ValuePlace{place, true, true};
    }

    /// The inside of the quotes that open at `start`, to the closing quote. With `toLineEnd` a value that
    /// its line ends before the closing quote goes on over the next lines to it, within a bound of lines,
    /// and is its first line's rest when no closing quote stands there. A word glued to the closing quote is
    /// the value's too, as a shell reads "'abc'def".
    std::optional<Span> quotedValueAt(std::size_t start, bool toLineEnd) {
        const char quote = text_[start];
        const std::size_t limit = keyBlockFrom(start);
        std::size_t end = start + 1;
        std::size_t firstLineEnd = std::string_view::npos;
        std::size_t lines = 0;
        while (end < limit && text_[end] != quote) {
            if (toLineEnd && text_[end] == '\n') {
                if (firstLineEnd == std::string_view::npos)
                    firstLineEnd = end;
                if (++lines > maximumQuotedLines)
                    break;
            }
            end += text_[end] == '\\' ? 2 : 1;
        }
        end = std::min(end, limit);
        if (firstLineEnd != std::string_view::npos && (end >= limit || text_[end] != quote))
            end =
                firstLineEnd > start + 1 && text_[firstLineEnd - 1] == '\r' ? firstLineEnd - 1 : firstLineEnd;
        if (end <= start + 1)
            return std::nullopt;
        if (end < limit && text_[end] == quote && end + 1 < size() && !isWhitespace(text_[end + 1]) &&
            !closesAround(text_[end + 1]) && text_[end + 1] != ':' && text_[end + 1] != '&' &&
            text_[end + 1] != '|' && text_[end + 1] != '>') {
            // The tail after the closing quote, itself a word value.
            if (const auto tail = trimmedWordAt(end + 1))
                return Span{start + 1, spanEnd(*tail) - start - 1};
        }
        return Span{start + 1, end - start - 1};
    }

    /// The run of `kind` from `start` (within the key blocks' bounds), what closes around it aside at its
    /// end.
    std::optional<Span> trimmedRunAt(Run kind, std::size_t start) {
        const std::size_t end = std::min(runEnd(kind, start), keyBlockFrom(start));
        if (end <= start)
            return std::nullopt;
        // What a start of a run found before its end holds for every later start: the trailing run is read
        // once, and from an earlier start only on from where it stopped.
        TrimmedRun& memo = trimmed_[static_cast<std::size_t>(kind)];
        if (memo.end != end)
            memo = {end, end, end};
        // Read back only where the last reading stopped at its start rather than at a character that stays.
        if (memo.from == memo.readTo && start < memo.readTo) {
            while (memo.from > start && (closesAround(text_[memo.from - 1]) ||
                                         isBlank(text_[memo.from - 1]) || text_[memo.from - 1] == '\r'))
                --memo.from;
            memo.readTo = start;
        }
        std::size_t trimmedEnd = std::max(start, memo.from);
        // A value already redacted keeps its marker's closing bracket, so that redacting again changes
        // nothing.
        if (end - start >= marker.size() && text_.compare(start, marker.size(), marker) == 0)
            trimmedEnd = std::max(trimmedEnd, start + marker.size());
        return trimmedEnd > start ? std::optional<Span>{Span{start, trimmedEnd - start}} : std::nullopt;
    }

    std::optional<Span> trimmedWordAt(std::size_t start) { return trimmedRunAt(Run::wordValue, start); }

    /// Where the next key block begins from `at` on (`at` itself inside one), or the text's end: no value
    /// that a name takes runs into one, so the block's own rule alone says what of it goes.
    std::size_t keyBlockFrom(std::size_t at) const {
        const auto region =
            std::upper_bound(regions_.begin(), regions_.end(), at,
                             [](std::size_t from, const Span& r) { return from < spanEnd(r); });
        return region == regions_.end() ? size() : std::max(at, region->first);
    }

    /// A value that runs to the next blank (what closes around it aside), or the inside of its quotes. In a
    /// connection string ("Server=db;Password=…;Encrypt=yes") it runs to the ";" before the next pair. A
    /// bearer token is left to its own rule, which keeps the scheme's name readable.
    std::optional<Span> wordValueAt(std::size_t start) {
        if (start >= size() || bearerAt(start))
            return std::nullopt;
        if (isQuote(text_[start]))
            return quotedValueAt(start, true);
        if (const auto pair = connectionValueAt(start))
            return pair;
        return trimmedWordAt(start);
    }

    /// A connection string's value from `start`: to a ";" that a pair ("Name=") follows.
    std::optional<Span> connectionValueAt(std::size_t start) {
        const std::size_t end = std::min(runEnd(Run::connectionValue, start), keyBlockFrom(start));
        if (end <= start || end >= size() || text_[end] != ';')
            return std::nullopt;
        // Every value before one ";" asks whether a pair follows it: it is read once.
        if (pairAfter_.end != end) {
            const std::size_t name = end + 1 + blanks(end + 1);
            const std::size_t nameLength =
                runLength(text_, name, [](char c) { return isWordCharacter(c) || c == ' '; });
            std::size_t blanksFrom = end;
            while (blanksFrom > 0 && isBlank(text_[blanksFrom - 1]))
                --blanksFrom;
            pairAfter_ = {end,
                          nameLength > 0 && name + nameLength < size() && text_[name + nameLength] == '=',
                          blanksFrom};
        }
        if (!pairAfter_.pair)
            return std::nullopt;
        const std::size_t trimmedEnd = std::max(start, pairAfter_.blanksFrom);
        return trimmedEnd > start ? std::optional<Span>{Span{start, trimmedEnd - start}} : std::nullopt;
    }

    /// A value that runs to the end of its line, what closes around it aside, or to `closingQuote` when a
    /// quote opened before its name; or the inside of its quotes.
    std::optional<Span> lineValueAt(std::size_t start, char closingQuote = '\0') {
        if (start >= size() || bearerAt(start) || (isQuote(text_[start]) && bearerAt(start + 1)))
            return std::nullopt;
        if (isQuote(text_[start]))
            return quotedValueAt(start, true);
        const Run kind = closingQuote == '"'    ? Run::lineToDoubleQuote
                         : closingQuote == '\'' ? Run::lineToSingleQuote
                                                : Run::lineValue;
        return trimmedRunAt(kind, start);
    }

    /// Notes where a line begins and where a command word whose "-p" takes a password stands on it. A
    /// shell's continuation goes on with its line, and so does a line end inside a credential: once that is
    /// the marker, what follows it stands on the same line.
    void noteCommandWord(std::size_t at) {
        if (at > 0 && text_[at - 1] == '\n') {
            physicalLineStart_ = at;
            ++lineNumber_;
        }
        if (text_[at] == '\n') {
            const bool continued = at < coveredTo_ || (at >= 1 && text_[at - 1] == '\\') ||
                                   (at >= 2 && text_[at - 1] == '\r' && text_[at - 2] == '\\');
            if (!continued)
                lineStart_ = at + 1;
            return;
        }
        if (!atWordStart(text_, at) || (at > 0 && text_[at - 1] == '-'))
            return;
        // Most words begin with a letter no command of these begins with.
        if (std::string_view("mMsSlLrRzZuU7oOcCeEpPdD").find(text_[at]) == std::string_view::npos)
            return;
        const auto note = [&](Command command) { commandAt_[static_cast<std::size_t>(command)] = at; };
        if (startsWithIgnoringCase(text_, at, "mysql") || startsWithIgnoringCase(text_, at, "mariadb"))
            note(Command::mysql);
        else if (startsWithIgnoringCase(text_, at, "sshpass"))
            note(Command::sshpass);
        else if (wordAt(at, "login"))
            note(Command::login);
        else if (wordAt(at, "redis-cli"))
            note(Command::redisCli);
        else if (wordAt(at, "zip") || wordAt(at, "unzip"))
            note(Command::zip);
        else if (wordAt(at, "7z") || wordAt(at, "7za") || wordAt(at, "7zr") || wordAt(at, "7zz"))
            note(Command::sevenZip);
        else if (wordAt(at, "openssl"))
            note(Command::openssl);
        else if (wordAt(at, "curl"))
            note(Command::curl);
        else if (wordAt(at, "echo") || wordAt(at, "printf")) {
            note(Command::echo);
            echoPipe_.reset();
        } else if ((wordAt(at, "machine") && isBlank(charAt(at + 7))) ||
                   (wordAt(at, "default") && isBlank(charAt(at + 7)) &&
                    (wordAt(at + 8, "login") || wordAt(at + 8, "password")))) {
            netrcLine_ = lineNumber_;
        }
    }

    char charAt(std::size_t at) const { return at < size() ? text_[at] : '\0'; }

    /// Whether the word `word` (lower case) stands at `at` whole, whatever its letters' case.
    bool wordAt(std::size_t at, std::string_view word) const {
        return startsWithIgnoringCase(text_, at, word) && !isNameCharacter(charAt(at + word.size()));
    }

    /// Where `command` was last seen on the line being read, if it was.
    std::optional<std::size_t> commandAt(Command command) const {
        const auto& seen = commandAt_[static_cast<std::size_t>(command)];
        return seen && *seen >= lineStart_ ? seen : std::nullopt;
    }

    /// The next word after what ends at `at`, on its line or a continued one, when it is no option itself.
    std::optional<Span> nextWordValue(std::size_t at) {
        const auto place = valuePlace(at);
        if (!place || !place->separated || text_[place->at] == '-')
            return std::nullopt;
        return wordValueAt(place->at);
    }

    /// A password that other tools' short options take, on the tool's line: "docker login -p X" (and
    /// "az login", "podman login", glued too), "redis-cli -a X", "zip -P X" and "unzip -P X" (the last of
    /// a cluster: "zip -rP X"), 7-Zip's glued "-pX", openssl's "-k X", "-K X", "-passin X" and
    /// "-passout X", curl's cookie "-b X" (the last of a cluster too).
    std::optional<Span> commandOptionAt(std::size_t at) {
        if (at > 0 && isNameCharacter(text_[at - 1]))
            return std::nullopt;
        const std::size_t nameStart = at + 1;
        const std::size_t nameLength = runLength(text_, nameStart, isNameCharacter);
        if (nameLength == 0 || !isAsciiLetter(text_[nameStart]))
            return std::nullopt;
        const std::string_view name = text_.substr(nameStart, nameLength);
        const std::size_t after = nameStart + nameLength;
        const bool cluster = name.size() <= 8 && std::all_of(name.begin(), name.end(), isAsciiLetter);
        if (commandAt(Command::login) && name.front() == 'p') {
            if (name.size() > 1)
                return wordValueAt(nameStart + 1);
            return nextWordValue(after);
        }
        if (commandAt(Command::sevenZip) && name.front() == 'p' && name.size() > 1)
            return wordValueAt(nameStart + 1);
        if (commandAt(Command::redisCli) && name == "a")
            return nextWordValue(after);
        if (commandAt(Command::zip) && cluster && name.back() == 'P')
            return nextWordValue(after);
        if (commandAt(Command::curl) && cluster && name.back() == 'b')
            return nextWordValue(after);
        if (commandAt(Command::openssl) &&
            (name == "k" || name == "K" || name == "passin" || name == "passout"))
            return nextWordValue(after);
        return std::nullopt;
    }

    /// A token that a command reads on its standard input ("gh auth login --with-token", "docker login
    /// --password-stdin"), echoed into it on its line ("echo X | …") or given as a here-string ("<<< X").
    std::optional<Span> tokenFromStandardInputAt(std::size_t at) {
        if (at > 0 && isNameCharacter(text_[at - 1]))
            return std::nullopt;
        if (!wordAt(at, "--with-token") && !wordAt(at, "--password-stdin") && !wordAt(at, "--token-stdin"))
            return std::nullopt;
        const std::size_t after = at + runLength(text_, at, isNameCharacter);
        const std::size_t next = after + blanks(after);
        if (text_.compare(next, 3, "<<<") == 0)
            return wordValueAt(next + 3 + blanks(next + 3));
        const auto echo = commandAt(Command::echo);
        if (!echo || !echoPipe_ || *echoPipe_ > at)
            return std::nullopt;
        const std::size_t wordEnd = *echo + runLength(text_, *echo, isNameCharacter);
        const std::size_t start = wordEnd + blanks(wordEnd);
        std::size_t end = *echoPipe_;
        while (end > start && isBlank(text_[end - 1]))
            --end;
        return end > start ? std::optional<Span>{Span{start, end - start}} : std::nullopt;
    }

    /// A .netrc's password or account ("machine h login ann password X", "default login ann password X",
    /// or each on a line of its own): the word after it, within two lines of the entry's first word.
    std::optional<Span> netrcPasswordAt(std::size_t at) {
        if (!netrcLine_ || lineNumber_ - *netrcLine_ > 2)
            return std::nullopt;
        for (const std::string_view word : {std::string_view("password"), std::string_view("account")})
            if (wordAt(at, word) && isBlank(charAt(at + word.size())) && startsNetrcToken(at))
                return nextWordValue(at + word.size());
        return std::nullopt;
    }

    /// Whether the word at `at` stands where a .netrc's keyword does: first on its line, after "default",
    /// or after another keyword's value ("login ann password …"), not in a sentence ("the password is").
    bool startsNetrcToken(std::size_t at) const {
        const auto wordBefore = [&](std::size_t end) -> std::optional<Span> {
            while (end > physicalLineStart_ && isBlank(text_[end - 1]))
                --end;
            std::size_t start = end;
            while (start > physicalLineStart_ && !isWhitespace(text_[start - 1]))
                --start;
            return start < end ? std::optional<Span>{Span{start, end - start}} : std::nullopt;
        };
        const auto value = wordBefore(at);
        if (!value)
            return true;
        if (wordAt(value->first, "default") && value->second == 7)
            return true;
        const auto keyword = wordBefore(value->first);
        if (!keyword)
            return false;
        const std::string_view name = text_.substr(keyword->first, keyword->second);
        for (const std::string_view each : {"machine", "login", "password", "account"})
            if (name.size() == each.size() && startsWithIgnoringCase(text_, keyword->first, each))
                return true;
        return false;
    }

    /// The value a tool's configuration sets under a name that says it holds a secret: "aws configure set
    /// aws_secret_access_key X", "npm config set //registry…/:_authToken X".
    std::optional<Span> configSetValueAt(std::size_t at) {
        if (!wordAt(at, "set") || !isBlank(charAt(at + 3)))
            return std::nullopt;
        std::size_t before = at;
        while (before > 0 && isBlank(text_[before - 1]))
            --before;
        if (before == at)
            return std::nullopt;
        const bool afterConfig =
            (before >= 6 && wordAt(before - 6, "config") && atWordStart(text_, before - 6)) ||
            (before >= 9 && wordAt(before - 9, "configure") && atWordStart(text_, before - 9));
        if (!afterConfig)
            return std::nullopt;
        const std::size_t name = at + 3 + blanks(at + 3);
        const std::size_t nameEnd = runEnd(Run::wordValue, name);
        if (nameEnd == name || !namesSecret(text_.substr(name, nameEnd - name)))
            return std::nullopt;
        return nextWordValue(nameEnd);
    }

    /// htpasswd's password given in its arguments ("htpasswd -b file user X", "htpasswd -nb user X"): the
    /// third word that is no option, or the second with "-n", when "-b" is among its options.
    std::optional<Span> htpasswdPasswordAt(std::size_t at) {
        if (!wordAt(at, "htpasswd"))
            return std::nullopt;
        bool batch = false;
        bool noFile = false;
        std::vector<std::size_t> words;
        std::size_t cursor = at + 8;
        for (std::size_t count = 0; count < 12 && cursor < size(); ++count) {
            cursor += blanks(cursor);
            if (cursor >= size() || !continuesRun(Run::wordValue, text_[cursor]) ||
                std::string_view("|;&<>").find(text_[cursor]) != std::string_view::npos)
                break;
            std::size_t end = runEnd(Run::wordValue, cursor);
            // A command ends at ";", "|" or "&", which a word can hold at its end.
            const std::size_t separator = text_.substr(cursor, end - cursor).find_first_of(";|&");
            const bool last = separator != std::string_view::npos;
            if (last)
                end = cursor + separator;
            if (text_[cursor] == '-') {
                const std::string_view options = text_.substr(cursor + 1, end - cursor - 1);
                batch = batch || options.find('b') != std::string_view::npos;
                noFile = noFile || options.find('n') != std::string_view::npos;
            } else {
                words.push_back(cursor);
            }
            if (last)
                break;
            cursor = end;
        }
        const std::size_t index = noFile ? 1 : 2;
        if (!batch || words.size() <= index)
            return std::nullopt;
        return wordValueAt(words[index]);
    }

    /// "Bearer", blanks (or the end of its line, the token on the next one), then a token of at least eight
    /// of its characters and any "=" after them: the credential, which ends where a token cannot go on (a
    /// quote, a comma), so it never runs into the next one.
    std::optional<Span> bearerAt(std::size_t at) {
        constexpr std::string_view word = "bearer";
        if (at >= size() || !atWordStart(text_, at) || !startsWithIgnoringCase(text_, at, word))
            return std::nullopt;
        const auto place = valuePlace(at + word.size());
        if (!place || !place->separated)
            return std::nullopt;
        // A token already redacted is still the scheme's token, so that a header's rule leaves the
        // scheme's name readable when the text is redacted again.
        if (text_.compare(place->at, marker.size(), marker) == 0)
            return Span{place->at, marker.size()};
        const std::size_t length = runLength(text_, place->at, isBearerTokenCharacter);
        if (length < 8)
            return std::nullopt;
        std::size_t end = place->at + length;
        // A word that begins the next line is no token when a colon follows it, as one follows the time a
        // log line begins with.
        if (place->nextLine && end < size() && text_[end] == ':')
            return std::nullopt;
        end += runLength(text_, end, [](char c) { return c == '='; });
        return Span{place->at, end - place->at};
    }

    /// A token that its vendor's prefix tells wherever it stands: an AI vendor's secret key ("sk-…"), a code
    /// host's access tokens ("ghp_…", "github_pat_…", "glpat-…"), a chat service's ("xoxb-…"), a cloud's
    /// access key id and API key ("AKIA…", "AIza…"), a model hub's and a package registry's tokens ("hf_…",
    /// "npm_…"); each at least as long as its vendor makes them.
    std::optional<Span> shapeTokenAt(std::size_t at) {
        enum class Body { key, alphanumeric, upperAlphanumeric, sendGrid };
        struct Shape {
            std::string_view prefix;
            bool anyCase;
            Body body;
            std::size_t minimum;
        };
        static constexpr std::array<Shape, 30> shapes{{
            {"sk-", true, Body::key, 8},
            {"ghp_", true, Body::alphanumeric, 10},
            {"gho_", true, Body::alphanumeric, 10},
            {"ghu_", true, Body::alphanumeric, 10},
            {"ghs_", true, Body::alphanumeric, 10},
            {"ghr_", true, Body::alphanumeric, 10},
            {"github_pat_", false, Body::key, 20},
            {"glpat-", false, Body::key, 20},
            {"xoxb-", false, Body::key, 10},
            {"xoxp-", false, Body::key, 10},
            {"xoxa-", false, Body::key, 10},
            {"xoxe-", false, Body::key, 10},
            {"xoxs-", false, Body::key, 10},
            {"xapp-", false, Body::key, 10},
            {"AKIA", false, Body::upperAlphanumeric, 16},
            {"ASIA", false, Body::upperAlphanumeric, 16},
            {"AIza", false, Body::key, 30},
            {"hf_", false, Body::alphanumeric, 30},
            {"npm_", false, Body::alphanumeric, 30},
            {"sk_live_", false, Body::alphanumeric, 10},
            {"sk_test_", false, Body::alphanumeric, 10},
            {"rk_live_", false, Body::alphanumeric, 10},
            {"rk_test_", false, Body::alphanumeric, 10},
            {"glrt-", false, Body::key, 20},
            {"dop_v1_", false, Body::alphanumeric, 20},
            {"doo_v1_", false, Body::alphanumeric, 20},
            {"dor_v1_", false, Body::alphanumeric, 20},
            {"pypi-AgEIcHlwaS5vcmc", false, Body::key, 20},
            {"pypi-AgENdGVzdC5weXBpLm9yZw", false, Body::key, 20},
            {"SG.", false, Body::sendGrid, 16},
        }};
        if (std::string_view("sSgGxAhnrdpb").find(text_[at]) == std::string_view::npos ||
            !atWordStart(text_, at))
            return std::nullopt;
        if (const auto bot = chatBotTokenAt(at))
            return bot;
        for (const Shape& shape : shapes) {
            if (asciiLower(text_[at]) != asciiLower(shape.prefix.front()) ||
                !(shape.anyCase ? startsWithIgnoringCase(text_, at, shape.prefix)
                                : text_.compare(at, shape.prefix.size(), shape.prefix) == 0))
                continue;
            const std::size_t start = at + shape.prefix.size();
            std::size_t end = start;
            switch (shape.body) {
            case Body::key:
                end = runEnd(Run::key, start);
                break;
            case Body::alphanumeric:
                end = start + runLength(text_, start, isAlphanumeric);
                break;
            case Body::upperAlphanumeric:
                end = start + runLength(text_, start,
                                        [](char c) { return (c >= 'A' && c <= 'Z') || isAsciiDigit(c); });
                break;
            case Body::sendGrid: {
                // "SG.", the key's id, ".", its secret.
                const std::size_t id = runEnd(Run::key, start);
                if (id - start < shape.minimum || id >= size() || text_[id] != '.')
                    return std::nullopt;
                end = runEnd(Run::key, id + 1);
                if (end - id - 1 < shape.minimum)
                    return std::nullopt;
                break;
            }
            }
            if (end - start >= shape.minimum)
                return Span{at, end - at};
        }
        return std::nullopt;
    }

    /// A chat bot's token as its service's API puts it in a URL's path ("…/bot123456789:AAH…/sendMessage"):
    /// the bot's id and its secret, "bot" left readable.
    std::optional<Span> chatBotTokenAt(std::size_t at) {
        if (text_.compare(at, 3, "bot") != 0)
            return std::nullopt;
        const std::size_t id = at + 3;
        const std::size_t digits = runLength(text_, id, isAsciiDigit);
        if (digits < 5 || id + digits >= size() || text_[id + digits] != ':')
            return std::nullopt;
        const std::size_t end = runEnd(Run::key, id + digits + 1);
        if (end - id - digits - 1 < 20)
            return std::nullopt;
        return Span{id, end - id};
    }

    /// A JSON Web Token: three base64url parts joined by dots, its header a JSON object ("eyJ…").
    std::optional<Span> jwtAt(std::size_t at) {
        if (text_.compare(at, 3, "eyJ") != 0 || !atWordStart(text_, at) || (at > 0 && text_[at - 1] == '-'))
            return std::nullopt;
        const std::size_t header = runEnd(Run::key, at);
        if (header - at < 10 || header >= size() || text_[header] != '.')
            return std::nullopt;
        const std::size_t payload = runEnd(Run::key, header + 1);
        if (payload - header - 1 < 4 || payload >= size() || text_[payload] != '.')
            return std::nullopt;
        return Span{at, runEnd(Run::key, payload + 1) - at};
    }

    /// "://user:password@": the user and password. The user may be empty ("redis://:password@host"), as the
    /// passwords of services without users are written, and the password may hold a raw "@"
    /// ("postgres://ann:p@ss@db"): the credentials run to the last "@" before the authority ends (a "/",
    /// "?", "#", a blank or a double quote that closes a string). Each "://" reads its authority once, and no
    /// authority holds another's "://".
    std::optional<Span> urlCredentialsAt(std::size_t at) {
        if (text_.compare(at, 3, "://") != 0)
            return std::nullopt;
        const std::size_t start = at + 3;
        std::size_t colon = std::string_view::npos;
        std::size_t lastAt = std::string_view::npos;
        for (std::size_t end = start; end < size(); ++end) {
            const char c = text_[end];
            // A double quote ends it where it closes a string ("…@host\","), not inside a password.
            const bool closingQuote = c == '"' && (end + 1 >= size() || isWhitespace(text_[end + 1]) ||
                                                   closesAround(text_[end + 1]) || text_[end + 1] == ':');
            if (c == '/' || c == '?' || c == '#' || closingQuote || c == '<' || c == '>' || c == '`' ||
                isWhitespace(c))
                break;
            if (c == ':' && colon == std::string_view::npos && lastAt == std::string_view::npos)
                colon = end;
            else if (c == '@')
                lastAt = end;
        }
        if (colon == std::string_view::npos || lastAt == std::string_view::npos || lastAt <= colon + 1)
            return std::nullopt;
        return Span{start, lastAt - start};
    }

    /// A chat service's incoming webhook ("https://hooks.…/services/…", "…/api/webhooks/…"), whose path is
    /// its secret: the path, the host left readable.
    std::optional<Span> webhookPathAt(std::size_t at) {
        if (text_.compare(at, 3, "://") != 0)
            return std::nullopt;
        const std::size_t hostStart = at + 3;
        const std::size_t hostLength = runLength(text_, hostStart, [](char c) {
            return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-' || c == ':';
        });
        const std::size_t pathStart = hostStart + hostLength;
        if (hostLength == 0 || pathStart >= size() || text_[pathStart] != '/')
            return std::nullopt;
        const std::size_t pathEnd = runEnd(Run::urlPath, pathStart);
        if (!startsWithIgnoringCase(text_, hostStart, "hooks.") && !webhookWordFrom(pathStart, pathEnd))
            return std::nullopt;
        return pathEnd - pathStart > 1 ? std::optional<Span>{Span{pathStart + 1, pathEnd - pathStart - 1}}
                                       : std::nullopt;
    }

    /// Whether "/webhook" stands in the path from `start` to `end`. The path's last such word is found once
    /// for each run of path characters, so the URLs inside one long path cost one reading of it.
    bool webhookWordFrom(std::size_t start, std::size_t end) {
        if (end != webhookRunEnd_) {
            webhookRunEnd_ = end;
            lastWebhookWord_.reset();
            for (std::size_t at = start; at < end; ++at)
                if (text_[at] == '/' && startsWithIgnoringCase(text_.substr(0, end), at, "/webhook"))
                    lastWebhookWord_ = at;
        }
        return lastWebhookWord_ && *lastWebhookWord_ >= start;
    }

    /// Where the first "-----END " from `at` on stands, and where its line's label ends (at its dashes or
    /// the line's end). The blocks are looked for from every character, so the last answer is kept: a later
    /// start before that line has the same answer.
    Span keyEndFrom(std::size_t at) {
        constexpr std::string_view dashes = "-----";
        if (keyEndAskedFrom_ == std::string_view::npos || at < keyEndAskedFrom_ ||
            (keyEnd_.first != std::string_view::npos && at > keyEnd_.first)) {
            std::size_t end = text_.find(dashes, at);
            while (end != std::string_view::npos && !startsWithIgnoringCase(text_, end, "-----end "))
                end = text_.find(dashes, end + 1);
            keyEnd_ = {end, size()};
            if (end != std::string_view::npos) {
                const std::size_t lineEnd = std::min(text_.find('\n', end), size());
                const std::size_t closing =
                    text_.substr(0, lineEnd).find(dashes, end + std::string_view("-----end ").size());
                keyEnd_.second = closing == std::string_view::npos ? lineEnd : closing + dashes.size();
            }
        }
        keyEndAskedFrom_ = at;
        return keyEnd_;
    }

    /// A private key's PEM block ("-----BEGIN OPENSSH PRIVATE KEY-----" …): everything between its two
    /// lines, or to the end of the text when it is cut short; its two lines stay readable.
    std::optional<KeyBlock> privateKeyBlockAt(std::size_t at) {
        constexpr std::string_view begin = "-----begin ";
        constexpr std::string_view dashes = "-----";
        if (text_[at] != '-' || !startsWithIgnoringCase(text_, at, begin))
            return std::nullopt;
        const std::size_t labelEnd = text_.find(dashes, at + begin.size());
        if (labelEnd == std::string_view::npos ||
            text_.substr(at, labelEnd - at).find('\n') != std::string_view::npos)
            return std::nullopt;
        if (asciiLowercased(text_.substr(at + begin.size(), labelEnd - at - begin.size()))
                .find("private key") == std::string::npos)
            return std::nullopt;
        const std::size_t start = labelEnd + dashes.size();
        const auto [end, regionEnd] = keyEndFrom(start);
        if (end == std::string_view::npos)
            return KeyBlock{{at, size() - at},
                            start < size() ? std::optional<Span>{{start, size() - start}} : std::nullopt};
        return KeyBlock{{at, regionEnd - at},
                        end > start ? std::optional<Span>{{start, end - start}} : std::nullopt};
    }

    /// A PuTTY key file's "Private-Lines: N" and the N lines of the private key after it.
    std::optional<KeyBlock> puttyPrivateLinesAt(std::size_t at) const {
        constexpr std::string_view name = "private-lines:";
        if ((text_[at] != 'P' && text_[at] != 'p') || (at > 0 && isNameCharacter(text_[at - 1])) ||
            !startsWithIgnoringCase(text_, at, name))
            return std::nullopt;
        std::size_t cursor = at + name.size();
        cursor += blanks(cursor);
        const std::size_t digits = runLength(text_, cursor, isAsciiDigit);
        // A key has a few dozen lines at most; the bound keeps a text of many such lines read in one pass.
        if (digits == 0 || digits > 3)
            return std::nullopt;
        std::size_t lines = 0;
        for (std::size_t k = 0; k < digits; ++k)
            lines = lines * 10 + static_cast<std::size_t>(text_[cursor + k] - '0');
        cursor += digits;
        cursor += runLength(text_, cursor, [](char c) { return isBlank(c) || c == '\r'; });
        if (lines == 0 || lines > maximumPrivateLines || cursor >= size() || text_[cursor] != '\n')
            return std::nullopt;
        const std::size_t start = cursor + 1;
        std::size_t end = start;
        for (std::size_t line = 0; line < lines && end < size(); ++line) {
            const std::size_t newline = text_.find('\n', end);
            end = newline == std::string_view::npos ? size() : newline + 1;
        }
        // The last line's own end stays out, as a block's last line does.
        const std::size_t secretEnd = end > start && text_[end - 1] == '\n' ? end - 1 : end;
        return KeyBlock{{at, secretEnd - at},
                        secretEnd > start ? std::optional<Span>{{start, secretEnd - start}} : std::nullopt};
    }

    /// A quoted name with an object (or a list) after it, in free text: a block of headers or an environment
    /// (every quoted value in it is a secret), or a block whose name says it holds secrets ("auth",
    /// "cookies"), which goes whole. `end` is where its brace closes, or the text's end. Quoted texts inside
    /// it are skipped whole, so a brace in one ends nothing.
    struct NamedBlock {
        bool secret;
        std::size_t open;
        std::size_t end;
    };
    std::optional<NamedBlock> namedBlockAt(std::size_t at, bool namesWanted, bool secretWanted) const {
        const char quote = text_[at];
        const std::size_t nameLength = runLength(text_, at + 1, isNameCharacter);
        const std::size_t close = at + 1 + nameLength;
        if (nameLength == 0 || close >= size() || text_[close] != quote)
            return std::nullopt;
        std::size_t open = close + 1 + runLength(text_, close + 1, isWhitespace);
        if (open >= size() || text_[open] != ':')
            return std::nullopt;
        open += 1 + runLength(text_, open + 1, isWhitespace);
        if (open >= size() || (text_[open] != '{' && text_[open] != '['))
            return std::nullopt;
        const std::string_view name = text_.substr(at + 1, nameLength);
        const bool names = text_[open] == '{' && (isHeaderBlock(name) || isEnvironmentBlock(name));
        const bool secret = !names && headerNamesSecret(name);
        if (!(names && namesWanted) && !(secret && secretWanted))
            return std::nullopt;
        int depth = 0;
        for (std::size_t end = open; end < size(); ++end) {
            if (isQuote(text_[end])) {
                const char inner = text_[end];
                for (++end; end < size() && text_[end] != inner; ++end)
                    end += text_[end] == '\\' ? 1 : 0;
                continue;
            }
            if (text_[end] == '{' || text_[end] == '[')
                ++depth;
            else if ((text_[end] == '}' || text_[end] == ']') && --depth == 0)
                return NamedBlock{secret, open, end};
        }
        return NamedBlock{secret, open, size()};
    }

    /// A header (or key) whose name says it carries a secret, and its value: "X-Api-Token: …", "api-key: …",
    /// "Authorization: Basic …", "Cookie: …", or a quoted name with a quoted value as JSON or a script's
    /// dictionary puts it in free text ("'api_key': '…'"). Within a block of headers or an environment
    /// (`anyName`) every quoted name's quoted value goes. A bare name must read as a header's (a hyphen or an
    /// underscore in it, or a secret word alone) before its value goes, which runs to the end of the line or
    /// a quote, or is inside its quotes, or is the next line when nothing follows the colon.
    std::optional<Span> secretHeaderAt(std::size_t at, bool anyName) {
        const bool quoted = isQuote(text_[at]);
        if (!quoted && (!isWordCharacter(text_[at]) || (at > 0 && isNameCharacter(text_[at - 1]))))
            return std::nullopt;
        const char quote = text_[at];
        const std::size_t nameStart = quoted ? at + 1 : at;
        const std::size_t nameLength = runLength(text_, nameStart, isNameCharacter);
        if (nameLength == 0)
            return std::nullopt;
        const std::string_view name = text_.substr(nameStart, nameLength);
        std::size_t colon = nameStart + nameLength;
        if (quoted) {
            if (colon >= size() || text_[colon] != quote)
                return std::nullopt;
            colon += 1 + runLength(text_, colon + 1, isWhitespace);
        }
        if (colon >= size() || text_[colon] != ':' || !((quoted && anyName) || headerNamesSecret(name)))
            return std::nullopt;
        if (quoted) {
            const std::size_t start = colon + 1 + runLength(text_, colon + 1, isWhitespace);
            if (start >= size() || text_[start] != quote || bearerAt(start + 1))
                return std::nullopt;
            return quotedValueAt(start, false);
        }
        const std::string lower = asciiLowercased(name);
        const bool headerShaped =
            name.find_first_of("-_") != std::string_view::npos ||
            std::find(secretKeyNeedles.begin(), secretKeyNeedles.end(), lower) != secretKeyNeedles.end() ||
            std::find(secretHeaderWords.begin(), secretHeaderWords.end(), lower) != secretHeaderWords.end();
        if (!headerShaped)
            return std::nullopt;
        const auto place = valuePlace(colon + 1);
        if (!place)
            return std::nullopt;
        if (place->nextLine) {
            // The value is on the next line, as a folded header or YAML writes it, unless that line is a
            // name with a colon of its own, which its own rule reads.
            const std::size_t nextName = runLength(text_, place->at, isNameCharacter);
            if (nextName > 0 && place->at + nextName < size() && text_[place->at + nextName] == ':')
                return std::nullopt;
        }
        if (!place->nextLine)
            if (const auto block = blockScalarAt(place->at, at))
                return block;
        const auto value = lineValueAt(place->at, quoteBefore(at));
        // A count under a name that only holds a secret word ("max_tokens: 4096") is no secret.
        if (value && !namesSecret(name) &&
            std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(value->first),
                        text_.begin() + static_cast<std::ptrdiff_t>(spanEnd(*value)),
                        [](char c) { return isAsciiDigit(c) || c == '.'; }))
            return std::nullopt;
        return value;
    }

    /// A YAML block scalar's lines ("secret: |", "token: >-", then the lines indented deeper than the name),
    /// when `at` holds its indicator, the name standing at `nameStart`: from the first line's text to the
    /// last one's end, within a bound of lines.
    std::optional<Span> blockScalarAt(std::size_t at, std::size_t nameStart) const {
        if (text_[at] != '|' && text_[at] != '>')
            return std::nullopt;
        std::size_t cursor = at + 1;
        cursor += runLength(text_, cursor, [](char c) { return c == '+' || c == '-' || isAsciiDigit(c); });
        cursor += blanks(cursor);
        if (cursor < size() && text_[cursor] == '#')
            cursor = std::min(text_.find('\n', cursor), size());
        if (cursor < size() && text_[cursor] == '\r')
            ++cursor;
        if (cursor >= size() || text_[cursor] != '\n')
            return std::nullopt;
        const std::size_t column = nameStart - physicalLineStart_;
        std::optional<std::size_t> first;
        std::size_t last = 0;
        std::size_t line = cursor + 1;
        for (std::size_t count = 0; count < maximumBlockLines && line < size(); ++count) {
            const std::size_t indent = blanks(line);
            const std::size_t lineEnd = std::min(text_.find('\n', line), size());
            const std::size_t contentEnd =
                lineEnd > line && text_[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
            if (line + indent < contentEnd) {
                if (indent <= column)
                    break;
                first = first.value_or(line + indent);
                last = contentEnd;
            }
            line = lineEnd + 1;
        }
        return first ? std::optional<Span>{Span{*first, last - *first}} : std::nullopt;
    }

    /// The quote that stands right before `at`, which the value of a name there ends at; or none.
    char quoteBefore(std::size_t at) const { return at > 0 && isQuote(text_[at - 1]) ? text_[at - 1] : '\0'; }

    /// A command-line flag whose name says it takes a secret ("--token X", "--api-key=X", "--auth=X"), or a
    /// user's credentials ("-u user:password", "-su user:password", "--proxy-user user:password"), and its
    /// value: after "=", or the next word when that is no flag itself, on the flag's line or, where that
    /// line ends after the flag, on the next.
    std::optional<Span> secretFlagAt(std::size_t at) {
        if (text_[at] != '-' || (at > 0 && isNameCharacter(text_[at - 1])))
            return std::nullopt;
        const std::size_t dashes = runLength(text_, at, [](char c) { return c == '-'; });
        if (dashes > 2 || at + dashes >= size() || !isAsciiLetter(text_[at + dashes]))
            return std::nullopt;
        const std::size_t nameStart = at + dashes;
        const std::size_t nameLength = runLength(text_, nameStart, isNameCharacter);
        const std::string name = asciiLowercased(text_.substr(nameStart, nameLength));
        // Short options run together, the last of them taking the value: curl's "-su".
        const bool userCluster = dashes == 1 && name.size() <= 8 && name.back() == 'u' &&
                                 std::all_of(name.begin(), name.end(), isAsciiLetter);
        const bool userFlag = userCluster || name == "user" || name.ends_with("-user");
        // gh's "--with-token" is a switch: the token comes on the standard input, not as the next word.
        if ((!userFlag && !namesSecret(name)) || name == "with-token")
            return std::nullopt;
        const std::size_t afterName = nameStart + nameLength;
        std::optional<Span> value;
        if (afterName < size() && text_[afterName] == '=') {
            value = wordValueAt(afterName + 1);
        } else {
            const auto place = valuePlace(afterName);
            if (!place || !place->separated || text_[place->at] == '-')
                return std::nullopt;
            value = wordValueAt(place->at);
        }
        if (value && userFlag &&
            text_.substr(value->first, value->second).find(':') == std::string_view::npos)
            return std::nullopt;
        return value;
    }

    /// A password that a command's "-p" takes: glued to it after mysql's or MariaDB's clients
    /// ("mysql -u root -pSECRET"; there "-p SECRET" asks and names a database), and either way after sshpass
    /// ("sshpass -p SECRET ssh …"), on the command's line.
    std::optional<Span> commandPasswordAt(std::size_t at) {
        if (text_[at] != '-' || at + 1 >= size() || text_[at + 1] != 'p' ||
            (at > 0 && isNameCharacter(text_[at - 1])))
            return std::nullopt;
        const bool sshpass = commandAt(Command::sshpass).has_value();
        const bool mysql = commandAt(Command::mysql).has_value();
        if (!sshpass && !mysql)
            return std::nullopt;
        const std::size_t after = at + 2;
        if (after < size() && !isWhitespace(text_[after]) && lineBreakLength(after) == 0)
            return wordValueAt(after);
        if (!sshpass)
            return std::nullopt;
        const auto place = valuePlace(after);
        if (!place || text_[place->at] == '-')
            return std::nullopt;
        return wordValueAt(place->at);
    }

    /// A name that says it holds a secret set to a value: a query parameter ("?token=X", "&sig=X"), an
    /// assignment in a command or a log line ("GITHUB_TOKEN=X", "export DEPLOY_KEY='X'"), or one written
    /// with blanks around its "=" as configuration files write them ("aws_secret_access_key = X",
    /// "password = X"), whose value runs to the end of its line. A variable's name written as environments
    /// write them (capitals, digits, underscores) holds a secret word anywhere in it. Where the line ends
    /// after the "=", the value is on the next.
    std::optional<Span> secretAssignmentAt(std::size_t at) {
        const bool query = text_[at] == '?' || text_[at] == '&' || text_[at] == ';';
        // A query's parameter is read from the "?" or "&" before it, its value ending at the next "&".
        if (!query && (!isWordCharacter(text_[at]) || !atWordStart(text_, at) ||
                       (at > 0 && std::string_view("?&;").find(text_[at - 1]) != std::string_view::npos)))
            return std::nullopt;
        const std::size_t nameStart = query ? at + 1 : at;
        const std::size_t nameLength = runLength(text_, nameStart, [&](char c) {
            return isWordCharacter(c) || (query && (c == '-' || c == '.'));
        });
        if (nameLength == 0)
            return std::nullopt;
        std::size_t equals = nameStart + nameLength;
        const std::size_t blanksBefore = query ? 0 : blanks(equals);
        equals += blanksBefore;
        // "==" compares.
        if (equals >= size() || text_[equals] != '=' || (equals + 1 < size() && text_[equals + 1] == '='))
            return std::nullopt;
        const std::string_view name = text_.substr(nameStart, nameLength);
        const bool environmentName =
            std::all_of(name.begin(), name.end(), [](char c) { return !(c >= 'a' && c <= 'z'); });
        if (!namesSecret(name) && !(environmentName && (looksSecret(name) || anyPieceNamesSecret(name))))
            return std::nullopt;
        // A parameter's value is read once for a whole run of parameters ("?token=?token=…"), as the
        // other values are.
        if (query && text_[at] == ';') {
            if (equals + 1 < size() && isQuote(text_[equals + 1]))
                return quotedValueAt(equals + 1, false);
            return trimmedRunAt(Run::connectionValue, equals + 1);
        }
        if (query) {
            const std::size_t end = runEnd(Run::queryValue, equals + 1);
            return end > equals + 1 ? std::optional<Span>{Span{equals + 1, end - equals - 1}} : std::nullopt;
        }
        const std::size_t afterEquals = equals + 1;
        if (blanksBefore == 0 && blanks(afterEquals) == 0 && lineBreakLength(afterEquals) == 0)
            return wordValueAt(afterEquals);
        const auto place = valuePlace(afterEquals);
        return place ? lineValueAt(place->at, quoteBefore(nameStart)) : std::nullopt;
    }

    std::string_view text_;
    /// The key blocks, in order.
    std::vector<Span> regions_;
    std::array<std::array<Span, 4>, runKinds> known_{};
    std::array<std::size_t, runKinds> nextKnown_{};
    /// For each kind of run, the end of the last one trimmed, where its trailing closers begin, and how far
    /// back they were read.
    struct TrimmedRun {
        std::size_t end = std::string_view::npos;
        std::size_t from = 0;
        std::size_t readTo = 0;
    };
    std::array<TrimmedRun, runKinds> trimmed_{};
    /// The last ";" asked about, whether a connection string's pair follows it, and where the blanks before
    /// it begin.
    struct PairAfter {
        std::size_t end = std::string_view::npos;
        bool pair = false;
        std::size_t blanksFrom = 0;
    };
    PairAfter pairAfter_;
    std::size_t headerBlockEnd_ = 0;
    std::size_t secretBlockEnd_ = 0;
    std::size_t webhookRunEnd_ = std::string_view::npos;
    std::size_t keyEndAskedFrom_ = std::string_view::npos;
    Span keyEnd_{std::string_view::npos, 0};
    /// The spans found whose start the reading has not reached, the first start on top; and how far those it
    /// has reached cover.
    std::priority_queue<Span, std::vector<Span>, std::greater<>> starting_;
    std::size_t coveredTo_ = 0;
    std::optional<std::size_t> lastWebhookWord_;
    std::size_t lineStart_ = 0;
    /// Where the line of the character read begins, a continuation or not, and how many lines stand before.
    std::size_t physicalLineStart_ = 0;
    std::size_t lineNumber_ = 0;
    /// Where each command whose options take a password was last seen, and the pipe after the last echo.
    std::array<std::optional<std::size_t>, static_cast<std::size_t>(Command::count)> commandAt_{};
    std::optional<std::size_t> echoPipe_;
    /// The line of the last .netrc entry's first word.
    std::optional<std::size_t> netrcLine_;
};

/// The credentials of `text` read as it stands.
std::vector<Span> spansOfView(std::string_view text) {
    return SpanReader(text).spans();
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

/// Which strings of `array` hold a secret, read as a program's arguments are: each run of strings joined by
/// blanks into one command line, so that a flag and its value ("--token", "X"), a scheme and its token, a
/// command and its password each stand in one text. `command` is the program the arguments are given to (an
/// MCP server's "command" beside its "args"), which the first run is read after: its "-p" is mysql's.
std::vector<bool> argumentsHoldingSecrets(const JSONValue& array, std::string_view command = {}) {
    std::vector<bool> secret(array.size(), false);
    for (std::size_t first = 0; first < array.size();) {
        if (!array[first].is_string()) {
            ++first;
            continue;
        }
        std::string line;
        if (first == 0 && !command.empty()) {
            line = command;
            line += ' ';
        }
        std::vector<Span> places;
        std::size_t last = first;
        for (; last < array.size() && array[last].is_string(); ++last) {
            if (last > first)
                line += ' ';
            const std::string& element = array[last].get_ref<const std::string&>();
            places.push_back({line.size(), element.size()});
            line += element;
        }
        const std::vector<Span> spans = secretSpans(line);
        auto span = spans.begin();
        for (std::size_t index = first; index < last; ++index) {
            const Span& place = places[index - first];
            while (span != spans.end() && spanEnd(*span) <= place.first)
                ++span;
            secret[index] = (span != spans.end() && span->first < spanEnd(place)) ||
                            looksLikeSecretValue(array[index].get_ref<const std::string&>());
        }
        first = last;
    }
    return secret;
}

JSONValue markerValue() {
    return JSONValue(std::string(marker));
}

} // namespace

namespace {

/// An array with each string a secret reaches (read as `command`'s arguments) replaced by the marker, the
/// other elements redacted on.
JSONValue redactArguments(const JSONValue& array, std::string_view command) {
    const std::vector<bool> secret = argumentsHoldingSecrets(array, command);
    JSONValue result = JSONValue::array();
    for (std::size_t index = 0; index < array.size(); ++index)
        result.push_back(secret[index] ? markerValue() : redactSecrets(array[index]));
    return result;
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
    // Each line as a JSON string's escapes or a URL's percent-encoding hid it, each decoding of each view
    // once more (a JSON text inside a JSON string is escaped twice), its spans read back in the text.
    const bool encoded = text.find_first_of("\\%") != std::string_view::npos;
    for (std::size_t lineStart = 0; encoded && lineStart < text.size();) {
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
    // Spans that overlap or touch become one.
    std::sort(spans.begin(), spans.end());
    std::vector<Span> merged;
    for (const Span& span : spans) {
        if (!merged.empty() && span.first <= spanEnd(merged.back()))
            merged.back().second = std::max(spanEnd(merged.back()), spanEnd(span)) - merged.back().first;
        else
            merged.push_back(span);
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
            // Besides the needles, a key whose last word is a secret word: "pwd", "DB_PASS", "auth",
            // "cookies".
            if (looksSecret(key) || namesSecret(key)) {
                result[key] = markerValue();
            } else if ((isEnvironmentBlock(key) || isHeaderBlock(key)) && it.value().is_object()) {
                JSONValue names = JSONValue::object();
                for (auto entry = it.value().begin(); entry != it.value().end(); ++entry)
                    names[redactSecretText(entry.key())] = markerValue();
                result[key] = std::move(names);
            } else if (it.value().is_array() && lowercased(it.key()) == "args") {
                const auto command = value.find("command");
                result[key] = redactArguments(it.value(), command != value.end() && command->is_string()
                                                              ? command->get_ref<const std::string&>()
                                                              : std::string_view());
            } else {
                result[key] = redactSecrets(it.value());
            }
        }
        return result;
    }
    if (value.is_array())
        return redactArguments(value, {});
    if (value.is_string() && looksLikeSecretValue(value.get_ref<const std::string&>()))
        return markerValue();
    return value;
}

bool isHeaderBlock(std::string_view key) {
    return lowercased(key).ends_with("headers");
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
