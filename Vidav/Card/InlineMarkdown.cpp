#include "Vidav/Card/InlineMarkdown.h"

#include "ZovirOrez/Support/Text.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace vidav::InlineMarkdown {

namespace {

bool isMarkdownPunctuation(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) ||
           (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
}

bool isMarkdownSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isSchemeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '.' || c == '-';
}

/// A piece of the text on its way to a run. A delimiter run ("*", "_", "~") also sits on the delimiter list
/// while it may still open or close; its text is the delimiter characters not yet used.
struct MarkdownNode {
    std::string text;
    std::uint8_t styles = 0;
    std::optional<std::string> link;
    char delimiter = 0;
    std::size_t originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
    int previousDelimiter = -1;
    int nextDelimiter = -1;
};

struct LinkTail {
    std::string destination;
    std::size_t end = 0; ///< just past the closing parenthesis
};

class InlineMarkdownReader {
public:
    explicit InlineMarkdownReader(std::string_view text) : text_(text) {}

    StyledText read() {
        while (cursor_ < text_.size()) {
            const char c = text_[cursor_];
            if (c == '\\' && cursor_ + 1 < text_.size() && isMarkdownPunctuation(text_[cursor_ + 1])) {
                pending_ += text_[cursor_ + 1];
                cursor_ += 2;
            } else if (c == '`') {
                readCodeSpan();
            } else if (c == '*' || c == '_' || c == '~') {
                readDelimiterRun(c);
            } else if (c == '[') {
                pushNode(MarkdownNode{.text = "["});
                brackets_.push_back({static_cast<int>(nodes_.size()) - 1, true});
                ++cursor_;
            } else if (c == ']') {
                closeBracket();
            } else if (c == '<') {
                readAutolink();
            } else {
                pending_ += c;
                ++cursor_;
            }
        }
        flushText();
        processEmphasis(-1);
        StyledText result;
        for (auto& node : nodes_)
            result.append(StyledRun{std::move(node.text), node.styles, node.link.value_or(std::string())});
        return result;
    }

private:
    struct Bracket {
        int node = 0;
        bool active = true;
    };

    std::string_view text_;
    std::size_t cursor_ = 0;
    std::string pending_;
    std::vector<MarkdownNode> nodes_;
    int lastDelimiter_ = -1;
    std::vector<Bracket> brackets_;

    void flushText() {
        if (pending_.empty())
            return;
        nodes_.push_back(MarkdownNode{.text = std::move(pending_)});
        pending_.clear();
    }

    void pushNode(MarkdownNode node) {
        flushText();
        nodes_.push_back(std::move(node));
    }

    void readCodeSpan() {
        const std::size_t start = cursor_;
        std::size_t opening = 0;
        while (start + opening < text_.size() && text_[start + opening] == '`')
            ++opening;
        std::size_t scan = start + opening;
        while (scan < text_.size()) {
            if (text_[scan] != '`') {
                ++scan;
                continue;
            }
            std::size_t closing = 0;
            while (scan + closing < text_.size() && text_[scan + closing] == '`')
                ++closing;
            if (closing == opening) {
                std::string content(text_.substr(start + opening, scan - start - opening));
                for (auto& character : content)
                    if (character == '\n')
                        character = ' ';
                if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
                    content.find_first_not_of(' ') != std::string::npos)
                    content = content.substr(1, content.size() - 2);
                pushNode(MarkdownNode{.text = std::move(content), .styles = inlineCode});
                cursor_ = scan + closing;
                return;
            }
            scan += closing;
        }
        // No closing run of the same length: the backticks are plain text.
        pending_.append(opening, '`');
        cursor_ = start + opening;
    }

    void readDelimiterRun(char delimiter) {
        std::size_t count = 0;
        while (cursor_ + count < text_.size() && text_[cursor_ + count] == delimiter)
            ++count;
        const char before = cursor_ == 0 ? ' ' : text_[cursor_ - 1];
        const char after = cursor_ + count < text_.size() ? text_[cursor_ + count] : ' ';
        cursor_ += count;
        if (delimiter == '~' && count > 2) {
            pending_.append(count, delimiter);
            return;
        }
        const bool leftFlanking =
            !isMarkdownSpace(after) &&
            (!isMarkdownPunctuation(after) || isMarkdownSpace(before) || isMarkdownPunctuation(before));
        const bool rightFlanking =
            !isMarkdownSpace(before) &&
            (!isMarkdownPunctuation(before) || isMarkdownSpace(after) || isMarkdownPunctuation(after));
        MarkdownNode node{
            .text = std::string(count, delimiter), .delimiter = delimiter, .originalCount = count};
        if (delimiter == '_') {
            node.canOpen = leftFlanking && (!rightFlanking || isMarkdownPunctuation(before));
            node.canClose = rightFlanking && (!leftFlanking || isMarkdownPunctuation(after));
        } else {
            node.canOpen = leftFlanking;
            node.canClose = rightFlanking;
        }
        const bool listed = node.canOpen || node.canClose;
        pushNode(std::move(node));
        if (!listed)
            return;
        const int index = static_cast<int>(nodes_.size()) - 1;
        nodes_[static_cast<std::size_t>(index)].previousDelimiter = lastDelimiter_;
        if (lastDelimiter_ != -1)
            nodes_[static_cast<std::size_t>(lastDelimiter_)].nextDelimiter = index;
        lastDelimiter_ = index;
    }

    void unlinkDelimiter(int index) {
        auto& node = nodes_[static_cast<std::size_t>(index)];
        if (node.previousDelimiter != -1)
            nodes_[static_cast<std::size_t>(node.previousDelimiter)].nextDelimiter = node.nextDelimiter;
        if (node.nextDelimiter != -1)
            nodes_[static_cast<std::size_t>(node.nextDelimiter)].previousDelimiter = node.previousDelimiter;
        else
            lastDelimiter_ = node.previousDelimiter;
        node.previousDelimiter = node.nextDelimiter = -1;
    }

    static std::size_t openersBottomSlot(const MarkdownNode& closer) {
        const std::size_t kind = closer.delimiter == '*' ? 0 : closer.delimiter == '_' ? 1 : 2;
        return (kind * 2 + (closer.canOpen ? 1 : 0)) * 3 + closer.originalCount % 3;
    }

    bool pairs(const MarkdownNode& opener, const MarkdownNode& closer) const {
        if (opener.delimiter != closer.delimiter || !opener.canOpen)
            return false;
        if (closer.delimiter == '~')
            return opener.text.size() == closer.text.size();
        // The rule of three: a run that can both open and close pairs with another only when their lengths
        // together are no multiple of 3, unless both are.
        if ((opener.canClose || closer.canOpen) && (opener.originalCount + closer.originalCount) % 3 == 0 &&
            !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0))
            return false;
        return true;
    }

    /// Pairs the delimiter runs after node `bottom` into emphasis, then takes them all off the list.
    void processEmphasis(int bottom) {
        int closer = -1;
        for (int index = lastDelimiter_; index != -1 && index > bottom;
             index = nodes_[static_cast<std::size_t>(index)].previousDelimiter)
            closer = index;
        std::array<int, 18> openersBottom{};
        openersBottom.fill(bottom);
        while (closer != -1) {
            auto& closing = nodes_[static_cast<std::size_t>(closer)];
            if (!closing.canClose) {
                closer = closing.nextDelimiter;
                continue;
            }
            const std::size_t slot = openersBottomSlot(closing);
            int opener = closing.previousDelimiter;
            while (opener != -1 && opener > bottom && opener > openersBottom[slot] &&
                   !pairs(nodes_[static_cast<std::size_t>(opener)], closing))
                opener = nodes_[static_cast<std::size_t>(opener)].previousDelimiter;
            if (opener == -1 || opener <= bottom || opener <= openersBottom[slot]) {
                openersBottom[slot] = std::max(bottom, closing.previousDelimiter);
                const int next = closing.nextDelimiter;
                if (!closing.canOpen)
                    unlinkDelimiter(closer);
                closer = next;
                continue;
            }
            auto& opening = nodes_[static_cast<std::size_t>(opener)];
            const std::size_t used = closing.delimiter == '~'
                                         ? closing.text.size()
                                         : (opening.text.size() >= 2 && closing.text.size() >= 2 ? 2 : 1);
            const std::uint8_t style = closing.delimiter == '~' ? inlineStrikethrough
                                       : used == 2              ? inlineStrong
                                                                : inlineEmphasis;
            for (int index = opener + 1; index < closer; ++index)
                nodes_[static_cast<std::size_t>(index)].styles |= style;
            opening.text.resize(opening.text.size() - used);
            closing.text.resize(closing.text.size() - used);
            for (int index = opening.nextDelimiter; index != closer;) {
                const int next = nodes_[static_cast<std::size_t>(index)].nextDelimiter;
                unlinkDelimiter(index);
                index = next;
            }
            if (opening.text.empty())
                unlinkDelimiter(opener);
            if (closing.text.empty()) {
                const int next = closing.nextDelimiter;
                unlinkDelimiter(closer);
                closer = next;
            }
        }
        while (lastDelimiter_ != -1 && lastDelimiter_ > bottom)
            unlinkDelimiter(lastDelimiter_);
    }

    void skipLinkSpace(std::size_t& position) const {
        while (position < text_.size() &&
               (text_[position] == ' ' || text_[position] == '\t' || text_[position] == '\n'))
            ++position;
    }

    /// "(destination "title")" at `position`, as an inline link writes it after its text.
    std::optional<LinkTail> readLinkTail(std::size_t position) const {
        if (position >= text_.size() || text_[position] != '(')
            return std::nullopt;
        ++position;
        skipLinkSpace(position);
        LinkTail tail;
        if (position < text_.size() && text_[position] == '<') {
            ++position;
            while (position < text_.size() && text_[position] != '>') {
                const char c = text_[position];
                if (c == '<' || c == '\n')
                    return std::nullopt;
                if (c == '\\' && position + 1 < text_.size() && isMarkdownPunctuation(text_[position + 1]))
                    ++position;
                tail.destination += text_[position++];
            }
            if (position >= text_.size())
                return std::nullopt;
            ++position;
        } else {
            int depth = 0;
            while (position < text_.size()) {
                const char c = text_[position];
                if (isMarkdownSpace(c) || static_cast<unsigned char>(c) < 0x20)
                    break;
                if (c == '(')
                    ++depth;
                if (c == ')' && depth-- == 0)
                    break;
                if (c == '\\' && position + 1 < text_.size() && isMarkdownPunctuation(text_[position + 1]))
                    ++position;
                tail.destination += text_[position++];
            }
            if (depth > 0)
                return std::nullopt;
        }
        const std::size_t afterDestination = position;
        skipLinkSpace(position);
        if (position < text_.size() && position > afterDestination &&
            (text_[position] == '"' || text_[position] == '\'' || text_[position] == '(')) {
            const char closing = text_[position] == '(' ? ')' : text_[position];
            ++position;
            while (position < text_.size() && text_[position] != closing) {
                if (text_[position] == '\\' && position + 1 < text_.size())
                    ++position;
                ++position;
            }
            if (position >= text_.size())
                return std::nullopt;
            ++position;
            skipLinkSpace(position);
        }
        if (position >= text_.size() || text_[position] != ')')
            return std::nullopt;
        tail.end = position + 1;
        return tail;
    }

    void closeBracket() {
        if (brackets_.empty() || !brackets_.back().active) {
            if (!brackets_.empty())
                brackets_.pop_back();
            pending_ += ']';
            ++cursor_;
            return;
        }
        const Bracket bracket = brackets_.back();
        brackets_.pop_back();
        auto tail = readLinkTail(cursor_ + 1);
        if (!tail) {
            pending_ += ']';
            ++cursor_;
            return;
        }
        flushText();
        processEmphasis(bracket.node);
        for (std::size_t index = static_cast<std::size_t>(bracket.node) + 1; index < nodes_.size(); ++index)
            nodes_[index].link = tail->destination;
        nodes_[static_cast<std::size_t>(bracket.node)].text.clear();
        // A link holds no other link: the brackets opened before it cannot make one any more.
        for (auto& earlier : brackets_)
            earlier.active = false;
        cursor_ = tail->end;
    }

    void readAutolink() {
        std::size_t position = cursor_ + 1;
        std::size_t schemeLength = 0;
        while (position < text_.size() && isSchemeCharacter(text_[position])) {
            ++position;
            ++schemeLength;
        }
        const bool schemeOK = schemeLength >= 2 && schemeLength <= 32 &&
                              ((text_[cursor_ + 1] >= 'a' && text_[cursor_ + 1] <= 'z') ||
                               (text_[cursor_ + 1] >= 'A' && text_[cursor_ + 1] <= 'Z'));
        if (schemeOK && position < text_.size() && text_[position] == ':') {
            while (position < text_.size()) {
                const char c = text_[position];
                if (c == '>' || c == '<' || isMarkdownSpace(c) || static_cast<unsigned char>(c) < 0x20)
                    break;
                ++position;
            }
            if (position < text_.size() && text_[position] == '>') {
                std::string uri(text_.substr(cursor_ + 1, position - cursor_ - 1));
                pushNode(MarkdownNode{.text = uri, .link = uri});
                cursor_ = position + 1;
                return;
            }
        }
        pending_ += '<';
        ++cursor_;
    }
};

} // namespace

std::expected<StyledText, InlineMarkdownError> parse(std::string_view text) {
    if (!isValidUTF8(text))
        return std::unexpected(InlineMarkdownError::invalidUTF8);
    return InlineMarkdownReader(text).read();
}

} // namespace vidav::InlineMarkdown
