#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vidav {
namespace {

/// Reads every byte of [offset, offset + length) or fails.
bool readAt(int descriptor, std::uint64_t offset, std::size_t length, std::string& into) {
    into.resize(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(descriptor, into.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

std::optional<TranscriptTailFile> TranscriptTailFile::open(const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    return TranscriptTailFile(descriptor, static_cast<std::uint64_t>(status.st_size));
}

std::optional<std::string> TranscriptTailFile::readTail(const char* path, std::uint64_t maxBytes) {
    const auto file = open(path);
    if (!file)
        return std::nullopt;
    return file->tail(maxBytes);
}

TranscriptTailFile::TranscriptTailFile(TranscriptTailFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

TranscriptTailFile& TranscriptTailFile::operator=(TranscriptTailFile&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        size_ = other.size_;
    }
    return *this;
}

TranscriptTailFile::~TranscriptTailFile() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool TranscriptTailFile::readRange(std::uint64_t offset, std::size_t length, std::string& into) const {
    return readAt(descriptor_, offset, length, into);
}

std::optional<std::size_t> TranscriptTailFile::readSome(std::uint64_t offset, char* into,
                                                        std::size_t capacity) const {
    for (;;) {
        const ssize_t got = ::pread(descriptor_, into, capacity, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return std::nullopt;
    }
}

std::optional<std::string> TranscriptTailFile::tail(std::uint64_t maxBytes) const {
    const std::uint64_t start = size_ > maxBytes ? size_ - maxBytes : 0;
    // A window that starts inside the file starts inside a line unless the byte before it ends one: read
    // that byte too and drop everything up to the first line feed.
    const std::uint64_t readFrom = start > 0 ? start - 1 : 0;
    std::string window;
    if (!readAt(descriptor_, readFrom, static_cast<std::size_t>(size_ - readFrom), window))
        return std::nullopt;
    if (start > 0) {
        const auto feed = window.find('\n');
        window.erase(0, feed == std::string::npos ? window.size() : feed + 1);
    }
    return window;
}

} // namespace vidav
