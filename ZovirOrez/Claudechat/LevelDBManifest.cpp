#include "ZovirOrez/Claudechat/LevelDBManifest.h"

#include "ZovirOrez/Claudechat/ByteReading.h"
#include "ZovirOrez/Claudechat/LevelDBLog.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vidav::LevelDBManifest {

namespace {

// The fields of a version edit, as LevelDB's version_edit.cc numbers them.
enum Tag : std::uint64_t {
    comparator = 1,
    logNumber = 2,
    nextFileNumber = 3,
    lastSequence = 4,
    compactPointer = 5,
    deletedFile = 6,
    newFile = 7,
    previousLogNumber = 9,
};

constexpr std::size_t internalKeyTrailerBytes = 8;

std::optional<std::string_view> lengthPrefixed(std::string_view bytes, std::size_t& offset) {
    std::size_t at = offset;
    const auto length = ByteReading::shortVarint(bytes, at);
    if (!length || *length > bytes.size() - at)
        return std::nullopt;
    offset = at + static_cast<std::size_t>(*length);
    return bytes.substr(at, static_cast<std::size_t>(*length));
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::ranges::all_of(text, [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Applies one edit; false when it cannot be read whole.
bool apply(std::string_view edit, Version& version, bool& namesLog) {
    std::size_t offset = 0;
    while (offset < edit.size()) {
        const auto tag = ByteReading::shortVarint(edit, offset);
        if (!tag)
            return false;
        switch (*tag) {
        case comparator:
            if (!lengthPrefixed(edit, offset))
                return false;
            break;
        case logNumber:
        case previousLogNumber: {
            const auto number = ByteReading::longVarint(edit, offset);
            if (!number)
                return false;
            (*tag == logNumber ? version.logNumber : version.previousLogNumber) = *number;
            namesLog = namesLog || *tag == logNumber;
            break;
        }
        case nextFileNumber:
        case lastSequence:
            if (!ByteReading::longVarint(edit, offset))
                return false;
            break;
        case compactPointer:
            if (!ByteReading::shortVarint(edit, offset) || !lengthPrefixed(edit, offset))
                return false;
            break;
        case deletedFile: {
            const auto level = ByteReading::shortVarint(edit, offset);
            const auto number = level ? ByteReading::longVarint(edit, offset) : std::nullopt;
            if (!number)
                return false;
            version.tables.erase(*number);
            break;
        }
        case newFile: {
            const auto level = ByteReading::shortVarint(edit, offset);
            const auto number = level ? ByteReading::longVarint(edit, offset) : std::nullopt;
            const auto size = number ? ByteReading::longVarint(edit, offset) : std::nullopt;
            const auto smallest = size ? lengthPrefixed(edit, offset) : std::nullopt;
            if (!smallest || !lengthPrefixed(edit, offset) || smallest->size() < internalKeyTrailerBytes)
                return false;
            version.tables.insert_or_assign(
                *number, std::string(smallest->substr(0, smallest->size() - internalKeyTrailerBytes)));
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> manifestName(std::string_view current) {
    constexpr std::string_view prefix = "MANIFEST-";
    if (!current.ends_with('\n'))
        return std::nullopt;
    current.remove_suffix(1);
    if (!current.starts_with(prefix) || !allDigits(current.substr(prefix.size())))
        return std::nullopt;
    return std::string(current);
}

std::optional<Version> version(std::string_view manifest) {
    Version built;
    bool namesLog = false;
    bool readable = true;
    LevelDBLog::forEachRecord(manifest, [&](std::string_view edit) {
        readable = apply(edit, built, namesLog);
        return readable;
    });
    if (!readable || !namesLog)
        return std::nullopt;
    return built;
}

std::optional<std::uint64_t> fileNumber(const std::filesystem::path& name) {
    const std::string stem = name.stem().string();
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
    if (!allDigits(stem) || error != std::errc() || end != stem.data() + stem.size())
        return std::nullopt;
    return number;
}

} // namespace vidav::LevelDBManifest
