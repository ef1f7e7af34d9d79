// One tab in herdr's tab list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vidav {

struct HerdrTab {
    std::string id;                        ///< never empty
    std::string label;                     ///< the tab's name; a rename sets it
    std::optional<std::int64_t> paneCount; ///< how many panes it holds, when herdr says

    bool operator==(const HerdrTab&) const = default;
};

} // namespace vidav
