// Trae's command-line agent reads its hooks from the list under "hooks" in ~/.trae/traecli.yaml. The program
// keeps one item of its own there. A text editor puts it in while keeping the user's comments and layout;
// where its result does not load as one managed item beside the user's part unchanged, the install is
// refused and the file left as it was.
#pragma once

#include "Vidav/Installer/ExternalHooks.h"
#include "Vidav/Installer/YAMLNode.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::ConfigInstaller {

/// The comparison form of a hook command: blanks collapsed, a quoted program unquoted, "~/" expanded and
/// doubled slashes under the home folder made single.
std::string normalizeTraecliCommandForCompare(std::string_view command);
/// The five spellings of the program's command for `source`.
std::vector<std::string> expectedTraecliCommandCandidates(std::string_view source);
/// Whether `command` is the program's for `source`; an extra argument makes it foreign.
bool isOurTraecliInjectedCommand(std::string_view command, std::string_view source);
/// The command of the entry the YAML editors (Trae CLI's, Hermes's) manage, and which commands are that
/// entry's. Made from a source, it is this machine's bridge command for that source, in every spelling
/// isOurTraecliInjectedCommand accepts; a remote host's entry names its own command and rule.
struct ManagedHookCommand {
    ManagedHookCommand(std::string_view source);
    ManagedHookCommand(const char* source);
    ManagedHookCommand(const std::string& source);
    ManagedHookCommand(std::string command, std::function<bool(std::string_view)> isOurs);

    std::string command;
    std::function<bool(std::string_view)> isOurs;
};
/// A plain, single-quoted or double-quoted scalar as text.
std::string parseYAMLScalar(std::string_view raw);
/// The command of one text item: its first "command:" line.
std::optional<std::string> extractTraecliCommand(const std::vector<std::string>& lines);
/// Aligns the items under "hooks:" on the smallest indent any of them has; line feeds only.
std::string normalizeTraecliHooksListIndentation(std::string_view text);

/// The managed item as text, for the list under "hooks:".
std::string renderManagedTraecliHooksText(const ManagedHookCommand& source);

/// The text editor's removal: every item of ours with the comment lines right above it.
std::string removeManagedTraecliHooksLegacy(std::string_view text, const ManagedHookCommand& source);
/// The text editor's merge; absent unless the result loads with exactly one managed item.
std::optional<std::string> trySurgicalMergeTraecliHooks(std::string_view text,
                                                        const ManagedHookCommand& source);
/// The text with exactly one managed item first in the list; absent when none can be placed: the text does
/// not load, has no mapping at its top, uses anchors, aliases or non-scalar keys, or holds a "hooks" value
/// that is neither a list nor empty.
std::optional<std::string> mergeTraecliHooks(std::string_view text, const ManagedHookCommand& source);
/// The text without the program's items; unchanged when it holds none or libyaml rejects it.
std::string removeManagedTraecliHooks(std::string_view text, const ManagedHookCommand& source);

/// Runs `edit` over the UTF-8 text of the file at `path` (a missing file is empty text) and writes what it
/// gives; absent from `edit`, or text that is not UTF-8, writes nothing. Whether the file holds the edit.
[[nodiscard]] bool editYAMLFile(const std::string& path,
                                const std::function<std::optional<std::string>(const std::string&)>& edit);

/// Writes the managed item into traecliConfigPath(); success without writing when Trae's folder is missing.
[[nodiscard]] bool installTraecliHooks();
/// Takes the program's items out of traecliConfigPath(). Absent when none is left; otherwise why they stay.
[[nodiscard]] std::optional<UninstallFailure> uninstallTraecliHooks();

} // namespace vidav::ConfigInstaller
