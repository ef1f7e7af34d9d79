#include "ZovirOrez/Claudechat/Snappy.h"

#include "ZovirOrez/Claudechat/ByteReading.h"

#include <cstdint>
#include <cstring>

namespace vidav::Snappy {

std::optional<std::string> decompress(std::string_view block, Allowance& allowance) {
    if (block.empty())
        return std::nullopt;
    std::size_t position = 0;
    const auto announced = ByteReading::shortVarint(block, position);
    if (!announced || *announced > maxOutputBytes || *announced > allowance.remaining)
        return std::nullopt;
    const auto length = static_cast<std::size_t>(*announced);
    // No tag writes more than 64 bytes for the 3 it takes, so a length past 22 times the block cannot be
    // reached: refused before anything is allocated for it, and any other output is allocated once.
    if (length / 22 > block.size())
        return std::nullopt;
    allowance.remaining -= length;
    std::string output(length, '\0');
    // Every tag must fall within the announced length: bytes left after it make the block another one.
    if (length == 0)
        return position == block.size() ? std::optional(std::move(output)) : std::nullopt;
    char* const out = output.data();
    std::size_t written = 0;
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(block[at]); };
    while (position < block.size()) {
        const std::uint8_t tag = byteAt(position++);
        std::size_t copyLength = 0;
        std::size_t offset = 0;
        switch (tag & 3) {
        case 0: {
            std::size_t literal = (tag >> 2) + 1;
            if (tag >= 240) {
                const std::size_t lengthBytes = (tag >> 2) - 59;
                if (block.size() - position < lengthBytes)
                    return std::nullopt;
                literal = 0;
                for (std::size_t i = 0; i < lengthBytes; ++i)
                    literal |= std::size_t{byteAt(position + i)} << (8 * i);
                literal += 1;
                position += lengthBytes;
            }
            if (block.size() - position < literal || literal > length - written)
                return std::nullopt;
            std::memcpy(out + written, block.data() + position, literal);
            written += literal;
            position += literal;
            break;
        }
        case 1:
            if (block.size() - position < 1)
                return std::nullopt;
            copyLength = ((tag >> 2) & 7) + 4;
            offset = (static_cast<std::size_t>(tag >> 5) << 8) | byteAt(position);
            position += 1;
            break;
        case 2:
            if (block.size() - position < 2)
                return std::nullopt;
            copyLength = (tag >> 2) + 1;
            offset = byteAt(position) | (std::size_t{byteAt(position + 1)} << 8);
            position += 2;
            break;
        default:
            if (block.size() - position < 4)
                return std::nullopt;
            copyLength = (tag >> 2) + 1;
            offset = 0;
            for (std::size_t i = 0; i < 4; ++i)
                offset |= std::size_t{byteAt(position + i)} << (8 * i);
            position += 4;
            break;
        }
        if ((tag & 3) != 0) {
            if (offset == 0 || offset > written || copyLength > length - written)
                return std::nullopt;
            char* const to = out + written;
            const char* const from = to - offset;
            if (offset >= copyLength) {
                std::memcpy(to, from, copyLength);
            } else {
                // An offset shorter than the length repeats the pattern: byte by byte, each read after the
                // write it may depend on.
                for (std::size_t i = 0; i < copyLength; ++i)
                    to[i] = from[i];
            }
            written += copyLength;
        }
        if (written == length)
            return position == block.size() ? std::optional(std::move(output)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> decompress(std::string_view block) {
    Allowance allowance;
    return decompress(block, allowance);
}

} // namespace vidav::Snappy
