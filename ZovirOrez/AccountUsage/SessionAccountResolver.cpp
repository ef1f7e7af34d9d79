#include "ZovirOrez/AccountUsage/SessionAccountResolver.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav::SessionAccountResolver {
namespace {

constexpr std::string_view identityFileName = "/.claude.json";

SessionAccountRead fromParse(const AccountUsageParser::IdentityParse& parsed) {
    return std::visit([](const auto& value) -> SessionAccountRead { return value; }, parsed);
}

} // namespace

std::optional<std::string> identityFilePath(std::string_view store, std::string_view homeDir) {
    const std::string folder = trimmed(store);
    if (folder.empty())
        return precomposed(homeDir) + std::string(identityFileName);
    const auto normal = ClaudeConfigPaths::normalized(folder, homeDir);
    if (!normal)
        return std::nullopt;
    return *normal + std::string(identityFileName);
}

SessionAccountRead read(std::string_view store, std::string_view homeDir, const ReadFile& readFile) {
    const auto path = identityFilePath(store, homeDir);
    if (!path)
        return IdentityFileAbsent{};
    return parse(readFile(*path));
}

SessionAccountRead parse(const std::optional<std::string>& data) {
    if (!data)
        return IdentityFileAbsent{};
    return fromParse(AccountUsageParser::parseIdentity(*data));
}

void apply(const SessionAccountRead& read, const std::string& store, TimePoint at,
           std::optional<SessionAccountObservation>& first, std::optional<SessionAccountObservation>& latest,
           bool& signedOut) {
    if (std::holds_alternative<AccountUsageParser::LoggedOut>(read)) {
        signedOut = true;
        return;
    }
    const auto* identity = std::get_if<AccountIdentity>(&read);
    if (identity == nullptr)
        return;
    const SessionAccountObservation seen{
        .accountUuid = identity->accountUuid, .store = store, .observedAt = at, .email = identity->email};
    if (!first || first->store != store)
        first = seen;
    else if (first->accountUuid == identity->accountUuid && !first->email)
        first->email = identity->email;
    if (!latest || latest->store != store || latest->accountUuid != identity->accountUuid)
        latest = seen;
    else
        latest->email = identity->email;
    signedOut = false;
}

} // namespace vidav::SessionAccountResolver
