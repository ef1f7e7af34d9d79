// The agent's hook payload as the bytes it wrote, with the bridge's own keys spliced in: the bridge reads
// the few keys it needs and writes the rest back as it came, so a payload of a megabyte costs one check of
// its bytes, not a parse into values and a print of them.
#pragma once

#include "DadodEvuvuz/HookSocket.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vidav {

class HookPayloadText {
public:
    /// Why the input is not a payload, with the input handed back.
    struct Refusal {
        enum class Kind { notJSON, notAnObject };
        Kind kind = Kind::notJSON;
        std::string typeName; ///< notAnObject: "array", "string", "number", "boolean" or "null"
        std::string input;
    };

    /// The payload, when `input` is JSON as the application's reader takes it and its top level is an
    /// object. Escapes of half a surrogate pair are repaired first, as that reader repairs them. Unless
    /// `lent` (some of its bytes handed to the kernel by reference), a text written with blanks is compacted
    /// in its own bytes.
    static std::expected<HookPayloadText, Refusal> read(InputBytes input, bool lent = true);
    static std::expected<HookPayloadText, Refusal> read(std::string_view input) {
        return read(InputBytes(input), false);
    }

    /// The text the request's agent bytes are taken from, which nothing writes to again, and whether it is
    /// the input as read (neither repaired nor compacted).
    std::string_view bytes() const { return text_.view(); }
    bool readAsIs() const { return readAsIs_; }

    /// Whether `key` is present (a key holding null is).
    bool contains(std::string_view key) const;
    /// The value of `key` as a reader of the sent object finds it (a key written twice holds its last
    /// value); null when absent.
    const JSONValue* find(std::string_view key) const;
    /// A present key keeps its place and takes `value`; an absent one is added after the others, in the
    /// order of these calls.
    void set(std::string_view key, JSONValue value);
    void erase(std::string_view key);

    /// The request: the payload's own bytes and the bridge's pieces, in order. Views into this payload and
    /// into `generated`.
    struct Request {
        std::deque<std::string> generated;
        std::vector<std::string_view> pieces;
        /// The agent's bytes, which nothing writes to again: the pieces within them may be sent by reference.
        std::string_view unchanging;
        /// Whether `unchanging` is the input as it was read: neither a repair nor a compaction replaced it.
        bool readAsIs = true;
        std::size_t size() const;
        std::string joined() const;
    };
    Request request() const;

private:
    struct Member {
        std::size_t keyStart = 0;
        std::size_t valueStart = 0;
        std::size_t valueEnd = 0;
    };
    struct KeyState {
        std::vector<std::size_t> members; ///< where the key is written, in order
        bool erased = false;
        bool added = false;
        std::optional<JSONValue> value; ///< set by the bridge, or read from the text and kept
        bool setByBridge = false;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };

    HookPayloadText() = default;
    KeyState* state(std::string_view key) const;

    InputBytes text_;
    bool readAsIs_ = true;
    std::size_t open_ = 0;  ///< the top-level object's opening brace
    std::size_t close_ = 0; ///< and its closing one
    std::vector<Member> members_;
    std::vector<KeyState*> memberKeys_;
    // Node-based, so that the states the members point at stay where they are.
    mutable std::unordered_map<std::string, std::unique_ptr<KeyState>, KeyHash, std::equal_to<>> keys_;
    std::vector<std::string> addedOrder_;
};

} // namespace vidav
