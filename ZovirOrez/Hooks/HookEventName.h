// The event name of a hook payload, read one way by everything that reads it: the bridge, which decides from
// it whether to wait for the user, and the application, which decides from it whether to ask.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <array>
#include <string>
#include <string_view>

namespace vidav {

/// Where agents write the event name, in the order they are read.
inline constexpr std::array<std::string_view, 4> hookEventNameKeys{"hook_event_name", "hookEventName",
                                                                   "event_name", "eventName"};

/// The first of "hook_event_name", "hookEventName", "event_name" and "eventName" that holds text that is not
/// blank, trimmed; empty text when none does or `payload` is not an object. The name is not mapped onto the
/// canonical names (see EventNormalizer).
std::string hookEventName(const JSONValue& payload);

} // namespace vidav
