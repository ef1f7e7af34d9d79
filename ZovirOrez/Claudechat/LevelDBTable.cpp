#include "ZovirOrez/Claudechat/LevelDBTable.h"

#include "ZovirOrez/Claudechat/ByteReading.h"
#include "ZovirOrez/Claudechat/Snappy.h"
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <utility>

namespace vidav::LevelDBTable {

namespace {

constexpr std::size_t footerSize = 48;
constexpr std::uint64_t tableMagic = 0xdb4775248b80fb57ULL;
// After a block's contents: its compression type and a checksum.
constexpr std::size_t blockTrailerSize = 5;

// A block's contents: a view into the table's bytes when it is stored plain, else its decompressed bytes.
struct Block {
    std::string_view contents;
    std::string decompressed;
};

// The contents of the block at `offset`; absent when it lies outside the file or its compression is neither
// none nor Snappy.
std::optional<Block> block(std::string_view file, std::uint64_t offset, std::uint64_t size,
                           Snappy::Allowance& allowance) {
    if (offset > file.size() || size > file.size() || offset + size + blockTrailerSize > file.size())
        return std::nullopt;
    const std::string_view contents =
        file.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    switch (static_cast<std::uint8_t>(file[static_cast<std::size_t>(offset + size)])) {
    case 0:
        return Block{contents, {}};
    case 1: {
        std::optional<Block> decompressed;
        if (auto bytes = Snappy::decompress(contents, allowance)) {
            decompressed.emplace();
            decompressed->decompressed = std::move(*bytes);
            decompressed->contents = decompressed->decompressed;
        }
        return decompressed;
    }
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

// Calls `take(key, value)` for the entries of a block up to its first damage, or up to the entry that would
// overdraw the allowance; the key is valid until the next call, the value as long as the block. Keys share
// prefixes with the entry before; the restart points are never needed for a walk from the start.
template <typename Take> void blockEntries(std::string_view block, ExpansionAllowance& allowance, Take take) {
    const std::size_t size = block.size();
    if (size < 4)
        return;
    std::size_t at = size - 4;
    const std::uint64_t restarts = *ByteReading::littleEndian(block, at, 4);
    if (restarts > (size - 4) / 4)
        return;
    const std::size_t limit = size - 4 - static_cast<std::size_t>(restarts) * 4;
    const std::string_view data = block.substr(0, limit);
    std::string key;
    std::size_t offset = 0;
    while (offset < limit) {
        const auto shared = ByteReading::longVarint(data, offset);
        const auto unshared = shared ? ByteReading::longVarint(data, offset) : std::nullopt;
        const auto valueLength = unshared ? ByteReading::longVarint(data, offset) : std::nullopt;
        if (!valueLength || *shared > key.size() || *unshared > limit || *valueLength > limit ||
            *unshared + *valueLength > limit - offset)
            break;
        if (*shared > allowance.remaining)
            break;
        allowance.remaining -= static_cast<std::size_t>(*shared);
        key.resize(static_cast<std::size_t>(*shared));
        key.append(data.substr(offset, static_cast<std::size_t>(*unshared)));
        offset += static_cast<std::size_t>(*unshared);
        const std::string_view value = data.substr(offset, static_cast<std::size_t>(*valueLength));
        offset += static_cast<std::size_t>(*valueLength);
        take(std::string_view(key), value);
    }
}

// The table file's bytes mapped read only; empty when it cannot be.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (file < 0)
            return;
        struct stat status {};
        if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<std::uint64_t>(status.st_size) <= maxLevelDBFileBytes) {
            readable_ = true;
            size_ = static_cast<std::size_t>(status.st_size);
            if (size_ > 0) {
                // Every byte is read once, in order: mapped in one go rather than a fault at a time.
                void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0);
                if (mapped == MAP_FAILED)
                    readable_ = false;
                else
                    address_ = mapped;
            }
        }
        ::close(file);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (address_)
            ::munmap(address_, size_);
    }

    [[nodiscard]] bool readable() const { return readable_; }
    [[nodiscard]] std::string_view bytes() const {
        return address_ ? std::string_view(static_cast<const char*>(address_), size_) : std::string_view();
    }

private:
    void* address_ = nullptr;
    std::size_t size_ = 0;
    bool readable_ = false;
};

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
    std::vector<std::string> handles;
    blockEntries(index->contents, expansion,
                 [&](std::string_view, std::string_view handle) { handles.emplace_back(handle); });
    for (const std::string& handle : handles) {
        std::size_t offset = 0;
        const auto blockOffset = ByteReading::longVarint(handle, offset);
        const auto blockSize = blockOffset ? ByteReading::longVarint(handle, offset) : std::nullopt;
        if (!blockSize || !blocksRead.emplace(*blockOffset, *blockSize).second)
            continue;
        const auto data = block(bytes, *blockOffset, *blockSize, allowance);
        if (!data)
            continue;
        blockEntries(data->contents, expansion, [&](std::string_view key, std::string_view value) {
            if (key.size() < 8)
                return;
            std::size_t trailerAt = key.size() - 8;
            const std::uint64_t trailer = *ByteReading::littleEndian(key, trailerAt, 8);
            const auto type = static_cast<std::uint8_t>(trailer & 0xFF);
            if (type > 1)
                return;
            result.push_back({std::string(key.substr(0, key.size() - 8)), trailer >> 8,
                              type == 1 ? LevelDBOp::put(std::string(value)) : LevelDBOp::deletion()});
        });
    }
    return result;
}

std::optional<std::vector<LevelDBSequencedEntry>> read(const std::string& path) {
    // Mapped rather than read: each value is copied once, from the page cache to its entry.
    const MappedFile file(path);
    if (!file.readable())
        return std::nullopt;
    return entries(file.bytes());
}

} // namespace vidav::LevelDBTable
