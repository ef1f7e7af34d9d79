// The application's own Codex app-server child processes. They run Codex on the application's behalf, so no
// process search or walk may take them for a user's session. Whoever starts such a child registers it and
// removes it when it exits.
#pragma once

#include <cstdint>

namespace vidav::CodexAppServerChildren {

/// Ids below 1 are ignored.
void add(std::int32_t pid);
void remove(std::int32_t pid);
/// Safe from any thread.
bool contains(std::int32_t pid);

} // namespace vidav::CodexAppServerChildren
