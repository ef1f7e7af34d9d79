#include "ZovirOrez/Claudechat/LevelDBTable.h"

#include "ZovirOrez/Claudechat/ByteReading.h"
#include "ZovirOrez/Claudechat/Snappy.h"
#include "ZovirOrez/Support/SmallFile.h"

#include <cstdint>
#include <set>
#include <utility>

namespace vidav::LevelDBTable {

namespace {

constexpr std::size_t footerSize = 48;
constexpr std::uint64_t tableMagic = 0xdb4775248b80fb57ULL;
// After a block's contents: its compression type and a checksum.
constexpr std::size_t blockTrailerSize = 5;

// The contents of the block at `offset`, decompressed; absent when it lies outside the file or its
// compression is neither none nor Snappy.
std::optional<std::string> block(std::string_view file, std::uint64_t offset, std::uint64_t size,
                                 Snappy::Allowance& allowance) {
    if (offset > file.size() || size > file.size() || offset + size + blockTrailerSize > file.size())
        return std::nullopt;
    const std::string_view contents =
        file.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    switch (static_cast<std::uint8_t>(file[static_cast<std::size_t>(offset + size)])) {
    case 0:
        return std::string(contents);
    case 1:
        return Snappy::decompress(contents, allowance);
    default:
        return std::nullopt;
    }
}

// What is left of one table's allowance of shared key bytes. A key repeats a prefix of the one before it, so
// a block whose keys each repeat all of the previous key grows with the square of its entries; the rest of
// an entry is the block's own bytes, which the file or the decompressed bytes' allowance bound.
struct ExpansionAllowance {
    std::size_t remaining = 0;
};

// The (key, value) pairs of a block up to its first damage, or up to the entry that would overdraw the
// allowance. Keys share prefixes with the entry before; the restart points are never needed for a walk
// from the start.
std::vector<std::pair<std::string, std::string>> blockEntries(std::string_view block,
                                                              ExpansionAllowance& allowance) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::size_t size = block.size();
    if (size < 4)
        return pairs;
    std::size_t at = size - 4;
    const std::uint64_t restarts = *ByteReading::littleEndian(block, at, 4);
    if (restarts > (size - 4) / 4)
        return pairs;
    const std::size_t limit = size - 4 - static_cast<std::size_t>(restarts) * 4;
    const std::string_view data = block.substr(0, limit);
    std::string previous;
    std::size_t offset = 0;
    while (offset < limit) {
        const auto shared = ByteReading::longVarint(data, offset);
        const auto unshared = shared ? ByteReading::longVarint(data, offset) : std::nullopt;
        const auto valueLength = unshared ? ByteReading::longVarint(data, offset) : std::nullopt;
        if (!valueLength || *shared > previous.size() || *unshared > limit || *valueLength > limit ||
            *unshared + *valueLength > limit - offset)
            break;
        if (*shared > allowance.remaining)
            break;
        allowance.remaining -= static_cast<std::size_t>(*shared);
        std::string key = previous.substr(0, static_cast<std::size_t>(*shared));
        key.append(data.substr(offset, static_cast<std::size_t>(*unshared)));
        offset += static_cast<std::size_t>(*unshared);
        std::string value(data.substr(offset, static_cast<std::size_t>(*valueLength)));
        offset += static_cast<std::size_t>(*valueLength);
        previous = key;
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

} // namespace

std::vector<LevelDBSequencedEntry> entries(std::string_view bytes) {
    std::vector<LevelDBSequencedEntry> result;
    if (bytes.size() < footerSize)
        return result;
    std::size_t at = bytes.size() - 8;
    if (ByteReading::littleEndian(bytes, at, 8) != tableMagic)
        return result;
    at = bytes.size() - footerSize;
    const auto metaOffset = ByteReading::longVarint(bytes, at);
    const auto metaSize = metaOffset ? ByteReading::longVarint(bytes, at) : std::nullopt;
    const auto indexOffset = metaSize ? ByteReading::longVarint(bytes, at) : std::nullopt;
    const auto indexSize = indexOffset ? ByteReading::longVarint(bytes, at) : std::nullopt;
    if (!indexSize)
        return result;
    // One table's blocks share one allowance of decompressed bytes and one of entry bytes.
    Snappy::Allowance allowance;
    ExpansionAllowance expansion{maxExpansion * bytes.size() + expansionSlack};
    const auto index = block(bytes, *indexOffset, *indexSize, allowance);
    if (!index)
        return result;
    // An index may name one block many times, and it is read once.
    std::set<std::pair<std::uint64_t, std::uint64_t>> blocksRead;
    for (const auto& [indexKey, handle] : blockEntries(*index, expansion)) {
        std::size_t offset = 0;
        const auto blockOffset = ByteReading::longVarint(handle, offset);
        const auto blockSize = blockOffset ? ByteReading::longVarint(handle, offset) : std::nullopt;
        if (!blockSize || !blocksRead.emplace(*blockOffset, *blockSize).second)
            continue;
        const auto data = block(bytes, *blockOffset, *blockSize, allowance);
        if (!data)
            continue;
        for (auto& [key, value] : blockEntries(*data, expansion)) {
            if (key.size() < 8)
                continue;
            std::size_t trailerAt = key.size() - 8;
            const std::uint64_t trailer = *ByteReading::littleEndian(key, trailerAt, 8);
            const auto type = static_cast<std::uint8_t>(trailer & 0xFF);
            if (type > 1)
                continue;
            key.resize(key.size() - 8);
            result.push_back({std::move(key), trailer >> 8,
                              type == 1 ? LevelDBOp::put(std::move(value)) : LevelDBOp::deletion()});
        }
    }
    return result;
}

std::optional<std::vector<LevelDBSequencedEntry>> read(const std::string& path) {
    const auto bytes = readSmallRegularFile(path, maxLevelDBFileBytes);
    if (!bytes)
        return std::nullopt;
    return entries(*bytes);
}

} // namespace vidav::LevelDBTable
