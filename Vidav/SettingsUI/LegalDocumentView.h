// The small Markdown subset our shipped documents (release notes, notices) are written in, read line by line
// into blocks: a title, headings, paragraphs, list items and table rows. Every other line is paragraph text.
// The inline formatting inside a block becomes rich text in which everything the document wrote is escaped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::LegalDocumentView {

struct Block {
    enum class Kind { title, heading, paragraph, bullet, tableRow };
    Kind kind = Kind::paragraph;
    /// Every kind's text but a table row's.
    std::string text;
    /// A table row's cells, in order.
    std::vector<std::string> cells;

    bool operator==(const Block&) const = default;
};

/// The document's blocks in order. Never fails: blank lines, separator rows and table lines without cells
/// make no block.
std::vector<Block> blocks(std::string_view document);
/// The item text when the trimmed line is a list item ("- x", "* x", a number and ". x"), else none.
std::optional<std::string> listItemBody(std::string_view trimmedLine);
/// The cells of a trimmed line that begins with "|", without the pieces before the first and after the last
/// bar; none when nothing but empty or dash-and-colon pieces is left.
std::optional<std::vector<std::string>> tableCells(std::string_view trimmedLine);

/// The block's text as rich text: emphasis, strong emphasis, code spans, strikethrough and links formatted,
/// every other character escaped and the whitespace kept as written. A link becomes one only for the http,
/// https and mailto schemes; any other keeps just its words.
std::string inlineRichText(std::string_view text);
/// Whether a link of the document may be opened: an http, https or mailto address.
bool isOpenableLink(std::string_view address);

} // namespace vidav::LegalDocumentView
