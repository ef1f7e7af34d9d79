// The bridge's own time limit: whatever stage it is in and whatever state it was started in, an agent's hook
// ends within it.
#pragma once

#include "ZovirOrez/Bridge/BridgeDebugLog.h"

#include <chrono>
#include <string_view>

namespace vidav::HookDeadline {

/// What the bridge is doing when its limit runs out: each stage has its own debug-log line.
enum class Stage {
    readingInput,
    parsingInput,
    findingOrigin,
    probingTerminal,
    sending,
    readingReply,
};

/// The debug-log line an expiry in `stage` writes: why the event was dropped, or (waiting for a plain event's
/// reply) that the limit ended the wait.
std::string_view expiryLine(Stage stage);

/// Makes SIGALRM end the process with status 0: unblocks it and installs the handler, whatever the parent
/// handed on through exec (blocked, ignored). On expiry the handler kills a command runCommand is waiting
/// for, appends the current stage's expiryLine() to `debugLog`, and exits without flushing anything.
/// `debugLog` must outlive every armed limit.
void install(const BridgeDebugLog& debugLog);

/// Ends the process `limit` from now, replacing any earlier limit. A limit that has already run out ends it
/// at once.
void arm(std::chrono::microseconds limit);

/// Disarms the limit: the process may then wait as long as it needs.
void cancel();

/// Names what the process does from now on.
void enter(Stage stage);

} // namespace vidav::HookDeadline
