// The usage record: a random installation id, the application's version and build, the system's version
// and the user's language and region. Nothing about sessions, agents, prompts or files.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// How the installation first met the usage statistics.
enum class UsageStatisticsOrigin {
    newInstallation,
    existing,
};

constexpr std::array<EnumName<UsageStatisticsOrigin>, 2> enumNames(UsageStatisticsOrigin) {
    return {{{UsageStatisticsOrigin::newInstallation, "new"}, {UsageStatisticsOrigin::existing, "existing"}}};
}

struct UsagePing {
    enum class Event {
        launch,
        daily,
    };

    int v = 1;
    std::string id;
    std::string version;
    std::string build;
    std::string os;
    std::string locale;
    Event event = Event::launch;
    /// True until a record with this id has been accepted.
    bool isNew = true;
    UsageStatisticsOrigin origin = UsageStatisticsOrigin::existing;

    bool operator==(const UsagePing&) const = default;

    /// Compact JSON, keys sorted.
    [[nodiscard]] std::string encoded() const;
    /// Every key required; absent for anything else.
    [[nodiscard]] static std::optional<UsagePing> decoded(std::string_view json);
};

constexpr std::array<EnumName<UsagePing::Event>, 2> enumNames(UsagePing::Event) {
    return {{{UsagePing::Event::launch, "launch"}, {UsagePing::Event::daily, "daily"}}};
}

} // namespace vidav
