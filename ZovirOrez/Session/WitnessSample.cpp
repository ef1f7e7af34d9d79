#include "ZovirOrez/Session/WitnessSample.h"

#include <array>
#include <utility>

namespace vidav {

namespace {
constexpr std::array<std::pair<WitnessSample::PaneStatus, std::string_view>, 5> kPaneStatusNames{{
    {WitnessSample::PaneStatus::idle, "idle"},
    {WitnessSample::PaneStatus::working, "working"},
    {WitnessSample::PaneStatus::blocked, "blocked"},
    {WitnessSample::PaneStatus::done, "done"},
    {WitnessSample::PaneStatus::unknown, "unknown"},
}};
} // namespace

std::string_view WitnessSample::rawValue(PaneStatus status) {
    for (const auto& [candidate, name] : kPaneStatusNames) {
        if (candidate == status)
            return name;
    }
    return "unknown";
}

std::optional<WitnessSample::PaneStatus> WitnessSample::paneStatusFromRaw(std::string_view raw) {
    for (const auto& [status, name] : kPaneStatusNames) {
        if (name == raw)
            return status;
    }
    return std::nullopt;
}

} // namespace vidav
