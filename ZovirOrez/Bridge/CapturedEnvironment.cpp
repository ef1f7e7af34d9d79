#include "ZovirOrez/Bridge/CapturedEnvironment.h"

#include <string>

namespace vidav::CapturedEnvironment {

EnvironmentVariables filter(const EnvironmentVariables& environment) {
    EnvironmentVariables captured;
    for (const std::string_view key : keys) {
        const auto found = environment.find(std::string(key));
        if (found != environment.end() && !found->second.empty())
            captured.emplace(found->first, found->second);
    }
    return captured;
}

} // namespace vidav::CapturedEnvironment
