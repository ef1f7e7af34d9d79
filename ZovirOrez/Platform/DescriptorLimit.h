// The process's limit on open descriptors.
#pragma once

#include <cstdint>

namespace vidav::DescriptorLimit {

/// Raises this process's soft limit on open descriptors to its hard limit. The soft limit a desktop session
/// hands on (often 1,024) is kept low for programs that still use select(2); the application does not, and it
/// holds a socket for every waiting hook, a pidfd for every agent and the transcripts it follows. Returns the
/// soft limit in force afterwards; 0 when it cannot be read.
std::uint64_t raiseSoftToHard();

} // namespace vidav::DescriptorLimit
