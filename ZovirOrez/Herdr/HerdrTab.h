// One tab in herdr's tab list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vidav {

struct HerdrTab {
    std::string id; ///< never empty
    std::string label;
    std::optional<std::int64_t> paneCount;

    bool operator==(const HerdrTab&) const = default;
};

} // namespace vidav
