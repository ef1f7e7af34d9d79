// One entry of a context menu as the builders make it, free of any toolkit: the menu host shows the tree and
// runs an entry's `run` when the user chooses it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vidav {

/// A command runs its `run`; a submenu opens its `children`.
enum class MenuEntryKind { command, separator, submenu };

struct MenuEntry {
    using Kind = MenuEntryKind;
    Kind kind = Kind::command;
    /// The shown text; empty for a separator.
    std::string title;
    /// A check mark before the title.
    bool checked = false;
    /// What choosing a command does; empty when its owner supplied nothing, so choosing only closes the menu.
    std::function<void()> run;
    /// The entries of a submenu.
    std::vector<MenuEntry> children;
    /// The mascot whose small picture shows beside the title: a species id, "rodar" or "rodar-starlight";
    /// empty for none.
    std::string thumbnail;

    static MenuEntry command(std::string title, std::function<void()> run, bool checked = false) {
        return {Kind::command, std::move(title), checked, std::move(run), {}, {}};
    }
    /// A command beside the picture of the mascot `thumbnail` names.
    static MenuEntry mascot(std::string title, std::string thumbnail, std::function<void()> run,
                            bool checked) {
        return {Kind::command, std::move(title), checked, std::move(run), {}, std::move(thumbnail)};
    }
    static MenuEntry separator() { return {Kind::separator, {}, false, {}, {}}; }
    static MenuEntry submenu(std::string title, std::vector<MenuEntry> children) {
        return {Kind::submenu, std::move(title), false, {}, std::move(children), {}};
    }
};

/// A menu, top to bottom.
using MenuEntries = std::vector<MenuEntry>;

} // namespace vidav
