#include "Vidav/Installer/YAMLNode.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include <yaml.h>

namespace vidav::YAML {

namespace {

constexpr std::string_view kStringTag = "tag:yaml.org,2002:str";

// A left-to-right reader of one scalar's text, for the fixed shapes below. Hand-written rather than a regular
// expression: a library regex matcher recurses once per character and a long scalar would exhaust the stack.
struct Scan {
    std::string_view text;
    std::size_t at = 0;

    bool done() const { return at == text.size(); }
    bool peekIs(bool (*accepts)(char)) const { return at < text.size() && accepts(text[at]); }
    bool eat(char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool eatOne(bool (*accepts)(char)) {
        if (!peekIs(accepts))
            return false;
        ++at;
        return true;
    }
    std::size_t eatAll(bool (*accepts)(char)) {
        const std::size_t start = at;
        while (peekIs(accepts))
            ++at;
        return at - start;
    }
    void eatSign() {
        if (!eat('-'))
            eat('+');
    }
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isDigitOrUnderscore(char c) {
    return isDigit(c) || c == '_';
}
bool isOctalOrUnderscore(char c) {
    return (c >= '0' && c <= '7') || c == '_';
}
bool isBinaryOrUnderscore(char c) {
    return c == '0' || c == '1' || c == '_';
}
bool isHexOrUnderscore(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_';
}
bool isNonZeroDigit(char c) {
    return c >= '1' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// One or more ":" followed by a base-60 digit pair ("[0-5]?[0-9]").
bool eatSexagesimal(Scan& scan) {
    std::size_t groups = 0;
    while (scan.eat(':')) {
        const std::size_t start = scan.at;
        const std::size_t digits = scan.eatAll(isDigit);
        if (digits == 0 || digits > 2 || (digits == 2 && scan.text[start] > '5'))
            return false;
        ++groups;
    }
    return groups > 0;
}

// An exponent "[eE][-+][0-9]+", if one follows.
bool eatOptionalExponent(Scan& scan) {
    if (!scan.eat('e') && !scan.eat('E'))
        return true;
    if (!scan.eat('-') && !scan.eat('+'))
        return false;
    return scan.eatAll(isDigit) > 0;
}

bool isInteger(std::string_view text) {
    auto shape = [text](auto&& body) {
        Scan scan{text};
        scan.eatSign();
        return body(scan) && scan.done();
    };
    return shape([](Scan& s) { return s.eat('0') && s.eat('b') && s.eatAll(isBinaryOrUnderscore) > 0; }) ||
           shape([](Scan& s) { return s.eat('0') && s.eatAll(isOctalOrUnderscore) > 0; }) ||
           shape([](Scan& s) { return s.eat('0'); }) ||
           shape([](Scan& s) { return s.eatOne(isNonZeroDigit) && (s.eatAll(isDigitOrUnderscore), true); }) ||
           shape([](Scan& s) { return s.eat('0') && s.eat('x') && s.eatAll(isHexOrUnderscore) > 0; }) ||
           shape([](Scan& s) {
               return s.eatOne(isNonZeroDigit) && (s.eatAll(isDigitOrUnderscore), eatSexagesimal(s));
           });
}

bool isFloat(std::string_view text) {
    auto shape = [text](bool signed_, auto&& body) {
        Scan scan{text};
        if (signed_)
            scan.eatSign();
        return body(scan) && scan.done();
    };
    return shape(true,
                 [](Scan& s) {
                     return s.eatOne(isDigit) && (s.eatAll(isDigitOrUnderscore), s.eat('.')) &&
                            (s.eatAll(isDigitOrUnderscore), eatOptionalExponent(s));
                 }) ||
           shape(false,
                 [](Scan& s) {
                     return s.eat('.') && s.eatOne(isDigit) &&
                            (s.eatAll(isDigitOrUnderscore), eatOptionalExponent(s));
                 }) ||
           shape(true,
                 [](Scan& s) {
                     return s.eatOne(isDigit) && (s.eatAll(isDigitOrUnderscore), eatSexagesimal(s)) &&
                            s.eat('.') && (s.eatAll(isDigitOrUnderscore), true);
                 }) ||
           shape(true,
                 [](Scan& s) {
                     const std::string_view rest = s.text.substr(s.at);
                     s.at = s.text.size();
                     return rest == ".inf" || rest == ".Inf" || rest == ".INF";
                 }) ||
           text == ".nan" || text == ".NaN" || text == ".NAN";
}

// "[0-9]{min,max}".
bool eatDigits(Scan& scan, std::size_t min, std::size_t max) {
    std::size_t count = 0;
    while (count < max && scan.eatOne(isDigit))
        ++count;
    return count >= min;
}

bool isTimestamp(std::string_view text) {
    {
        Scan scan{text};
        if (eatDigits(scan, 4, 4) && scan.eat('-') && eatDigits(scan, 2, 2) && scan.eat('-') &&
            eatDigits(scan, 2, 2) && scan.done())
            return true;
    }
    Scan scan{text};
    if (!(eatDigits(scan, 4, 4) && scan.eat('-') && eatDigits(scan, 1, 2) && scan.eat('-') &&
          eatDigits(scan, 1, 2)))
        return false;
    if (!scan.eat('T') && !scan.eat('t') && scan.eatAll(isBlank) == 0)
        return false;
    if (!(eatDigits(scan, 1, 2) && scan.eat(':') && eatDigits(scan, 2, 2) && scan.eat(':') &&
          eatDigits(scan, 2, 2)))
        return false;
    if (scan.eat('.'))
        scan.eatAll(isDigit);
    if (scan.done())
        return true;
    scan.eatAll(isBlank);
    if (scan.eat('Z'))
        return scan.done();
    if (!scan.eat('-') && !scan.eat('+'))
        return false;
    if (!eatDigits(scan, 1, 2))
        return false;
    if (scan.eat(':') && !eatDigits(scan, 2, 2))
        return false;
    return scan.done();
}

// The implicit types of a YAML 1.1 reader, as PyYAML resolves plain scalars.
bool resolvesToAnotherType(const std::string& text) {
    static constexpr std::array<std::string_view, 24> words{
        "~",    "null",  "Null",  "NULL",  "yes", "Yes", "YES", "no",  "No",  "NO",  "true", "True",
        "TRUE", "false", "False", "FALSE", "on",  "On",  "ON",  "off", "Off", "OFF", "<<",   "="};
    if (text.empty() || std::ranges::find(words, std::string_view(text)) != words.end())
        return true;
    return isInteger(text) || isFloat(text) || isTimestamp(text);
}

std::string charText(const yaml_char_t* text) {
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

ScalarStyle styleOf(yaml_scalar_style_t style) {
    switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
        return ScalarStyle::singleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
        return ScalarStyle::doubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
        return ScalarStyle::literal;
    case YAML_FOLDED_SCALAR_STYLE:
        return ScalarStyle::folded;
    default:
        return ScalarStyle::plain;
    }
}

yaml_scalar_style_t libraryStyle(ScalarStyle style) {
    switch (style) {
    case ScalarStyle::singleQuoted:
        return YAML_SINGLE_QUOTED_SCALAR_STYLE;
    case ScalarStyle::doubleQuoted:
        return YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    case ScalarStyle::literal:
        return YAML_LITERAL_SCALAR_STYLE;
    case ScalarStyle::folded:
        return YAML_FOLDED_SCALAR_STYLE;
    case ScalarStyle::plain:
        break;
    }
    return YAML_PLAIN_SCALAR_STYLE;
}

struct Parser {
    yaml_parser_t parser{};
    bool complex = false;

    Parser() { yaml_parser_initialize(&parser); }
    ~Parser() { yaml_parser_delete(&parser); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    std::string error() const {
        return std::string(parser.problem != nullptr ? parser.problem : "unreadable YAML") + " at line " +
               std::to_string(parser.problem_mark.line + 1);
    }

    // One event, owned by the caller.
    std::expected<yaml_event_t, std::string> next() {
        yaml_event_t event;
        if (yaml_parser_parse(&parser, &event) == 0)
            return std::unexpected(error());
        return event;
    }

    // The node that begins with `event`, which this takes over.
    std::expected<Node, std::string> node(yaml_event_t& event) {
        Node result;
        switch (event.type) {
        case YAML_ALIAS_EVENT:
            result.kind = Node::Kind::alias;
            result.text = charText(event.data.alias.anchor);
            complex = true;
            yaml_event_delete(&event);
            return result;
        case YAML_SCALAR_EVENT:
            result.kind = Node::Kind::scalar;
            result.tag = charText(event.data.scalar.tag);
            result.anchor = charText(event.data.scalar.anchor);
            result.text.assign(reinterpret_cast<const char*>(event.data.scalar.value),
                               event.data.scalar.length);
            result.style = styleOf(event.data.scalar.style);
            complex = complex || !result.anchor.empty();
            yaml_event_delete(&event);
            return result;
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
            const bool isMapping = event.type == YAML_MAPPING_START_EVENT;
            result.kind = isMapping ? Node::Kind::mapping : Node::Kind::sequence;
            result.tag = charText(isMapping ? event.data.mapping_start.tag : event.data.sequence_start.tag);
            result.anchor =
                charText(isMapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor);
            complex = complex || !result.anchor.empty();
            yaml_event_delete(&event);
            const yaml_event_type_t end = isMapping ? YAML_MAPPING_END_EVENT : YAML_SEQUENCE_END_EVENT;
            while (true) {
                auto child = next();
                if (!child)
                    return std::unexpected(child.error());
                if (child->type == end) {
                    yaml_event_delete(&*child);
                    return result;
                }
                auto item = node(*child);
                if (!item)
                    return std::unexpected(item.error());
                if (!isMapping) {
                    result.items.push_back(std::move(*item));
                    continue;
                }
                complex = complex || !item->isScalar();
                auto valueEvent = next();
                if (!valueEvent)
                    return std::unexpected(valueEvent.error());
                auto value = node(*valueEvent);
                if (!value)
                    return std::unexpected(value.error());
                result.entries.emplace_back(std::move(*item), std::move(*value));
            }
        }
        default:
            yaml_event_delete(&event);
            return std::unexpected(std::string("unexpected YAML event"));
        }
    }
};

int appendOutput(void* data, unsigned char* buffer, size_t size) {
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
}

struct Emitter {
    yaml_emitter_t emitter{};
    std::string output;

    Emitter() { yaml_emitter_initialize(&emitter); }
    ~Emitter() { yaml_emitter_delete(&emitter); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    bool emit(yaml_event_t& event) { return yaml_emitter_emit(&emitter, &event) != 0; }

    yaml_char_t* tagOf(const Node& node) {
        return node.tag.empty() ? nullptr
                                : reinterpret_cast<yaml_char_t*>(const_cast<char*>(node.tag.c_str()));
    }

    /// `visibleNull`: where an empty plain scalar cannot be written empty (a key, which libyaml would quote
    /// into a string, or the whole document, which would vanish), a null is written "~".
    bool node(const Node& node, bool visibleNull = false) {
        yaml_event_t event;
        switch (node.kind) {
        case Node::Kind::alias:
            return false;
        case Node::Kind::scalar: {
            const int implicit = node.tag.empty() ? 1 : 0;
            const bool tilde =
                visibleNull && node.text.empty() && node.tag.empty() && node.style == ScalarStyle::plain;
            const std::string_view text = tilde ? std::string_view("~") : std::string_view(node.text);
            yaml_scalar_event_initialize(
                &event, nullptr, tagOf(node), reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                static_cast<int>(text.size()), implicit, implicit, libraryStyle(node.style));
            return emit(event);
        }
        case Node::Kind::sequence:
            yaml_sequence_start_event_initialize(&event, nullptr, tagOf(node), node.tag.empty() ? 1 : 0,
                                                 YAML_ANY_SEQUENCE_STYLE);
            if (!emit(event))
                return false;
            for (const Node& item : node.items)
                if (!this->node(item))
                    return false;
            yaml_sequence_end_event_initialize(&event);
            return emit(event);
        case Node::Kind::mapping: {
            yaml_mapping_start_event_initialize(&event, nullptr, tagOf(node), node.tag.empty() ? 1 : 0,
                                                YAML_ANY_MAPPING_STYLE);
            if (!emit(event))
                return false;
            std::vector<const std::pair<Node, Node>*> sorted;
            for (const auto& entry : node.entries)
                sorted.push_back(&entry);
            std::ranges::stable_sort(sorted, {}, [](const auto* entry) { return entry->first.text; });
            for (const auto* entry : sorted)
                if (!this->node(entry->first, true) || !this->node(entry->second))
                    return false;
            yaml_mapping_end_event_initialize(&event);
            return emit(event);
        }
        }
        return false;
    }
};

} // namespace

Node::Node() = default;
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

bool Node::isString() const {
    if (kind != Kind::scalar)
        return false;
    if (!tag.empty())
        return tag == kStringTag || tag == "!";
    return style != ScalarStyle::plain || !resolvesToAnotherType(text);
}

bool Node::isNull() const {
    if (kind != Kind::scalar || style != ScalarStyle::plain)
        return kind == Kind::scalar && tag == "tag:yaml.org,2002:null";
    if (!tag.empty())
        return tag == "tag:yaml.org,2002:null";
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

const Node* Node::find(std::string_view key) const {
    for (const auto& [entryKey, value] : entries)
        if (entryKey.isString() && entryKey.text == key)
            return &value;
    return nullptr;
}

Node* Node::find(std::string_view key) {
    return const_cast<Node*>(std::as_const(*this).find(key));
}

void Node::erase(std::string_view key) {
    std::erase_if(entries,
                  [&](const auto& entry) { return entry.first.isString() && entry.first.text == key; });
}

Node string(std::string_view text) {
    Node node;
    node.text = text;
    node.style = resolvesToAnotherType(node.text) ? ScalarStyle::singleQuoted : ScalarStyle::plain;
    return node;
}

Node mapping() {
    Node node;
    node.kind = Node::Kind::mapping;
    return node;
}

bool sameTree(const Node& a, const Node& b) {
    if (a.kind != b.kind || a.tag != b.tag || a.text != b.text || a.style != b.style ||
        a.items.size() != b.items.size() || a.entries.size() != b.entries.size())
        return false;
    for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!sameTree(a.items[i], b.items[i]))
            return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        if (!sameTree(a.entries[i].first, b.entries[i].first) ||
            !sameTree(a.entries[i].second, b.entries[i].second))
            return false;
    return true;
}

Node sequence() {
    Node node;
    node.kind = Node::Kind::sequence;
    return node;
}

std::expected<Loaded, std::string> load(std::string_view text) {
    Parser parser;
    yaml_parser_set_input_string(&parser.parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    yaml_parser_set_encoding(&parser.parser, YAML_UTF8_ENCODING);
    Loaded loaded;
    bool sawDocument = false;
    while (true) {
        auto event = parser.next();
        if (!event)
            return std::unexpected(event.error());
        const yaml_event_type_t type = event->type;
        yaml_event_delete(&*event);
        if (type == YAML_STREAM_END_EVENT)
            break;
        if (type == YAML_STREAM_START_EVENT || type == YAML_DOCUMENT_END_EVENT)
            continue;
        if (type != YAML_DOCUMENT_START_EVENT)
            return std::unexpected(std::string("unexpected YAML event"));
        if (sawDocument)
            return std::unexpected(std::string("more than one YAML document"));
        sawDocument = true;
        auto first = parser.next();
        if (!first)
            return std::unexpected(first.error());
        auto root = parser.node(*first);
        if (!root)
            return std::unexpected(root.error());
        loaded.root = std::move(*root);
    }
    loaded.hasAnchorsOrComplexKeys = parser.complex;
    return loaded;
}

std::expected<std::string, std::string> emit(const Node& root) {
    Emitter emitter;
    yaml_emitter_set_output(&emitter.emitter, appendOutput, &emitter.output);
    yaml_emitter_set_canonical(&emitter.emitter, 0);
    yaml_emitter_set_indent(&emitter.emitter, 0);
    yaml_emitter_set_width(&emitter.emitter, 0);
    yaml_emitter_set_unicode(&emitter.emitter, 0);
    yaml_emitter_set_break(&emitter.emitter, YAML_LN_BREAK);
    yaml_event_t event;
    yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
    bool ok = emitter.emit(event);
    if (ok) {
        yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
        ok = emitter.emit(event);
    }
    ok = ok && emitter.node(root, true);
    if (ok) {
        yaml_document_end_event_initialize(&event, 1);
        ok = emitter.emit(event);
    }
    if (ok) {
        yaml_stream_end_event_initialize(&event);
        ok = emitter.emit(event);
    }
    if (!ok)
        return std::unexpected(std::string(
            emitter.emitter.problem != nullptr ? emitter.emitter.problem : "the tree cannot be written"));
    return emitter.output;
}

std::string withLineFeeds(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    return result;
}

} // namespace vidav::YAML
