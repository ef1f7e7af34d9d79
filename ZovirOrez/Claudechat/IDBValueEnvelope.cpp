#include "ZovirOrez/Claudechat/IDBValueEnvelope.h"

#include "ZovirOrez/Claudechat/ByteReading.h"
#include "ZovirOrez/Claudechat/V8Deserializer.h"

#include <cstdint>

namespace vidav::IDBValueEnvelope {

namespace {

constexpr std::uint8_t wrapperTag = 0xFF;
constexpr std::uint64_t compressedWrapperVersion = 17;
constexpr std::uint8_t snappyCompressed = 2;
constexpr std::uint64_t paddedWrapperVersion = 21;
constexpr std::uint8_t paddingTag = 0xFE;
// The padding tag and the twelve bytes after it.
constexpr std::size_t paddingBytes = 13;

std::optional<V8Value> decode(std::string_view bytes, int depth, Snappy::Allowance& allowance,
                              V8Deserializer::SparseAllowance& sparse) {
    if (depth > maxEnvelopeDepth || bytes.empty())
        return std::nullopt;
    std::size_t at = 0;
    if (static_cast<std::uint8_t>(bytes[0]) != wrapperTag) {
        // The record's version in the store.
        if (!ByteReading::longVarint(bytes, at) || at >= bytes.size())
            return std::nullopt;
    }
    if (at >= bytes.size() || static_cast<std::uint8_t>(bytes[at]) != wrapperTag)
        return std::nullopt;
    ++at;
    const auto version = ByteReading::longVarint(bytes, at);
    if (!version)
        return std::nullopt;
    if (*version == compressedWrapperVersion) {
        if (at >= bytes.size() || static_cast<std::uint8_t>(bytes[at]) != snappyCompressed)
            return std::nullopt;
        const auto inner = Snappy::decompress(bytes.substr(at + 1), allowance);
        if (!inner)
            return std::nullopt;
        return decode(*inner, depth + 1, allowance, sparse);
    }
    if (*version >= paddedWrapperVersion) {
        if (bytes.size() - at < paddingBytes || static_cast<std::uint8_t>(bytes[at]) != paddingTag)
            return std::nullopt;
        at += paddingBytes;
    }
    return V8Deserializer::deserialize(bytes.substr(at), sparse);
}

// Where the size of a value moved to a blob file begins, after the record's version and the wrapper.
std::optional<std::size_t> afterBlobWrapper(std::string_view value) {
    const std::string_view head = value.substr(0, 16);
    std::size_t at = 0;
    if (head.empty() || static_cast<std::uint8_t>(head[0]) != wrapperTag)
        if (!ByteReading::longVarint(head, at))
            return std::nullopt;
    if (head.size() < at + 3 || head.substr(at, 3) != "\xFF\x11\x01")
        return std::nullopt;
    return at + 3;
}

} // namespace

bool movedToBlob(std::string_view value) {
    return afterBlobWrapper(value).has_value();
}

std::optional<std::uint64_t> movedBlobSize(std::string_view value) {
    auto at = afterBlobWrapper(value);
    return at ? ByteReading::longVarint(value, *at) : std::nullopt;
}

std::optional<V8Value> decodeWrappedValue(std::string_view bytes, Snappy::Allowance& allowance) {
    V8Deserializer::SparseAllowance sparse;
    return decode(bytes, 0, allowance, sparse);
}

std::optional<V8Value> decodeWrappedValue(std::string_view bytes, V8Deserializer::SparseAllowance& sparse) {
    Snappy::Allowance allowance;
    return decode(bytes, 0, allowance, sparse);
}

std::optional<V8Value> decodeWrappedValue(std::string_view bytes) {
    V8Deserializer::SparseAllowance sparse;
    return decodeWrappedValue(bytes, sparse);
}

} // namespace vidav::IDBValueEnvelope
