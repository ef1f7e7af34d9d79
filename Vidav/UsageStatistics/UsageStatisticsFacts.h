// The machine facts a usage record carries, and the test-process gate.
#pragma once

#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct UsageStatisticsFacts {
    std::string version;
    std::string build;
    std::string os;
    std::string locale;

    bool operator==(const UsageStatisticsFacts&) const = default;

    /// The running build's version and build number, the system's VERSION_ID from /etc/os-release and the
    /// messages locale of the process's environment.
    [[nodiscard]] static UsageStatisticsFacts live(std::string version, std::string build);

    /// The three numbers joined by dots.
    [[nodiscard]] static std::string osFrom(const std::array<long long, 3>& version);
    /// VERSION_ID of an os-release text as three numbers ("24.04" is 24, 4, 0); zeros when it has none.
    [[nodiscard]] static std::array<long long, 3> osVersion(std::string_view osRelease);
    /// The language alone, or with "_" and the region: a language that is not two or three letters gives
    /// "und", a region that is not two capital letters or three digits is dropped.
    [[nodiscard]] static std::string localeFrom(const std::optional<std::string>& language,
                                                const std::optional<std::string>& region);
    /// The locale the environment names for messages (LC_ALL, LC_MESSAGES, LANG: the first one set), "und"
    /// for "C", "POSIX" or none.
    [[nodiscard]] static std::string localeOf(const EnvironmentVariables& environment);
};

namespace UsageStatisticsGate {

/// Set by the test programs for themselves and every process they start.
inline constexpr std::string_view testProcessVariable = "VIDAV_UNDER_TESTS";

/// Whether the environment carries the test programs' flag.
[[nodiscard]] bool isRunningUnderTests(const EnvironmentVariables& environment);

} // namespace UsageStatisticsGate

} // namespace vidav
