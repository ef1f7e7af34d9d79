#include "Vidav/SettingsUI/LegalDocumentView.h"

#include "ZovirOrez/Support/Text.h"

#include <array>
#include <cstddef>

namespace vidav::LegalDocumentView {
namespace {

/// The length of the line break that starts at `at`, or 0: a line feed, vertical tab, form feed, carriage
/// return (with the line feed after it), next line (U+0085), line separator (U+2028) or paragraph separator
/// (U+2029).
std::size_t lineBreakLength(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\r')
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (byte == '\n' || byte == '\v' || byte == '\f')
        return 1;
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85)
        return 2;
    if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[at + 2]);
        if (last == 0xA8 || last == 0xA9)
            return 3;
    }
    return 0;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = lineBreakLength(text, at)) {
            result.push_back(text.substr(start, at - start));
            at += length;
            start = at;
        } else {
            ++at;
        }
    }
    result.push_back(text.substr(start));
    return result;
}

/// The byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

bool allDashesAndColons(std::string_view piece) {
    return piece.find_first_not_of("-:") == std::string_view::npos;
}

void appendEscaped(std::string& out, char c) {
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        out += "&quot;";
        break;
    case '\'':
        out += "&#39;";
        break;
    default:
        out += c;
    }
}

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text)
        appendEscaped(out, c);
}

bool isASCIIPunctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

bool isWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

/// Emphasis nests at most this deep; deeper markers stay as written.
constexpr int deepestNesting = 8;

/// The inline formatting of one block, in one pass over its text. A marker without its closer is text; the
/// search for a closer remembers where one is known to be missing, so a text full of lone markers stays
/// linear.
class InlineWriter {
public:
    explicit InlineWriter(std::string_view text) : text_(text) {}

    std::string write() {
        render(0, text_.size(), 0);
        return std::move(out_);
    }

private:
    struct Delimiter {
        std::string_view marker;
        std::string_view tag;
    };
    static constexpr std::array<Delimiter, 5> delimiters{
        {{"**", "b"}, {"__", "b"}, {"~~", "s"}, {"*", "i"}, {"_", "i"}}};

    /// Where, within one range, a closer is known to be missing from: an emphasis kind's, a code span's of a
    /// run length, a link's bracket.
    struct Missing {
        Missing() {
            emphasis.fill(std::string_view::npos);
            code.fill(std::string_view::npos);
        }
        std::array<std::size_t, delimiters.size()> emphasis;
        std::array<std::size_t, 17> code;
        std::size_t bracket = std::string_view::npos;
    };

    static bool knownMissing(std::size_t from, std::size_t missingFrom) {
        return missingFrom != std::string_view::npos && from >= missingFrom;
    }

    void render(std::size_t begin, std::size_t end, int depth) {
        Missing missing;
        std::size_t at = begin;
        while (at < end) {
            const char c = text_[at];
            if (c == '\\' && at + 1 < end && isASCIIPunctuation(text_[at + 1])) {
                appendEscaped(out_, text_[at + 1]);
                at += 2;
            } else if (c == '`') {
                at = codeSpan(at, end, missing);
            } else if (c == '[') {
                at = link(at, end, depth, missing);
            } else if (const auto next = emphasis(at, end, depth, missing)) {
                at = *next;
            } else {
                appendEscaped(out_, c);
                ++at;
            }
        }
    }

    std::size_t codeSpan(std::size_t at, std::size_t end, Missing& missing) {
        std::size_t run = 0;
        while (at + run < end && text_[at + run] == '`')
            ++run;
        std::size_t* memo = run < missing.code.size() ? &missing.code[run] : nullptr;
        for (std::size_t look = at + run; look < end && !(memo && knownMissing(at, *memo));) {
            if (text_[look] != '`') {
                ++look;
                continue;
            }
            std::size_t closing = 0;
            while (look + closing < end && text_[look + closing] == '`')
                ++closing;
            if (closing == run) {
                out_ += "<code>";
                appendEscaped(out_, text_.substr(at + run, look - at - run));
                out_ += "</code>";
                return look + closing;
            }
            look += closing;
        }
        if (memo && *memo == std::string_view::npos)
            *memo = at;
        out_.append(run, '`');
        return at + run;
    }

    std::size_t link(std::size_t at, std::size_t end, int depth, Missing& missing) {
        // [words](address): the words' brackets may nest; the address runs to the first ")" and holds no
        // space.
        int open = 0;
        std::size_t close = std::string_view::npos;
        bool sawClosing = false;
        for (std::size_t look = at; look < end && !knownMissing(at, missing.bracket); ++look) {
            if (text_[look] == '\\') {
                ++look;
                continue;
            }
            if (text_[look] == '[')
                ++open;
            else if (text_[look] == ']') {
                sawClosing = true;
                if (--open == 0) {
                    close = look;
                    break;
                }
            }
        }
        if (close == std::string_view::npos && !sawClosing && missing.bracket == std::string_view::npos)
            missing.bracket = at;
        if (close == std::string_view::npos || close + 1 >= end || text_[close + 1] != '(' ||
            depth >= deepestNesting) {
            appendEscaped(out_, '[');
            return at + 1;
        }
        const std::size_t addressStart = close + 2;
        std::size_t addressEnd = addressStart;
        while (addressEnd < end && text_[addressEnd] != ')' && !isSpace(text_[addressEnd]))
            ++addressEnd;
        if (addressEnd >= end || text_[addressEnd] != ')') {
            appendEscaped(out_, '[');
            return at + 1;
        }
        const std::string_view address = text_.substr(addressStart, addressEnd - addressStart);
        const bool openable = isOpenableLink(address);
        if (openable) {
            out_ += "<a href=\"";
            appendEscaped(out_, address);
            out_ += "\">";
        }
        render(at + 1, close, depth + 1);
        if (openable)
            out_ += "</a>";
        return addressEnd + 1;
    }

    std::optional<std::size_t> emphasis(std::size_t at, std::size_t end, int depth, Missing& missing) {
        if (depth >= deepestNesting)
            return std::nullopt;
        for (std::size_t kind = 0; kind < delimiters.size(); ++kind) {
            const Delimiter& delimiter = delimiters[kind];
            const std::size_t width = delimiter.marker.size();
            if (text_.substr(at, std::min(width, end - at)) != delimiter.marker)
                continue;
            const std::size_t inner = at + width;
            const bool underscore = delimiter.marker[0] == '_';
            // An opener is followed by text, and an underscore does not open inside a word (snake_case).
            if (inner >= end || isSpace(text_[inner]) ||
                (underscore && at > 0 && isWordCharacter(text_[at - 1])))
                return std::nullopt;
            if (knownMissing(inner, missing.emphasis[kind]))
                return std::nullopt;
            const std::size_t closer = findCloser(delimiter, inner, end);
            if (closer == std::string_view::npos) {
                missing.emphasis[kind] = std::min(missing.emphasis[kind], inner);
                return std::nullopt;
            }
            out_ += '<';
            out_ += delimiter.tag;
            out_ += '>';
            render(inner, closer, depth + 1);
            out_ += "</";
            out_ += delimiter.tag;
            out_ += '>';
            return closer + width;
        }
        return std::nullopt;
    }

    std::size_t findCloser(const Delimiter& delimiter, std::size_t from, std::size_t end) const {
        const std::size_t width = delimiter.marker.size();
        const char mark = delimiter.marker[0];
        // Once a code span has found no closer, no later one will: the rest is searched as text.
        bool codeCloses = true;
        for (std::size_t look = from + 1; look + width <= end; ++look) {
            if (text_[look] == '\\') {
                ++look;
                continue;
            }
            if (text_[look] == '`' && codeCloses) {
                // A code span's inside is not searched.
                std::size_t run = 0;
                while (look + run < end && text_[look + run] == '`')
                    ++run;
                const std::size_t closing = text_.substr(0, end).find(std::string(run, '`'), look + run);
                if (closing != std::string_view::npos)
                    look = closing + run - 1;
                else
                    codeCloses = false;
                continue;
            }
            if (width == 1 && text_[look] == mark && look + 1 < end && text_[look + 1] == mark) {
                // A single marker does not close inside a run of them, which belongs to a strong one.
                while (look + 1 < end && text_[look + 1] == mark)
                    ++look;
                continue;
            }
            if (text_.substr(look, width) != delimiter.marker || isSpace(text_[look - 1]))
                continue;
            const std::size_t after = look + width;
            if (mark == '_' && after < end && isWordCharacter(text_[after]))
                continue;
            return look;
        }
        return std::string_view::npos;
    }

    std::string_view text_;
    std::string out_;
};

} // namespace

std::optional<std::string> listItemBody(std::string_view line) {
    if (line.starts_with("- ") || line.starts_with("* "))
        return std::string(line.substr(2));
    std::size_t run = 0;
    while (run < line.size()) {
        const std::size_t length =
            std::min(sequenceLength(static_cast<unsigned char>(line[run])), line.size() - run);
        if (!isAllNumberCharacters(line.substr(run, length)))
            break;
        run += length;
    }
    if (run == 0 || !line.substr(run).starts_with(". "))
        return std::nullopt;
    return std::string(line.substr(run + 2));
}

std::optional<std::vector<std::string>> tableCells(std::string_view line) {
    if (!line.starts_with('|'))
        return std::nullopt;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t bar = line.find('|');; bar = line.find('|', start)) {
        pieces.push_back(
            trimmed(line.substr(start, bar == std::string_view::npos ? line.npos : bar - start)));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    if (pieces.size() <= 2)
        return std::nullopt;
    std::vector<std::string> cells(pieces.begin() + 1, pieces.end() - 1);
    bool content = false;
    for (const std::string& cell : cells)
        content = content || !allDashesAndColons(cell);
    if (!content)
        return std::nullopt;
    return cells;
}

std::vector<Block> blocks(std::string_view document) {
    std::vector<Block> result;
    std::string paragraph;
    const auto flush = [&] {
        if (paragraph.empty())
            return;
        result.push_back({Block::Kind::paragraph, std::move(paragraph), {}});
        paragraph.clear();
    };
    for (const std::string_view raw : lines(document)) {
        const std::string line = trimmed(raw);
        if (line.empty()) {
            flush();
        } else if (line.starts_with("### ")) {
            flush();
            result.push_back({Block::Kind::heading, line.substr(4), {}});
        } else if (line.starts_with("## ")) {
            flush();
            result.push_back({Block::Kind::heading, line.substr(3), {}});
        } else if (line.starts_with("# ")) {
            flush();
            result.push_back({Block::Kind::title, line.substr(2), {}});
        } else if (line.starts_with('|')) {
            flush();
            if (auto cells = tableCells(line))
                result.push_back({Block::Kind::tableRow, {}, std::move(*cells)});
        } else if (auto item = listItemBody(line)) {
            flush();
            result.push_back({Block::Kind::bullet, std::move(*item), {}});
        } else {
            if (!paragraph.empty())
                paragraph += ' ';
            paragraph += line;
        }
    }
    flush();
    return result;
}

std::string inlineRichText(std::string_view text) {
    return InlineWriter(text).write();
}

bool isOpenableLink(std::string_view address) {
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' ||
            c == '\\')
            return false;
    const std::string lower = lowercased(address.substr(0, 8));
    for (const std::string_view scheme : {"https://", "http://"})
        if (lower.starts_with(scheme))
            return address.size() > scheme.size() && address[scheme.size()] != '/';
    return lower.starts_with("mailto:") && address.size() > 7;
}

} // namespace vidav::LegalDocumentView
