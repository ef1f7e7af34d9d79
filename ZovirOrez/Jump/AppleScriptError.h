// The error numbers an AppleScript run reports, read from osascript's error output, and the jump failure each
// one means.
#pragma once

#include "ZovirOrez/Jump/JumpFailure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::AppleScriptError {

/// The recipient refused the Apple Event: the user has not allowed this application to automate it.
inline constexpr int notPermitted = -1743;
/// The script found no object it asked for; the Terminal.app script raises it itself when no tab matches.
inline constexpr int noSuchObject = -1728;
/// Always an Accessibility refusal.
inline constexpr int accessibilityRefused = -25211;
/// An Accessibility refusal only when System Events raised it and this process is not trusted.
inline constexpr int eventNotHandled = -1719;

/// The last parenthesised integer in osascript's error output ("… (-1743)"): only a minus sign and digits
/// count, so "(+3)", "(word)" and "()" are passed over; absent when there is none.
[[nodiscard]] std::optional<int> errorNumber(std::string_view standardError);

/// -1743 is a refused Automation of `target`; any other number is a scripting error with that number.
JumpFailure failure(int code, const std::string& target);

/// The failure of an osascript run, absent for a success: a number in the error output decides whatever the
/// exit status; without one a zero status is success and any other a scripting error 0.
[[nodiscard]] std::optional<JumpFailure> failure(std::int32_t exitStatus, std::string_view standardError,
                                                 const std::string& target);

} // namespace vidav::AppleScriptError
