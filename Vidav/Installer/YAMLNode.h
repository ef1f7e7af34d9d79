// A YAML document as a tree that keeps each scalar as written: its text, its quoting style and its tag. The
// installer edits agents' YAML files through it, so a value it does not touch comes back with the type the
// agent read from it ("0755", "on", dates and keys that are not strings stay as they were).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav::YAML {

enum class ScalarStyle { plain, singleQuoted, doubleQuoted, literal, folded };

struct Node {
    enum class Kind { scalar, sequence, mapping, alias };
    Kind kind = Kind::scalar;
    /// The tag as the parser resolved its handle ("tag:yaml.org,2002:str" for "!!str"); empty when none was
    /// written.
    std::string tag;
    std::string anchor;
    /// A scalar's value; an alias's anchor name.
    std::string text;
    ScalarStyle style = ScalarStyle::plain;
    std::vector<Node> items;
    std::vector<std::pair<Node, Node>> entries;

    // Defined out of line: here Node is still incomplete, and a compiler that instantiates the members of
    // `entries` eagerly (Clang) cannot build them inside the class.
    Node();
    Node(const Node&);
    Node(Node&&) noexcept;
    Node& operator=(const Node&);
    Node& operator=(Node&&) noexcept;
    ~Node();

    bool isMapping() const { return kind == Kind::mapping; }
    bool isSequence() const { return kind == Kind::sequence; }
    bool isScalar() const { return kind == Kind::scalar; }
    /// A scalar a YAML 1.1 reader (PyYAML, libyaml's users) takes as a string.
    bool isString() const;
    /// A scalar a YAML 1.1 reader takes as null.
    bool isNull() const;
    /// The value under the string key `key` of a mapping.
    const Node* find(std::string_view key) const;
    Node* find(std::string_view key);
    void erase(std::string_view key);
};

/// Whether two trees are the same: kinds, tags, texts, styles, and items and entries in order.
bool sameTree(const Node& a, const Node& b);

/// A string scalar, quoted only when a plain one would read as another type.
Node string(std::string_view text);
Node mapping();
Node sequence();

struct Loaded {
    /// Absent when the text holds no value (only comments and blanks).
    std::optional<Node> root;
    /// The document uses anchors, aliases or keys that are not scalars, which the tree cannot write back as
    /// they were.
    bool hasAnchorsOrComplexKeys = false;
};

/// The first document of `text`; an error for text libyaml rejects and for a second document.
[[nodiscard]] std::expected<Loaded, std::string> load(std::string_view text);

/// The tree as YAML text: libyaml's default indent and width, ASCII only (other characters escaped), line
/// feeds, no document markers, mapping entries in ascending key order.
[[nodiscard]] std::expected<std::string, std::string> emit(const Node& root);

/// `text` with every CRLF turned into LF: YAML files written on another system are read and edited line by
/// line.
std::string withLineFeeds(std::string_view text);

} // namespace vidav::YAML
