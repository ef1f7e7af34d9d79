#include "Vidav/Card/TerminalBadge.h"

#include "ZovirOrez/Support/LRUCache.h"

namespace vidav {

namespace {

/// Icons by bundle identifier: a handful of terminals in practice.
LRUCache<std::string, std::string>& termIconCache() {
    static LRUCache<std::string, std::string> cache(64);
    return cache;
}

} // namespace

std::optional<std::string> TerminalBadge::iconBundleId(const SessionSnapshot& session) {
    if (session.termBundleId)
        return session.termBundleId;
    for (const auto& [source, bundleId] : sourceBundleIds)
        if (source == session.source)
            return std::string(bundleId);
    return std::nullopt;
}

std::optional<std::string> TerminalBadge::termIcon(const SessionSnapshot& session, const IconLookup& lookup) {
    const auto bundleId = iconBundleId(session);
    if (!bundleId)
        return std::nullopt;
    if (auto cached = termIconCache().get(*bundleId))
        return cached;
    auto icon = lookup ? lookup(*bundleId) : std::nullopt;
    if (icon)
        termIconCache().put(*bundleId, *icon);
    return icon;
}

TerminalBadge TerminalBadge::of(const SessionSnapshot& session, const IconLookup& lookup) {
    if (session.isRemote())
        return remote(session.terminalName().value_or(""));
    TerminalBadge badge;
    badge.name = session.terminalName().value_or("");
    badge.iconPath = termIcon(session, lookup);
    return badge;
}

TerminalBadge TerminalBadge::remote(std::string name) {
    TerminalBadge badge;
    badge.kind = name.empty() ? Kind::remoteSymbol : Kind::remoteTag;
    badge.name = std::move(name);
    return badge;
}

void TerminalBadge::forgetIconsForTesting() {
    termIconCache().clear();
}

} // namespace vidav
