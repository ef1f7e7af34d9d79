#include "Vidav/Claudechat/ClaudeWindowAccessibility.h"

#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vidav {

namespace ClaudeWindowAllowLists {

bool mayRead(std::string_view name) {
    return std::ranges::find(read, name) != read.end();
}
bool mayWrite(std::string_view name) {
    return std::ranges::find(write, name) != write.end();
}
bool mayQuery(std::string_view name) {
    return std::ranges::find(parameterized, name) != parameterized.end();
}

} // namespace ClaudeWindowAllowLists

const std::array<std::vector<std::string_view>, 3>& ClaudePermissionMatcher::classLists() {
    static const std::array<std::vector<std::string_view>, 3> lists{{
        {"[&:disabled:not([aria-busy])]:opacity-disabled",
         "[&[data-initial-focus]:focus]:outline-hidden",
         "[&[data-initial-focus]:focus]:shadow-focus",
         "[--cds-shortcut-cap-ink:currentColor]",
         "aria-disabled:cursor-default",
         "border-0",
         "cds-reset",
         "cursor-[var(--cds-cursor-interactive)]",
         "data-[disabled]:cursor-default",
         "disabled:pointer-events-none",
         "duration-fast",
         "focus-visible:outline-hidden",
         "focus-visible:shadow-focus",
         "font-medium",
         "font-sans",
         "gap-1.5",
         "group/btn",
         "h-control",
         "inline-flex",
         "isolate",
         "items-center",
         "justify-center",
         "max-w-full",
         "min-w-0",
         "outline-none",
         "px-md",
         "relative",
         "rounded",
         "select-none",
         "shrink-0",
         "text-body",
         "text-on-primary",
         "transition-shadow",
         "w-full",
         "whitespace-nowrap"},
        {"[&:disabled:not([aria-busy])]:opacity-disabled",
         "[&[data-initial-focus]:focus]:outline-hidden",
         "[&[data-initial-focus]:focus]:shadow-focus",
         "aria-disabled:cursor-default",
         "aria-pressed:text-accent",
         "border-0",
         "cds-reset",
         "cursor-[var(--cds-cursor-interactive)]",
         "data-[disabled]:cursor-default",
         "disabled:pointer-events-none",
         "duration-fast",
         "focus-visible:outline-hidden",
         "focus-visible:shadow-focus",
         "font-normal",
         "font-sans",
         "gap-1.5",
         "group/btn",
         "h-control",
         "inline-flex",
         "isolate",
         "items-center",
         "justify-center",
         "max-w-full",
         "min-w-0",
         "outline-none",
         "px-md",
         "relative",
         "rounded",
         "select-none",
         "shrink-0",
         "text-body",
         "text-primary",
         "transition-shadow",
         "w-full",
         "whitespace-nowrap"},
        {"font-medium", "group", "text-balance", "text-body", "text-center", "text-primary"},
    }};
    return lists;
}

std::optional<int>
ClaudePermissionMatcher::signature(const std::optional<std::string>& role,
                                   const std::optional<std::string>& domIdentifier,
                                   const std::optional<std::vector<std::string>>& classList, int rank) {
    if (role != "AXButton" || (domIdentifier && !domIdentifier->empty()) || rank > maxRank || !classList)
        return std::nullopt;
    const std::set<std::string_view> classes(classList->begin(), classList->end());
    if (classes.empty())
        return std::nullopt;
    const auto& lists = classLists();
    for (std::size_t index = 0; index < lists.size(); ++index)
        if (std::ranges::all_of(lists[index], [&](std::string_view name) { return classes.contains(name); }))
            return static_cast<int>(index);
    return std::nullopt;
}

std::optional<std::int32_t> SettingsClaudeWindowOwnershipMemo::ownedPid() const {
    const std::optional<JSONValue> stored = settings_.storedValue(std::string(key));
    if (!stored || !stored->is_number())
        return std::nullopt;
    // Cut to 32 bits as a process identifier is; a fraction or a number past 64 bits reads as its integer.
    std::int64_t whole = 0;
    if (stored->is_number_integer())
        whole = stored->get<std::int64_t>();
    else {
        const double value = stored->get<double>();
        if (!std::isfinite(value) || std::abs(value) >= 9.2e18)
            return std::nullopt;
        whole = static_cast<std::int64_t>(value);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

void SettingsClaudeWindowOwnershipMemo::setOwnedPid(std::optional<std::int32_t> pid) {
    if (pid)
        settings_.setValue(std::string(key), JSONValue(*pid));
    else
        settings_.removeValue(std::string(key));
}

} // namespace vidav
