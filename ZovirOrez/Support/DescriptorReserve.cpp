#include "ZovirOrez/Support/DescriptorReserve.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace vidav {
namespace {

int openSpare() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

DescriptorReserve::~DescriptorReserve() {
    if (fd_ >= 0)
        ::close(fd_);
}

DescriptorReserve& DescriptorReserve::forFileWrites() {
    static DescriptorReserve reserve;
    return reserve;
}

bool DescriptorReserve::keep() {
    const std::lock_guard lock(mutex_);
    if (fd_ < 0)
        fd_ = openSpare();
    return fd_ >= 0;
}

bool DescriptorReserve::kept() const {
    const std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::optional<DescriptorReserve::Lease> DescriptorReserve::lend() {
    if (!kept())
        return std::nullopt;
    return std::optional<Lease>(std::in_place, *this);
}

DescriptorReserve::Lease::Lease(DescriptorReserve& reserve) : reserve_(&reserve), hold_(reserve.mutex_) {
    if (reserve_->fd_ >= 0) {
        ::close(reserve_->fd_);
        reserve_->fd_ = -1;
    }
}

DescriptorReserve::Lease::Lease(Lease&& other) noexcept
    : reserve_(std::exchange(other.reserve_, nullptr)), hold_(std::move(other.hold_)) {}

DescriptorReserve::Lease::~Lease() {
    if (reserve_ != nullptr && hold_.owns_lock())
        reserve_->fd_ = openSpare();
}

} // namespace vidav
