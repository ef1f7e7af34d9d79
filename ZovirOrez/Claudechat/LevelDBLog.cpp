#include "ZovirOrez/Claudechat/LevelDBLog.h"

#include "ZovirOrez/Claudechat/ByteReading.h"
#include "ZovirOrez/Support/SmallFile.h"

#include <cstdint>

namespace vidav::LevelDBLog {

namespace {

constexpr std::size_t blockSize = 32768;
constexpr std::size_t headerSize = 7;

enum RecordType : std::uint8_t { full = 1, first = 2, middle = 3, last = 4 };

// A batch's operations, all or none: a batch cut or garbled anywhere gives nothing.
std::optional<std::vector<LevelDBSequencedEntry>> parseWriteBatch(std::string_view batch) {
    std::size_t offset = 0;
    const auto firstSequence = ByteReading::littleEndian(batch, offset, 8);
    const auto count = ByteReading::littleEndian(batch, offset, 4);
    if (!firstSequence || !count)
        return std::nullopt;
    std::vector<LevelDBSequencedEntry> entries;
    const auto slice = [&](std::size_t& at) -> std::optional<std::string> {
        const auto length = ByteReading::shortVarint(batch, at);
        if (!length || *length > batch.size() - at)
            return std::nullopt;
        std::string bytes(batch.substr(at, static_cast<std::size_t>(*length)));
        at += static_cast<std::size_t>(*length);
        return bytes;
    };
    for (std::uint64_t i = 0; i < *count; ++i) {
        if (offset >= batch.size())
            return std::nullopt;
        const auto tag = static_cast<std::uint8_t>(batch[offset++]);
        auto key = slice(offset);
        if (!key)
            return std::nullopt;
        LevelDBOp op;
        if (tag == 1) {
            auto value = slice(offset);
            if (!value)
                return std::nullopt;
            op = LevelDBOp::put(std::move(*value));
        } else if (tag != 0) {
            return std::nullopt;
        }
        // Deletions take their number too.
        entries.push_back({std::move(*key), *firstSequence + i, std::move(op)});
    }
    return entries;
}

} // namespace

void forEachRecord(std::string_view bytes, const std::function<bool(std::string_view)>& take) {
    std::string fragments;
    bool inFragment = false;
    std::size_t position = 0;
    while (position < bytes.size()) {
        const std::size_t inBlock = position % blockSize;
        // A block's last six bytes or fewer are a trailer of zeros: no header fits there.
        if (inBlock > blockSize - headerSize) {
            position += blockSize - inBlock;
            continue;
        }
        if (bytes.size() - position < headerSize)
            break;
        const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
        const std::size_t length = byteAt(position + 4) | (std::size_t{byteAt(position + 5)} << 8);
        const std::uint8_t type = byteAt(position + 6);
        if (inBlock + headerSize + length > blockSize || bytes.size() - position - headerSize < length)
            break;
        const std::string_view payload = bytes.substr(position + headerSize, length);
        position += headerSize + length;
        if (type == full) {
            if (inFragment || !take(payload))
                break;
        } else if (type == first) {
            if (inFragment)
                break;
            fragments.assign(payload);
            inFragment = true;
        } else if (type == middle) {
            if (!inFragment)
                break;
            fragments.append(payload);
        } else if (type == last) {
            if (!inFragment)
                break;
            fragments.append(payload);
            inFragment = false;
            const bool taken = take(fragments);
            fragments.clear();
            if (!taken)
                break;
        } else {
            // Type 0 is space LevelDB zeroed ahead of writing; anything else is damage.
            break;
        }
    }
}

std::vector<LevelDBSequencedEntry> entries(std::string_view bytes) {
    std::vector<LevelDBSequencedEntry> result;
    forEachRecord(bytes, [&](std::string_view batch) {
        auto parsed = parseWriteBatch(batch);
        if (!parsed)
            return false;
        for (auto& entry : *parsed)
            result.push_back(std::move(entry));
        return true;
    });
    return result;
}

std::optional<std::vector<LevelDBSequencedEntry>> readSequenced(const std::string& path) {
    const auto bytes = readSmallRegularFile(path, maxLevelDBFileBytes);
    if (!bytes)
        return std::nullopt;
    return entries(*bytes);
}

std::optional<std::vector<std::pair<std::string, LevelDBOp>>> read(const std::string& path) {
    auto sequenced = readSequenced(path);
    if (!sequenced)
        return std::nullopt;
    std::vector<std::pair<std::string, LevelDBOp>> pairs;
    pairs.reserve(sequenced->size());
    for (auto& entry : *sequenced)
        pairs.emplace_back(std::move(entry.key), std::move(entry.op));
    return pairs;
}

} // namespace vidav::LevelDBLog
