#include "Vidav/Diagnostics/ZipArchive.h"

#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <limits>

namespace vidav::ZipArchive {

namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
constexpr std::uint32_t endOfCentralDirectorySignature = 0x06054b50;
constexpr std::uint16_t versionNeeded = 20;     // 2.0: folders and deflate
constexpr std::uint16_t versionMadeBy = 0x0314; // Unix, so the external attributes carry a file mode
constexpr std::uint16_t utf8NamesFlag = 0x0800;
constexpr std::uint16_t storedMethod = 0;
constexpr std::uint16_t deflatedMethod = 8;
// Owner-only, as the archive itself is: what is unpacked holds the user's logs and configuration.
constexpr std::uint32_t fileMode = 0100600;
constexpr std::uint32_t folderMode = 040700;
constexpr std::uint32_t msdosFolderAttribute = 0x10;

void put16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value & 0xffff));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

struct DosStamp {
    std::uint16_t time = 0;
    std::uint16_t date = (1 << 5) | 1; // 1980-01-01, the earliest a zip can say
};

DosStamp dosStamp(TimePoint moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    if (!::localtime_r(&seconds, &local) || local.tm_year < 80 || local.tm_year > 207)
        return {};
    return {
        static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)),
        static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday)};
}

/// `data` as a raw deflate stream (no zlib header), as zip members hold it.
std::expected<std::string, std::string> deflated(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::unexpected("the compressor could not start");
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::unexpected("compression failed");
    out.resize(written);
    return out;
}

struct Member {
    const Entry* entry = nullptr;
    std::uint16_t method = storedMethod;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t offset = 0;
};

void putCommonFields(std::string& out, const Member& member, DosStamp stamp) {
    put16(out, versionNeeded);
    put16(out, utf8NamesFlag);
    put16(out, member.method);
    put16(out, stamp.time);
    put16(out, stamp.date);
    put32(out, member.crc);
    put32(out, member.compressedSize);
    put32(out,
          static_cast<std::uint32_t>(member.entry->name.back() == '/' ? 0 : member.entry->contents.size()));
    put16(out, static_cast<std::uint16_t>(member.entry->name.size()));
    put16(out, 0); // no extra field
}

} // namespace

std::expected<std::string, std::string> build(const std::vector<Entry>& entries, TimePoint modified) {
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    if (entries.size() > std::numeric_limits<std::uint16_t>::max())
        return std::unexpected("the archive would hold too many files");
    const DosStamp stamp = dosStamp(modified);
    std::string out;
    std::vector<Member> members;
    members.reserve(entries.size());
    for (const Entry& entry : entries) {
        if (entry.name.empty() || entry.name.size() > std::numeric_limits<std::uint16_t>::max())
            return std::unexpected("a file of the archive has no usable name");
        if (entry.contents.size() > limit || out.size() > limit)
            return std::unexpected("the archive would be larger than 4 GiB");
        Member member{.entry = &entry, .offset = static_cast<std::uint32_t>(out.size())};
        std::string body;
        if (entry.name.back() != '/') {
            member.crc =
                static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.contents.data()),
                                                 static_cast<uInt>(entry.contents.size())));
            auto packed = deflated(entry.contents);
            if (!packed)
                return std::unexpected(packed.error());
            if (packed->size() < entry.contents.size()) {
                member.method = deflatedMethod;
                body = std::move(*packed);
            } else {
                body = entry.contents;
            }
        }
        member.compressedSize = static_cast<std::uint32_t>(body.size());
        put32(out, localHeaderSignature);
        putCommonFields(out, member, stamp);
        out += entry.name;
        out += body;
        members.push_back(member);
    }
    const std::size_t centralStart = out.size();
    for (const Member& member : members) {
        const bool folder = member.entry->name.back() == '/';
        put32(out, centralHeaderSignature);
        put16(out, versionMadeBy);
        putCommonFields(out, member, stamp);
        put16(out, 0); // no comment
        put16(out, 0); // first disk
        put16(out, 0); // internal attributes
        put32(out, folder ? (folderMode << 16) | msdosFolderAttribute : fileMode << 16);
        put32(out, member.offset);
        out += member.entry->name;
    }
    if (out.size() > limit)
        return std::unexpected("the archive would be larger than 4 GiB");
    const std::size_t centralSize = out.size() - centralStart;
    put32(out, endOfCentralDirectorySignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(members.size()));
    put16(out, static_cast<std::uint16_t>(members.size()));
    put32(out, static_cast<std::uint32_t>(centralSize));
    put32(out, static_cast<std::uint32_t>(centralStart));
    put16(out, 0); // no comment
    return out;
}

} // namespace vidav::ZipArchive
