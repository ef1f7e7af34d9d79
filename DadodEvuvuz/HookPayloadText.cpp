#include "DadodEvuvuz/HookPayloadText.h"

#include "ZovirOrez/Support/JSONTextReader.h"

#include <algorithm>
#include <cstring>

namespace vidav {
namespace {

/// Where the top-level members lie, from one check of the whole text; nothing is decoded but the keys.
struct MemberIndexer {
    static constexpr bool decodesValues = false;

    struct Found {
        std::string key;
        std::size_t keyStart = 0;
        std::size_t valueStart = 0;
        std::size_t valueEnd = 0;
    };

    const JSONTextReader<MemberIndexer>* reader = nullptr;
    std::size_t depth = 0;
    std::string topType;
    std::size_t open = 0;
    std::size_t close = 0;
    std::vector<Found> members;
    // The reader's count of blanks where the first member begins and where the last one ends: the blanks
    // between them are the only ones the request would carry.
    std::size_t blanksBeforeMembers = 0;
    std::size_t blanksAfterMembers = 0;
    // Where the runs of blanks lie, while they are few beside the text: compaction then copies the spans
    // between them. A text of blanks at every few bytes would keep more places than it has bytes: it is
    // compacted by a search of its own instead.
    std::vector<std::pair<std::size_t, std::size_t>> blankRuns;
    std::size_t blankRunLimit = 0;
    bool blankRunsKept = true;

    void top(const char* type) {
        if (depth == 0 && topType.empty())
            topType = type;
    }
    /// Whether the token told of is a value of the top-level object's.
    bool member() const { return depth == 1 && topType == "object"; }
    bool scalar(const char* type) {
        top(type);
        if (member()) {
            members.back().valueStart = reader->tokenStart();
            members.back().valueEnd = reader->offset();
            blanksAfterMembers = reader->blanksSkipped();
        }
        return true;
    }
    bool null() { return scalar("null"); }
    bool boolean(bool) { return scalar("boolean"); }
    bool number_integer(std::int64_t) { return scalar("number"); }
    bool number_unsigned(std::uint64_t) { return scalar("number"); }
    bool number_float(double, const std::string&) { return scalar("number"); }
    bool string(std::string&) { return scalar("string"); }
    bool start(const char* type) {
        top(type);
        if (depth == 0)
            open = reader->tokenStart();
        else if (member())
            members.back().valueStart = reader->tokenStart();
        ++depth;
        return true;
    }
    bool end() {
        --depth;
        if (member()) {
            members.back().valueEnd = reader->offset();
            blanksAfterMembers = reader->blanksSkipped();
        } else if (depth == 0)
            close = reader->tokenStart();
        return true;
    }
    bool start_object(std::size_t) { return start("object"); }
    bool start_array(std::size_t) { return start("array"); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    void blanks(std::size_t start, std::size_t end) {
        if (!blankRunsKept)
            return;
        if (blankRuns.size() == blankRunLimit) {
            blankRunsKept = false;
            blankRuns = {};
            return;
        }
        blankRuns.emplace_back(start, end);
    }
    bool key(std::string& key) {
        if (!member())
            return true;
        if (members.empty())
            blanksBeforeMembers = reader->blanksSkipped();
        members.push_back({.key = std::move(key), .keyStart = reader->tokenStart()});
        return true;
    }
    /// Whether blanks lie within the members (around a colon or a comma, within a value): the request,
    /// which gives out members as written, would carry them. Those around the object (a line end after it,
    /// a byte order mark before it) stay out of it anyway.
    bool blanksWithinMembers() const { return blanksAfterMembers > blanksBeforeMembers; }
};

/// The places the index found, to be moved along as the text before them shrinks: each is passed once, in
/// the order of the text.
class PlacesAlong {
public:
    explicit PlacesAlong(MemberIndexer& index) {
        places_ = {&index.open, &index.close};
        for (MemberIndexer::Found& found : index.members)
            for (std::size_t* place : {&found.keyStart, &found.valueStart, &found.valueEnd})
                places_.push_back(place);
        std::stable_sort(places_.begin(), places_.end(),
                         [](const std::size_t* left, const std::size_t* right) { return *left < *right; });
    }
    /// The places up to `upTo` in the text as read, which lie `removed` bytes further on than in the text
    /// as written.
    void moveAlong(std::size_t upTo, std::size_t removed) {
        for (; next_ < places_.size() && *places_[next_] <= upTo; ++next_)
            *places_[next_] -= removed;
    }

private:
    std::vector<std::size_t*> places_;
    std::size_t next_ = 0;
};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

/// The text without the blanks between its tokens (and without a byte order mark), as the request is
/// written compactly, with the places the index found moved along: the spans between the runs of blanks the
/// check met are copied, so that nothing is searched again. Written from `out` on, which may be the text's
/// own first byte: what is written never passes what is read.
std::size_t compactByRuns(std::string_view text, char* out, MemberIndexer& index) {
    PlacesAlong places(index);
    std::size_t written = 0;
    std::size_t from = text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
    std::size_t removed = from;
    const auto copyUpTo = [&](std::size_t end) {
        places.moveAlong(end, removed);
        std::memmove(out + written, text.data() + from, end - from);
        written += end - from;
    };
    for (const auto& [start, end] : index.blankRuns) {
        copyUpTo(start);
        removed += end - start;
        from = end;
    }
    copyUpTo(text.size());
    return written;
}

/// compactByRuns for a text whose runs of blanks were too many to keep, searched for them once more: the
/// text is valid JSON, so strings end at their first unescaped quote; a string's bytes are copied whole,
/// its quotes and backslashes found by memchr, each found place kept until passed, so that a string of many
/// escapes is not searched again for its end at each.
std::size_t compactBySearch(std::string_view text, char* out, MemberIndexer& index) {
    PlacesAlong places(index);
    const auto nextOf = [&text](char wanted, std::size_t from, std::size_t& cached) {
        if (cached < from || cached == std::string_view::npos) {
            const void* found = std::memchr(text.data() + from, wanted, text.size() - from);
            cached =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
        }
        return cached;
    };
    std::size_t written = 0;
    std::size_t at = text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
    std::size_t removed = at;
    std::size_t quote = std::string_view::npos;
    std::size_t backslash = std::string_view::npos;
    while (at < text.size()) {
        places.moveAlong(at, removed);
        const char c = text[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
            ++removed;
            continue;
        }
        if (c != '"') {
            out[written++] = c;
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        for (;;) {
            const std::size_t close = nextOf('"', end, quote);
            const std::size_t escape = nextOf('\\', end, backslash);
            if (close <= escape) {
                end = close;
                break;
            }
            end = escape + 2; // the escaped character
        }
        const std::size_t length = std::min(end + 1, text.size()) - at;
        std::memmove(out + written, text.data() + at, length);
        written += length;
        at = end + 1;
    }
    places.moveAlong(text.size(), removed);
    return written;
}

std::size_t compactInto(std::string_view text, char* out, MemberIndexer& index) {
    return index.blankRunsKept ? compactByRuns(text, out, index) : compactBySearch(text, out, index);
}

} // namespace

std::expected<HookPayloadText, HookPayloadText::Refusal> HookPayloadText::read(InputBytes input, bool lent) {
    MemberIndexer index;
    auto check = [&index](std::string_view text) {
        index = MemberIndexer();
        index.blankRunLimit = text.size() / 32 + 64;
        JSONTextReader reader(text, index, kMaxJSONDepth);
        index.reader = &reader;
        return reader.read() ? JSONTextFailure::none : reader.failure();
    };
    JSONTextFailure failure = check(input.view());
    bool readAsIs = true;
    if (failure == JSONTextFailure::unpairedSurrogate)
        if (auto repaired = repairedSurrogateEscapes(input.view())) {
            input = InputBytes(*repaired);
            readAsIs = false;
            failure = check(input.view());
        }
    // Agents write their payloads compactly (a line end after them stays out of the request); the few that
    // do not pay for one more pass.
    if (failure == JSONTextFailure::none && index.blanksWithinMembers()) {
        // Bytes lent may still be read from where they lie; others are compacted where they are.
        if (lent) {
            std::string copy(input.size(), '\0');
            copy.resize(compactInto(input.view(), copy.data(), index));
            input = InputBytes(copy);
        } else {
            input.shrink(compactInto(input.view(), input.writableData(), index));
        }
        readAsIs = false;
    }
    if (failure != JSONTextFailure::none)
        return std::unexpected(Refusal{.input = std::string(input.view())});
    if (index.topType != "object")
        return std::unexpected(Refusal{Refusal::Kind::notAnObject, index.topType, std::string(input.view())});

    HookPayloadText payload;
    payload.text_ = std::move(input);
    payload.readAsIs_ = readAsIs;
    payload.open_ = index.open;
    payload.close_ = index.close;
    payload.members_.reserve(index.members.size());
    payload.memberKeys_.reserve(index.members.size());
    for (MemberIndexer::Found& found : index.members) {
        KeyState* state = payload.state(found.key);
        if (!state)
            state =
                payload.keys_.emplace(std::move(found.key), std::make_unique<KeyState>()).first->second.get();
        state->members.push_back(payload.members_.size());
        payload.members_.push_back({found.keyStart, found.valueStart, found.valueEnd});
        payload.memberKeys_.push_back(state);
    }
    return payload;
}

HookPayloadText::KeyState* HookPayloadText::state(std::string_view key) const {
    const auto found = keys_.find(key);
    return found == keys_.end() ? nullptr : found->second.get();
}

bool HookPayloadText::contains(std::string_view key) const {
    const KeyState* found = state(key);
    return found && (found->added || (!found->erased && !found->members.empty()));
}

const JSONValue* HookPayloadText::find(std::string_view key) const {
    KeyState* found = state(key);
    if (!found || !contains(key))
        return nullptr;
    if (!found->value) {
        // The text was checked whole: its value parses.
        const Member& last = members_[found->members.back()];
        found->value = parseJSON(text_.view().substr(last.valueStart, last.valueEnd - last.valueStart))
                           .value_or(JSONValue());
    }
    return &*found->value;
}

void HookPayloadText::set(std::string_view key, JSONValue value) {
    KeyState* found = state(key);
    if (!found)
        found = keys_.emplace(std::string(key), std::make_unique<KeyState>()).first->second.get();
    if (!contains(key)) {
        found->added = true;
        addedOrder_.emplace_back(key);
    }
    found->value = std::move(value);
    found->setByBridge = true;
}

void HookPayloadText::erase(std::string_view key) {
    KeyState* found = state(key);
    if (!found)
        return;
    found->erased = true;
    found->value.reset();
    found->setByBridge = false;
    if (found->added) {
        found->added = false;
        addedOrder_.erase(std::find(addedOrder_.begin(), addedOrder_.end(), key));
    }
}

HookPayloadText::Request HookPayloadText::request() const {
    Request request;
    const std::string_view text = text_.view();
    request.unchanging = text;
    request.readAsIs = readAsIs_;
    bool any = false;
    std::size_t runStart = 0, runEnd = 0; // raw members not yet given out
    auto flush = [&] {
        if (runEnd > runStart)
            request.pieces.push_back(text.substr(runStart, runEnd - runStart));
        runStart = runEnd = 0;
    };
    auto separate = [&] {
        if (any)
            request.pieces.push_back(",");
        any = true;
    };
    request.pieces.push_back("{");
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const Member& member = members_[i];
        const KeyState& key = *memberKeys_[i];
        if (key.erased)
            continue;
        // A key written twice reads as its last value: that is the one the bridge's value replaces.
        if (key.setByBridge && !key.added && key.members.back() == i) {
            flush();
            separate();
            request.pieces.push_back(text.substr(member.keyStart, member.valueStart - member.keyStart));
            request.pieces.push_back(request.generated.emplace_back(compactJSON(*key.value)));
            continue;
        }
        if (runEnd == 0) {
            flush();
            separate();
            runStart = member.keyStart;
        }
        runEnd = member.valueEnd;
        // The next member is given out in another piece unless it too is kept as written.
        if (i + 1 < members_.size()) {
            const KeyState& next = *memberKeys_[i + 1];
            if (next.erased || (next.setByBridge && !next.added && next.members.back() == i + 1))
                flush();
        }
    }
    flush();
    for (const std::string& name : addedOrder_) {
        separate();
        std::string& member = request.generated.emplace_back(compactJSON(JSONValue(name)));
        member += ':';
        member += compactJSON(*state(name)->value);
        request.pieces.push_back(member);
    }
    request.pieces.push_back("}");
    return request;
}

std::size_t HookPayloadText::Request::size() const {
    std::size_t total = 0;
    for (const std::string_view piece : pieces)
        total += piece.size();
    return total;
}

std::string HookPayloadText::Request::joined() const {
    std::string text;
    text.reserve(size());
    for (const std::string_view piece : pieces)
        text += piece;
    return text;
}

} // namespace vidav
