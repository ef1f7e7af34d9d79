#include "Vidav/Jump/TerminalTabTitleRoster.h"

#include "ZovirOrez/Support/Text.h"

namespace vidav {

void TerminalTabTitleRoster::ingest(const std::vector<TerminalTabTitle>& titles) {
    std::map<std::string, std::string> byTTY;
    for (const TerminalTabTitle& row : titles)
        byTTY.insert_or_assign(row.tty, row.title);
    titlesByTTY = std::move(byTTY);
    loadedAt = now();
}

std::optional<std::string> TerminalTabTitleRoster::title(const std::string& tty) const {
    if (tty.empty())
        return std::nullopt;
    const auto found = titlesByTTY.find(tty);
    if (found == titlesByTTY.end() || trimmed(found->second).empty())
        return std::nullopt;
    return found->second;
}

} // namespace vidav
