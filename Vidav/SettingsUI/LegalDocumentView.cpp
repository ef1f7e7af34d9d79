#include "Vidav/SettingsUI/LegalDocumentView.h"

#include "Vidav/Card/InlineMarkdown.h"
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

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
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
}

/// One styled run as rich text: its characters escaped, inside the tags of its attributes, inside a link
/// only when the link may be opened.
void appendRun(std::string& out, const StyledRun& run) {
    const bool link = !run.link.empty() && isOpenableLink(run.link);
    if (link) {
        out += "<a href=\"";
        appendEscaped(out, run.link);
        out += "\">";
    }
    static constexpr std::array<std::pair<std::uint8_t, std::string_view>, 4> tags{
        {{inlineStrong, "b"}, {inlineEmphasis, "i"}, {inlineStrikethrough, "s"}, {inlineCode, "code"}}};
    for (const auto& [bit, tag] : tags)
        if (run.styles & bit) {
            out += '<';
            out += tag;
            out += '>';
        }
    appendEscaped(out, run.text);
    for (auto it = tags.rbegin(); it != tags.rend(); ++it)
        if (run.styles & it->first) {
            out += "</";
            out += it->second;
            out += '>';
        }
    if (link)
        out += "</a>";
}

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
    std::string out;
    const auto parsed = InlineMarkdown::parse(text);
    if (!parsed) {
        // Text the inline reader refuses is shown as it is.
        appendEscaped(out, text);
        return out;
    }
    for (const StyledRun& run : parsed->runs)
        appendRun(out, run);
    return out;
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
