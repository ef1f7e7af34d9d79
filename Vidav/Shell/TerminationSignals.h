// The signals that end the application (a desktop session's end, a Ctrl-C) take the same road as a quit
// request, so the shutdown's save is never skipped.
#pragma once

#include <vector>

namespace vidav::TerminationSignals {

/// The signals routed: SIGTERM and SIGINT.
const std::vector<int>& handled();

/// Routes the handled signals into a pipe and returns its read end (non-blocking, close-on-exec) for the
/// event loop to watch; -1 when the pipe or a handler cannot be set up. The handler only writes the signal's
/// number into the pipe. Later calls return the same descriptor.
[[nodiscard]] int install();

/// Empties the pipe: the signal numbers that arrived since the last call, oldest first.
std::vector<int> drain(int readEnd);

} // namespace vidav::TerminationSignals
