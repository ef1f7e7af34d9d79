// The end of a transcript file whose path came from outside (a hook payload, another program's store): the
// one tail reader, which every read of a file's last lines goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vidav {

/// A transcript opened for reading its tail. Only a regular file opens, and it is opened without blocking, so
/// a FIFO or a device named where a transcript should be cannot stall the caller. Move-only; closes on
/// destruction.
class TranscriptTailFile {
public:
    /// Absent when `path` cannot be opened or is not a regular file.
    [[nodiscard]] static std::optional<TranscriptTailFile> open(const char* path);

    /// The last `maxBytes` of the file at `path` (the whole file when it is smaller). A window that starts
    /// inside the file loses its first, partial line, so the text holds whole lines only (the last line may
    /// still be one the writer has not finished). Absent when the file cannot be opened or read.
    [[nodiscard]] static std::optional<std::string> readTail(const char* path, std::uint64_t maxBytes);

    TranscriptTailFile(TranscriptTailFile&& other) noexcept;
    TranscriptTailFile& operator=(TranscriptTailFile&& other) noexcept;
    TranscriptTailFile(const TranscriptTailFile&) = delete;
    TranscriptTailFile& operator=(const TranscriptTailFile&) = delete;
    ~TranscriptTailFile();

    /// The size the file had when it was opened.
    std::uint64_t size() const { return size_; }
    /// The open descriptor, for watching it and reading its status; it stays owned by this object.
    int descriptor() const { return descriptor_; }

    /// The last `maxBytes` as of `size()`, cut at a line boundary as `readTail` says; absent when a read
    /// fails.
    [[nodiscard]] std::optional<std::string> tail(std::uint64_t maxBytes) const;

    /// Every byte of [offset, offset + length) into `into` (resized to `length`); false when a read fails or
    /// ends early.
    [[nodiscard]] bool readRange(std::uint64_t offset, std::size_t length, std::string& into) const;

    /// Up to `capacity` bytes from `offset` into `into`: how many came, 0 at the end of the file (or when a
    /// read would block); absent when the read fails.
    [[nodiscard]] std::optional<std::size_t> readSome(std::uint64_t offset, char* into,
                                                      std::size_t capacity) const;

private:
    TranscriptTailFile(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace vidav
