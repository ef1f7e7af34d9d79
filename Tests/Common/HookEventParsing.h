// Hook events from JSON written in a test.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

namespace vidav::testing {

/// The event `payload` reads as through the application's own door (its bytes); a payload that does not read
/// fails the test and gives an empty event.
inline HookEvent parseHookEvent(const JSONValue& payload) {
    auto event = HookEvent::from(payload.dump());
    EXPECT_TRUE(event.has_value()) << payload.dump();
    return event.value_or(HookEvent{});
}

} // namespace vidav::testing
