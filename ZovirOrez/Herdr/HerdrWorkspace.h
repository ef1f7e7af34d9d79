// One workspace in herdr's workspace list: what the workspace headers of the panel are labelled with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vidav {

struct HerdrWorkspace {
    std::string id;                     ///< never empty
    std::string label;                  ///< empty when herdr gives none
    std::optional<std::int64_t> number; ///< its place in herdr's workspace bar

    bool operator==(const HerdrWorkspace&) const = default;
};

} // namespace vidav
