// One descriptor kept open for a moment when every other is taken: a file that matters is still written,
// a waiting connection is still turned away at once.
#pragma once

#include <mutex>
#include <optional>

namespace vidav {

/// A spare descriptor (on /dev/null) that a holder closes to take its place in the table, and that is opened
/// again when the holder is done. Any thread; one holder at a time.
class DescriptorReserve {
public:
    DescriptorReserve() = default;
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    /// The process's reserve for writeFileAtomically: the sessions file, the settings, the census.
    static DescriptorReserve& forFileWrites();

    /// Opens the spare descriptor unless it is open. False when it cannot be opened.
    bool keep();
    bool kept() const;

    /// While it lives, the spare descriptor is closed so that the holder's next open takes its place; then
    /// it is opened again (when another thread took the place meanwhile, at the next `keep` or lease).
    class Lease {
    public:
        explicit Lease(DescriptorReserve& reserve);
        ~Lease();
        Lease(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;

    private:
        DescriptorReserve* reserve_;
        std::unique_lock<std::mutex> hold_;
    };
    /// None when no spare descriptor is kept.
    std::optional<Lease> lend();

private:
    mutable std::mutex mutex_;
    int fd_ = -1; // under mutex_
};

} // namespace vidav
