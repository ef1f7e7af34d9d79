#include "Vidav/UsageStatistics/UsageStatisticsFacts.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace vidav {
namespace {

bool allOf(std::string_view text, std::size_t minimum, std::size_t maximum, bool (*accepted)(char)) {
    return text.size() >= minimum && text.size() <= maximum && std::ranges::all_of(text, accepted);
}

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

UsageStatisticsFacts UsageStatisticsFacts::live(std::string version, std::string build) {
    // Usually a link into /usr/lib; a missing file gives zeros.
    std::ifstream file("/etc/os-release");
    std::ostringstream release;
    release << file.rdbuf();
    return {std::move(version), std::move(build), osFrom(osVersion(release.str())),
            localeOf(processEnvironment())};
}

std::string UsageStatisticsFacts::osFrom(const std::array<long long, 3>& version) {
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]);
}

std::array<long long, 3> UsageStatisticsFacts::osVersion(std::string_view osRelease) {
    std::array<long long, 3> numbers{0, 0, 0};
    std::string_view value;
    while (!osRelease.empty()) {
        const std::size_t end = osRelease.find('\n');
        const std::string_view line = osRelease.substr(0, end);
        if (line.starts_with("VERSION_ID="))
            value = line.substr(11);
        osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
    }
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    for (std::size_t index = 0; index < numbers.size() && !value.empty(); ++index) {
        const std::size_t dot = value.find('.');
        const std::string_view piece = value.substr(0, dot);
        long long number = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // A piece that is not a whole number ends the reading; what was read stands.
        if (error != std::errc{} || end != piece.data() + piece.size() || number < 0)
            break;
        numbers[index] = number;
        if (dot == std::string_view::npos)
            break;
        value.remove_prefix(dot + 1);
    }
    return numbers;
}

std::string UsageStatisticsFacts::localeFrom(const std::optional<std::string>& language,
                                             const std::optional<std::string>& region) {
    if (!language)
        return "und";
    std::string lower = *language;
    std::ranges::transform(lower, lower.begin(), [](char c) { return isUpper(c) ? char(c - 'A' + 'a') : c; });
    if (!allOf(lower, 2, 3, isLower))
        return "und";
    if (region && (allOf(*region, 2, 2, isUpper) || allOf(*region, 3, 3, isDigit)))
        return lower + "_" + *region;
    return lower;
}

std::string UsageStatisticsFacts::localeOf(const EnvironmentVariables& environment) {
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto found = environment.find(variable);
        if (found != environment.end() && !found->second.empty()) {
            name = found->second;
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return "und";
    const std::size_t separator = name.find_first_of("_-");
    std::optional<std::string> region;
    if (separator != std::string::npos)
        region = name.substr(separator + 1);
    return localeFrom(name.substr(0, separator), region);
}

bool UsageStatisticsGate::isRunningUnderTests(const EnvironmentVariables& environment) {
    const auto found = environment.find(std::string(testProcessVariable));
    return found != environment.end() && !found->second.empty();
}

} // namespace vidav
