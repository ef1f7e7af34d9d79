#include "ZovirOrez/Claudechat/Snappy.h"

#include "ZovirOrez/Claudechat/ByteReading.h"

#include <algorithm>
#include <cstdint>

namespace vidav::Snappy {

std::optional<std::string> decompress(std::string_view block, Allowance& allowance) {
    if (block.empty())
        return std::nullopt;
    std::size_t position = 0;
    const auto announced = ByteReading::shortVarint(block, position);
    if (!announced || *announced > maxOutputBytes || *announced > allowance.remaining)
        return std::nullopt;
    const auto length = static_cast<std::size_t>(*announced);
    allowance.remaining -= length;
    std::string output;
    if (length == 0)
        return output;
    // Only a hint: the announced length is the most the loop below lets the output grow to.
    output.reserve(std::min<std::size_t>(length, std::size_t{1} << 20));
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
            if (block.size() - position < literal || literal > length - output.size())
                return std::nullopt;
            output.append(block.substr(position, literal));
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
            if (offset == 0 || offset > output.size() || copyLength > length - output.size())
                return std::nullopt;
            // One byte at a time: an offset shorter than the length repeats the pattern.
            const std::size_t from = output.size() - offset;
            for (std::size_t i = 0; i < copyLength; ++i)
                output.push_back(output[from + i]);
        }
        if (output.size() == length)
            return output;
    }
    return std::nullopt;
}

std::optional<std::string> decompress(std::string_view block) {
    Allowance allowance;
    return decompress(block, allowance);
}

} // namespace vidav::Snappy
