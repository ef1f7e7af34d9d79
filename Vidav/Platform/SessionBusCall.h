// One blocking call on the session bus that asks no service to start, as the desktop's readings make them: a
// session without a bus answers at once (Vidav/Platform/SessionBusAutolaunch names an address that leads
// nowhere), and a service that is not running answers as absent rather than being launched.
#pragma once

#include <chrono>

typedef struct _GVariant GVariant;
typedef struct _GVariantType GVariantType;

namespace vidav::SessionBusCall {

/// Whether this session has a bus to call: false at once where there is none.
[[nodiscard]] bool reachable();

/// Calls `method` of `interface` on the object `path` of the service `name` with `parameters` (a floating
/// reference, taken; null for none), waiting at most `timeout`. The reply, of type `replyType`, is the
/// caller's to unref; null where there is no bus, no such service, an error or no answer in time.
[[nodiscard]] GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                             GVariant* parameters, const GVariantType* replyType,
                             std::chrono::milliseconds timeout);

} // namespace vidav::SessionBusCall
