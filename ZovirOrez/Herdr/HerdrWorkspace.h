// One workspace in herdr's workspace list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vidav {

struct HerdrWorkspace {
    std::string id; ///< never empty
    std::string label;
    std::optional<std::int64_t> number;

    bool operator==(const HerdrWorkspace&) const = default;
};

} // namespace vidav
