#include "Vidav/Installer/JSONMinimalEditor.h"

#include "ZovirOrez/Support/JSONTextReader.h"

#include "Vidav/Installer/ConfigInstallerJSON.h"

#include <algorithm>
#include <cstdint>

// Positions are byte offsets into UTF-8 text. Every character the scan looks at is ASCII, and no byte of a
// multi-byte character is, so each non-ASCII character passes as one ordinary character.
namespace vidav::JSONMinimalEditor {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool onlySpace(std::string_view stretch) {
    return std::ranges::all_of(stretch, isSpace);
}

void skipSpace(std::string_view text, std::size_t& i) {
    const std::size_t n = text.size();
    while (i < n) {
        if (isSpace(text[i])) {
            ++i;
        } else if (text[i] == '/' && i + 1 < n && text[i + 1] == '/') {
            const std::size_t lineFeed = text.find('\n', i + 2);
            i = lineFeed == std::string_view::npos ? n : lineFeed;
        } else if (text[i] == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t close = text.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
        } else {
            return;
        }
    }
}

std::optional<std::uint32_t> hexQuad(std::string_view text, std::size_t at) {
    const long unit = jsonHexQuad(text, at);
    return unit < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(unit));
}

void appendUTF8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

/// The decoded string literal at `i`, leaving `i` just past its closing quotation mark.
std::optional<std::string> readStringLiteral(std::string_view text, std::size_t& i) {
    const std::size_t n = text.size();
    if (i >= n || text[i] != '"')
        return std::nullopt;
    ++i;
    std::string out;
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            ++i;
            return out;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= n)
            return std::nullopt;
        const char escaped = text[i + 1];
        switch (escaped) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            // The four digits, and at least one more character after them.
            if (i + 6 >= n)
                return std::nullopt;
            const auto unit = hexQuad(text, i + 2);
            if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF))
                return std::nullopt;
            if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                if (i + 12 >= n || text[i + 6] != '\\' || text[i + 7] != 'u')
                    return std::nullopt;
                const auto low = hexQuad(text, i + 8);
                if (!low || *low < 0xDC00 || *low > 0xDFFF)
                    return std::nullopt;
                appendUTF8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                i += 12;
                continue;
            }
            appendUTF8(out, *unit);
            i += 6;
            continue;
        }
        default: // the quotation mark, backslash and solidus, and any other character, stand for themselves
            out += escaped;
            break;
        }
        i += 2;
    }
    return std::nullopt;
}

bool skipObjectOrArray(std::string_view text, std::size_t& i, char open) {
    const std::size_t n = text.size();
    if (i >= n || text[i] != open)
        return false;
    ++i;
    int depth = 1;
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            if (!readStringLiteral(text, i))
                return false;
        } else if (c == '/' && i + 1 < n && (text[i + 1] == '/' || text[i + 1] == '*')) {
            skipSpace(text, i);
        } else if (c == '{' || c == '[') {
            ++depth;
            ++i;
        } else if (c == '}' || c == ']') {
            ++i;
            if (--depth == 0)
                return true;
        } else {
            ++i;
        }
    }
    return false;
}

bool isASCIILetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

bool skipValue(std::string_view text, std::size_t& i) {
    skipSpace(text, i);
    if (i >= text.size())
        return false;
    const char c = text[i];
    if (c == '"')
        return readStringLiteral(text, i).has_value();
    if (c == '{')
        return skipObjectOrArray(text, i, '{');
    if (c == '[')
        return skipObjectOrArray(text, i, '[');
    if (c == 't' || c == 'f' || c == 'n') {
        while (i < text.size() && isASCIILetter(text[i]))
            ++i;
        return true;
    }
    if ((c >= '0' && c <= '9') || c == '-' || c == '+') {
        while (i < text.size() && isNumberCharacter(text[i]))
            ++i;
        return true;
    }
    return false;
}

std::size_t lineStart(std::string_view text, std::size_t at) {
    if (at == 0)
        return 0;
    const std::size_t lineFeed = text.rfind('\n', at - 1);
    return lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
}

/// The spaces and tabs in front of `at` on its line, when nothing else stands there.
std::optional<std::string_view> indentBefore(std::string_view text, std::size_t at) {
    const std::size_t start = lineStart(text, at);
    const std::string_view run = text.substr(start, at - start);
    if (!std::ranges::all_of(run, isBlank))
        return std::nullopt;
    return run;
}

std::string detectKeyIndent(std::string_view text, const Document& doc) {
    if (!doc.entries.empty())
        if (const auto run = indentBefore(text, doc.entries.front().keyStart))
            return std::string(*run);
    if (const auto run = indentBefore(text, doc.bodyEnd))
        return std::string(*run) + "  ";
    return "  ";
}

std::string closingBraceIndent(std::string_view text, const Document& doc) {
    return std::string(indentBefore(text, doc.bodyEnd).value_or(""));
}

std::string reindent(std::string_view written, std::string_view keyIndent) {
    if (written.find('\n') == std::string_view::npos)
        return std::string(written);
    std::string out;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t lineFeed = written.find('\n', start);
        const std::string_view line = written.substr(
            start, lineFeed == std::string_view::npos ? std::string_view::npos : lineFeed - start);
        if (!first && !line.empty())
            out += keyIndent;
        out += line;
        first = false;
        if (lineFeed == std::string_view::npos)
            break;
        out += '\n';
        start = lineFeed + 1;
    }
    return out;
}

std::optional<std::string> writeValue(const JSONValue& value, std::string_view keyIndent) {
    if (value.is_array() || value.is_object()) {
        const auto pretty = ConfigInstaller::prettyJSON(value);
        if (!pretty)
            return std::nullopt;
        return reindent(*pretty, keyIndent);
    }
    // A primitive is written compact; prettyJSON refuses what has no JSON spelling (NaN, infinities).
    return ConfigInstaller::prettyJSON(value);
}

std::string escape(std::string_view key) {
    std::string out;
    for (const char c : key) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (const auto piece : pieces)
        out += piece;
    return out;
}

/// The line end new lines take: the document's own, judged by its first line.
std::string_view documentLineEnd(std::string_view text) {
    const std::size_t lineFeed = text.find('\n');
    return lineFeed != std::string_view::npos && lineFeed > 0 && text[lineFeed - 1] == '\r' ? "\r\n" : "\n";
}

std::string withLineEnds(std::string_view written, std::string_view lineEnd) {
    if (lineEnd == "\n")
        return std::string(written);
    std::string out;
    for (const char c : written) {
        if (c == '\n')
            out += lineEnd;
        else
            out += c;
    }
    return out;
}

std::string insertKey(std::string_view text, const Document& doc, std::string_view key,
                      std::string_view serialized, std::string_view keyIndent) {
    const std::string_view lineEnd = documentLineEnd(text);
    const std::string member = withLineEnds(joined({"\"", escape(key), "\": ", serialized}), lineEnd);
    const std::string braceIndent = closingBraceIndent(text, doc);
    const std::string_view tail = text.substr(doc.bodyEnd);
    if (doc.entries.empty()) {
        const std::string_view body = text.substr(doc.bodyStart, doc.bodyEnd - doc.bodyStart);
        if (onlySpace(body))
            return joined(
                {text.substr(0, doc.bodyStart), lineEnd, keyIndent, member, lineEnd, braceIndent, tail});
        // Comments stay in front of the new member.
        std::string head(text.substr(0, doc.bodyEnd));
        while (!head.empty() && isBlank(head.back()))
            head.pop_back();
        if (!head.empty() && head.back() != '\n')
            head += lineEnd;
        return joined({head, keyIndent, member, lineEnd, braceIndent, tail});
    }
    const std::size_t lastEnd = doc.entries.back().valueEnd;
    std::string insertion = joined({",", lineEnd, keyIndent, member});
    if (text.substr(lastEnd, doc.bodyEnd - lastEnd).find('\n') == std::string_view::npos)
        insertion += joined({lineEnd, braceIndent});
    return std::string(text.substr(0, lastEnd)) + insertion + std::string(text.substr(lastEnd));
}

std::optional<std::size_t> findNextNonSpace(std::string_view text, std::size_t from, std::size_t stopAt) {
    std::size_t i = from;
    while (i < stopAt) {
        if (isSpace(text[i])) {
            ++i;
        } else if (text[i] == '/' && i + 1 < stopAt && text[i + 1] == '/') {
            const std::size_t lineFeed = text.substr(0, stopAt).find('\n', i + 2);
            if (lineFeed == std::string_view::npos)
                return std::nullopt;
            i = lineFeed;
        } else if (text[i] == '/' && i + 1 < stopAt && text[i + 1] == '*') {
            const std::size_t close = text.substr(0, stopAt).find("*/", i + 2);
            i = close == std::string_view::npos ? stopAt : close + 2;
        } else {
            return i;
        }
    }
    return std::nullopt;
}

bool endsInsideLineComment(std::string_view piece) {
    bool inLineComment = false;
    std::size_t i = 0;
    while (i < piece.size()) {
        if (inLineComment) {
            if (piece[i] == '\n')
                inLineComment = false;
            ++i;
        } else if (piece[i] == '/' && i + 1 < piece.size() && piece[i + 1] == '/') {
            inLineComment = true;
            i += 2;
        } else if (piece[i] == '/' && i + 1 < piece.size() && piece[i + 1] == '*') {
            const std::size_t close = piece.find("*/", i + 2);
            if (close == std::string_view::npos)
                return false;
            i = close + 2;
        } else {
            ++i;
        }
    }
    return inLineComment;
}

/// Whether `text` at `at` begins a line break: U+000A to U+000D, U+0085, U+2028 or U+2029.
bool startsWithLineBreak(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    if (rest.empty())
        return false;
    if (rest[0] >= '\n' && rest[0] <= '\r')
        return true;
    return rest.starts_with("\xC2\x85") || rest.starts_with("\xE2\x80\xA8") ||
           rest.starts_with("\xE2\x80\xA9");
}

/// The scan of an editable text and the one member named `key` in it (absent member: npos), or absent when
/// the text is refused.
struct Located {
    Document doc;
    std::size_t index = std::string::npos;
};

std::optional<Located> locate(std::string_view text, std::string_view key) {
    if (!isValidUTF8(text))
        return std::nullopt;
    auto doc = scanTopLevelObject(text);
    if (!doc)
        return std::nullopt;
    Located located{std::move(*doc)};
    for (std::size_t k = 0; k < located.doc.entries.size(); ++k) {
        if (located.doc.entries[k].key != key)
            continue;
        if (located.index != std::string::npos)
            return std::nullopt; // a duplicate: readers take the last, the editor would change the first
        located.index = k;
    }
    return located;
}

} // namespace

std::optional<Document> scanTopLevelObject(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    skipSpace(text, i);
    if (i >= n || text[i] != '{')
        return std::nullopt;
    Document doc;
    doc.bodyStart = ++i;
    bool keyMayFollow = true;
    while (true) {
        skipSpace(text, i);
        if (i >= n)
            return std::nullopt;
        if (text[i] == '}') {
            doc.bodyEnd = i;
            return doc;
        }
        if (!keyMayFollow || text[i] != '"')
            return std::nullopt;
        Entry entry;
        entry.keyStart = i;
        auto key = readStringLiteral(text, i);
        if (!key)
            return std::nullopt;
        entry.key = std::move(*key);
        skipSpace(text, i);
        if (i >= n || text[i] != ':')
            return std::nullopt;
        ++i;
        skipSpace(text, i);
        entry.valueStart = i;
        if (!skipValue(text, i))
            return std::nullopt;
        entry.valueEnd = i;
        doc.entries.push_back(std::move(entry));
        skipSpace(text, i);
        if (i >= n)
            return std::nullopt;
        if (text[i] == ',') {
            ++i;
            keyMayFollow = true;
        } else {
            keyMayFollow = false;
        }
    }
}

std::optional<std::string> setTopLevelValue(std::string_view text, std::string_view key,
                                            const JSONValue& value) {
    const auto located = locate(text, key);
    if (!located)
        return std::nullopt;
    const Document& doc = located->doc;
    const std::string keyIndent = detectKeyIndent(text, doc);
    const auto serialized = writeValue(value, keyIndent);
    if (!serialized)
        return std::nullopt;
    if (located->index == std::string::npos)
        return insertKey(text, doc, key, *serialized, keyIndent);
    const Entry& entry = doc.entries[located->index];
    return joined({text.substr(0, entry.valueStart), withLineEnds(*serialized, documentLineEnd(text)),
                   text.substr(entry.valueEnd)});
}

std::optional<std::string> deleteTopLevelKey(std::string_view text, std::string_view key) {
    const auto located = locate(text, key);
    if (!located)
        return std::nullopt;
    if (located->index == std::string::npos)
        return std::string(text);
    const Document& doc = located->doc;
    const std::size_t index = located->index;
    const Entry& entry = doc.entries[index];
    const auto cut = [&] { return joined({text.substr(0, entry.keyStart), text.substr(entry.valueEnd)}); };

    if (doc.entries.size() == 1) {
        const auto token = findNextNonSpace(text, entry.valueEnd, doc.bodyEnd);
        const bool comma = token && text[*token] == ',';
        const auto between = [&](std::size_t from, std::size_t to) { return text.substr(from, to - from); };
        const bool alone =
            onlySpace(between(doc.bodyStart, entry.keyStart)) &&
            (comma ? onlySpace(between(entry.valueEnd, *token)) && onlySpace(between(*token + 1, doc.bodyEnd))
                   : onlySpace(between(entry.valueEnd, doc.bodyEnd)));
        if (alone)
            return joined({text.substr(0, doc.bodyStart), text.substr(doc.bodyEnd)});
        if (!comma)
            return cut();
        return joined(
            {text.substr(0, entry.keyStart), between(entry.valueEnd, *token), text.substr(*token + 1)});
    }

    if (index + 1 == doc.entries.size()) {
        const Entry& previous = doc.entries[index - 1];
        const auto token = findNextNonSpace(text, previous.valueEnd, entry.keyStart);
        if (!token || text[*token] != ',')
            return cut();
        std::string_view between = text.substr(*token + 1, entry.keyStart - *token - 1);
        while (!between.empty() && isSpace(between.back()))
            between.remove_suffix(1);
        const std::string_view tail = text.substr(entry.valueEnd);
        std::string_view lineFeed;
        if (endsInsideLineComment(between)) {
            std::size_t first = 0;
            while (first < tail.size() && isBlank(tail[first]))
                ++first;
            if (!startsWithLineBreak(tail, first))
                lineFeed = documentLineEnd(text); // the comment must not swallow what follows
        }
        return joined({text.substr(0, *token), between, lineFeed, tail});
    }

    const Entry& next = doc.entries[index + 1];
    const auto token = findNextNonSpace(text, entry.valueEnd, next.keyStart);
    if (!token || text[*token] != ',')
        return cut();
    std::size_t end = *token + 1;
    const auto skipBlanks = [&] {
        while (end < next.keyStart && isBlank(text[end]))
            ++end;
    };
    skipBlanks();
    if (end < next.keyStart && text[end] == '\n') {
        ++end;
        skipBlanks();
    } else if (end + 1 < next.keyStart && text[end] == '\r' && text[end + 1] == '\n') {
        end += 2;
        skipBlanks();
    }
    return joined({text.substr(0, entry.keyStart), text.substr(end)});
}

} // namespace vidav::JSONMinimalEditor
