#include "ZovirOrez/Claudechat/V8Value.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vidav {

namespace {

// Below this many members a walk of them is as quick as the index and costs no memory.
constexpr std::size_t indexedFrom = 9;

} // namespace

V8Value V8Value::object(Members members) {
    auto node = std::make_shared<ObjectNode>();
    node->members = std::move(members);
    const Members& all = node->members;
    if (all.size() >= indexedFrom && all.size() <= std::numeric_limits<std::uint32_t>::max()) {
        // Sorted by a key's first eight bytes and its length first, so that keys of up to eight bytes, the
        // usual ones, and a run of one key written again and again compare as numbers.
        struct Entry {
            std::uint64_t prefix = 0;
            std::size_t length = 0;
            std::uint32_t position = 0;
        };
        std::vector<Entry> entries(all.size());
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            const std::string& name = all[i].first;
            entries[i].length = name.size();
            entries[i].position = i;
            for (std::size_t b = 0; b < 8; ++b)
                entries[i].prefix = (entries[i].prefix << 8) |
                                    (b < name.size() ? static_cast<std::uint8_t>(name[b]) : std::uint8_t{0});
        }
        std::sort(entries.begin(), entries.end(), [&](const Entry& left, const Entry& right) {
            if (left.prefix != right.prefix)
                return left.prefix < right.prefix;
            if (left.length > 8 || right.length > 8) {
                const int order = all[left.position].first.compare(all[right.position].first);
                if (order != 0)
                    return order < 0;
            } else if (left.length != right.length) {
                return left.length < right.length;
            }
            return left.position < right.position;
        });
        node->byName.reserve(entries.size());
        for (const Entry& entry : entries)
            node->byName.push_back(entry.position);
    }
    return {Kind::object, std::shared_ptr<const ObjectNode>(std::move(node))};
}

std::optional<bool> V8Value::boolValue() const {
    if (kind_ != Kind::boolean)
        return std::nullopt;
    return std::get<bool>(payload_);
}

std::optional<std::int64_t> V8Value::integerValue() const {
    if (kind_ != Kind::integer)
        return std::nullopt;
    return std::get<std::int64_t>(payload_);
}

std::optional<std::uint64_t> V8Value::unsignedValue() const {
    if (kind_ != Kind::unsignedInteger)
        return std::nullopt;
    return std::get<std::uint64_t>(payload_);
}

const std::string* V8Value::stringValue() const {
    return kind_ == Kind::string ? std::get<std::shared_ptr<const std::string>>(payload_).get() : nullptr;
}

const V8Value::Members* V8Value::members() const {
    return kind_ == Kind::object ? &std::get<std::shared_ptr<const ObjectNode>>(payload_)->members : nullptr;
}

const V8Value::Elements* V8Value::elements() const {
    return kind_ == Kind::array ? std::get<std::shared_ptr<const Elements>>(payload_).get() : nullptr;
}

const V8Value* V8Value::member(std::string_view key) const {
    if (kind_ != Kind::object)
        return nullptr;
    const ObjectNode& node = *std::get<std::shared_ptr<const ObjectNode>>(payload_);
    if (node.byName.empty()) {
        for (const auto& [name, value] : node.members)
            if (name == key)
                return &value;
        return nullptr;
    }
    const auto found = std::lower_bound(node.byName.begin(), node.byName.end(), key,
                                        [&](std::uint32_t position, std::string_view wanted) {
                                            return std::string_view(node.members[position].first) < wanted;
                                        });
    if (found == node.byName.end() || node.members[*found].first != key)
        return nullptr;
    return &node.members[*found].second;
}

const void* V8Value::node() const {
    switch (kind_) {
    case Kind::string:
        return stringValue();
    case Kind::object:
        return members();
    case Kind::array:
        return elements();
    default:
        return nullptr;
    }
}

std::optional<double> V8Value::numberValue() const {
    switch (kind_) {
    case Kind::integer:
        return static_cast<double>(std::get<std::int64_t>(payload_));
    case Kind::unsignedInteger:
        return static_cast<double>(std::get<std::uint64_t>(payload_));
    case Kind::number:
    case Kind::date:
        return std::get<double>(payload_);
    default:
        return std::nullopt;
    }
}

struct V8ValueEquality {
    // Pairs of container nodes already found equal during this comparison.
    std::set<std::pair<const void*, const void*>> equalNodes;

    template <typename Node, typename Compare>
    bool nodes(const Node* left, const Node* right, Compare&& compareItems) {
        if (left == right)
            return true;
        const std::pair<const void*, const void*> pair{left, right};
        if (equalNodes.contains(pair))
            return true;
        if (left->size() != right->size())
            return false;
        for (std::size_t i = 0; i < left->size(); ++i)
            if (!compareItems((*left)[i], (*right)[i]))
                return false;
        equalNodes.insert(pair);
        return true;
    }

    bool values(const V8Value& left, const V8Value& right) {
        if (left.kind_ != right.kind_)
            return false;
        using Kind = V8Value::Kind;
        switch (left.kind_) {
        case Kind::undefined:
        case Kind::null:
            return true;
        case Kind::boolean:
            return std::get<bool>(left.payload_) == std::get<bool>(right.payload_);
        case Kind::integer:
            return std::get<std::int64_t>(left.payload_) == std::get<std::int64_t>(right.payload_);
        case Kind::unsignedInteger:
            return std::get<std::uint64_t>(left.payload_) == std::get<std::uint64_t>(right.payload_);
        case Kind::number:
        case Kind::date: {
            const double a = std::get<double>(left.payload_);
            const double b = std::get<double>(right.payload_);
            return a == b || (std::isnan(a) && std::isnan(b));
        }
        case Kind::string: {
            const auto& a = std::get<std::shared_ptr<const std::string>>(left.payload_);
            const auto& b = std::get<std::shared_ptr<const std::string>>(right.payload_);
            return a == b || *a == *b;
        }
        case Kind::object:
            return nodes(left.members(), right.members(),
                         [this](const V8Value::Member& a, const V8Value::Member& b) {
                             return a.first == b.first && values(a.second, b.second);
                         });
        case Kind::array:
            return nodes(left.elements(), right.elements(),
                         [this](const V8Value& a, const V8Value& b) { return values(a, b); });
        }
        return false;
    }
};

bool operator==(const V8Value& left, const V8Value& right) {
    return V8ValueEquality{}.values(left, right);
}

} // namespace vidav
