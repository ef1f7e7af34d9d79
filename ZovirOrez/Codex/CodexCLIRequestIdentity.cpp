#include "ZovirOrez/Codex/CodexCLIRequestIdentity.h"

namespace {

std::size_t requestIdentityMix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

std::size_t std::hash<vidav::CodexRequestID>::operator()(const vidav::CodexRequestID& id) const noexcept {
    if (id.isInteger())
        return requestIdentityMix(0, std::hash<std::int64_t>()(*id.asInteger()));
    return requestIdentityMix(1, std::hash<std::string>()(*id.asString()));
}

std::size_t std::hash<vidav::CodexCLIRequestIdentity>::operator()(
    const vidav::CodexCLIRequestIdentity& identity) const noexcept {
    const std::hash<std::string> text;
    std::size_t seed = text(identity.connectionID);
    seed = requestIdentityMix(seed, std::hash<vidav::CodexRequestID>()(identity.requestID));
    seed = requestIdentityMix(seed, text(identity.threadID));
    seed = requestIdentityMix(seed, text(identity.turnID));
    return requestIdentityMix(seed, text(identity.itemID));
}
