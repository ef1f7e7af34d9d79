// The settings sidebar's search: which pages hold a text the user typed, by their titles, their rows' titles
// and, for the Agents page, the agents' names.
#pragma once

#include "Vidav/SettingsUI/SettingsPage.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

class SettingsWindowController;

namespace SettingsSearch {

using PageKeys = std::vector<std::pair<SettingsPage, std::vector<std::string>>>;

/// Every page's searchable rows, by localisation key, in the pages' order of rows.
const PageKeys& rowKeys();
/// Rows a page shows only under a condition: searchable only while `isRendered` says true.
const PageKeys& conditionalRowKeys();

/// Whether a conditional row is shown now; absent for any other key. The About page has no links configured
/// and no what's-new entry yet, so its rows answer false.
[[nodiscard]] std::optional<bool> isRendered(std::string_view key,
                                             const SettingsWindowController& controller);
/// Whether the application state the controller holds publishes a Codex usage meter; false without a state.
bool appPublishedCodexMeter(const SettingsWindowController& controller);
/// The page's row keys, then those of its conditional keys that are shown now, in table order.
std::vector<std::string> searchableRowKeys(SettingsPage page, const SettingsWindowController& controller);

using Lookup = std::function<std::string(std::string_view key)>;
using Rows = std::function<std::vector<std::string>(SettingsPage)>;
using AgentNames = std::function<std::vector<std::string>()>;

/// The built-in agents' names, then the user-defined ones' of the process's settings store, as the installer
/// lists them now: the shipped source of the search's agent names, for a view that is given no store.
std::vector<std::string> installedAgentNames();

/// The pages whose texts contain `query` (trimmed of blanks and line breaks), compared without regard to
/// letter case and diacritics; every page for a blank query. The texts: the looked-up title, the looked-up
/// rows of `rows`, and for the Agents page the names `agentNames` gives, taken as they are.
std::set<SettingsPage> pages(std::string_view query, const Lookup& lookup, const Rows& rows,
                             const AgentNames& agentNames = installedAgentNames);

/// The sidebar's groups reduced to the pages in `matching`, in group order; groups left empty are dropped.
std::vector<SidebarGroup> visibleGroups(const std::set<SettingsPage>& matching);

/// `text` decomposed, its combining marks dropped and its case folded, without a locale: the form compared.
std::string folded(std::string_view text);

} // namespace SettingsSearch
} // namespace vidav
