#include "ZovirOrez/Jump/AppleScriptError.h"

#include <algorithm>
#include <charconv>

namespace vidav::AppleScriptError {

std::optional<int> errorNumber(std::string_view standardError) {
    std::optional<int> last;
    std::size_t from = 0;
    while (true) {
        const auto open = standardError.find('(', from);
        if (open == std::string_view::npos)
            break;
        const auto close = standardError.find(')', open + 1);
        if (close == std::string_view::npos)
            break;
        const auto inside = standardError.substr(open + 1, close - open - 1);
        const bool numeric = !inside.empty() && std::ranges::all_of(inside, [](char c) {
            return c == '-' || (c >= '0' && c <= '9');
        });
        int value = 0;
        if (numeric) {
            const auto [end, error] = std::from_chars(inside.data(), inside.data() + inside.size(), value);
            if (error == std::errc() && end == inside.data() + inside.size())
                last = value;
        }
        from = close + 1;
    }
    return last;
}

JumpFailure failure(int code, const std::string& target) {
    if (code == notPermitted)
        return JumpFailure::automationDenied(target);
    return JumpFailure::terminalScriptingError(code);
}

std::optional<JumpFailure> failure(std::int32_t exitStatus, std::string_view standardError,
                                   const std::string& target) {
    if (const auto code = errorNumber(standardError))
        return failure(*code, target);
    if (exitStatus == 0)
        return std::nullopt;
    return JumpFailure::terminalScriptingError(0);
}

} // namespace vidav::AppleScriptError
