// The card's values as the terminals' and multiplexers' own command languages must receive them. Every value
// here came from an agent's payload or environment: each is checked for its kind (a window id is digits, a
// tmux pane id is "%" and digits) and quoted in the receiving program's quoting, so that no value can widen
// or redirect what the command selects. A value of the wrong kind gives nothing, and its route does not run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::TerminalCommandValues {

/// The decimal digits of a non-negative id ("7"); absent for anything else, signs and blanks included.
std::optional<std::string> digitsId(std::string_view text);

/// The text as a kitty regular expression that matches it literally.
std::string kittyLiteral(std::string_view text);
/// The text as one quoted word of kitty's match language: inside double quotes, with every backslash,
/// double quote and parenthesis escaped by a backslash, which kitty's parser removes again.
std::string kittyQuoted(std::string_view text);
/// "id:<digits>" for a kitty window id; absent when the id is not plain digits ("1 or id:3").
std::optional<std::string> kittyWindowMatch(std::string_view windowId);
/// A match for the tab whose working folder is exactly `folder`.
std::string kittyFolderMatch(std::string_view folder);
/// A match for the tab whose title begins with the word `name` ("claude" matches "claude (work)", not
/// "claudette" nor "notes on claude").
std::string kittyTitleMatch(std::string_view name);
/// The address kitty listens on, when it is a Unix socket ("unix:/path" or "unix:@name"); absent for
/// network addresses and anything else, so no remote command leaves the machine.
std::optional<std::string> kittyAddress(std::string_view address);

/// A tmux pane id ("%3") as its target; absent for anything else, since a session or window name in its
/// place would select whatever it names.
std::optional<std::string> tmuxPaneTarget(std::string_view pane);

/// A zellij session name fit to pass after "--session": not empty, not an option, no slash and no control
/// character.
std::optional<std::string> zellijSessionName(std::string_view name);

} // namespace vidav::TerminalCommandValues
