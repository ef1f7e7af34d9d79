// Taking our entries out of one agent's file and saying why, when they stay: the result every remover gives,
// so that a refused or failed removal stays pending and keeps the files its entries still run.
#pragma once

#include "Vidav/Installer/ExternalHooks.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::ConfigInstaller {

/// The sentence for a file that could not be read, so our entries stay in it.
std::string removalReadFailure(const std::string& path);
/// The sentence for a file that could not be written, so our entries stay in it.
std::string removalWriteFailure(const std::string& path);
/// The sentence for a file whose edit was refused (it would change more than our entries).
std::string removalRefused(const std::string& path);

/// One text remover: the text without our entries; the text unchanged when it holds none or cannot be
/// rewritten without touching the user's lines; or, from a remover that knows why it leaves a text alone,
/// the sentence to show for it.
using TextRemover = std::function<std::expected<std::string, std::string>(std::string_view)>;
/// Whether a text still holds an entry of ours, by the same rule the remover uses, or by the command it names
/// when the text cannot be read as a document.
using HoldsOurs = std::function<bool(std::string_view)>;

/// Whether `text` names our bridge with "--source `source`" anywhere: the fallback test for a text that
/// cannot be read as a document.
bool mentionsOurBridge(std::string_view text, std::string_view source);

/// The display name of the built-in agent `source`, or `source` itself.
std::string agentDisplayName(std::string_view source);

/// Runs `remover` over the file at `path` through AgentFile::update. Absent when the file holds nothing of
/// ours afterwards (a missing file included); otherwise the failure for `cliName`: unreadable, not UTF-8,
/// refused by the remover for its reason, refused with our entries still in it, or a write that failed or
/// lost to another writer twice.
[[nodiscard]] std::optional<UninstallFailure> removeFromAgentFile(const std::string& cliName,
                                                                  const std::string& path,
                                                                  const TextRemover& remover,
                                                                  const HoldsOurs& holdsOurs);

/// Removes a file or folder of ours; absent when it is gone afterwards.
[[nodiscard]] std::optional<UninstallFailure> removeOurPath(const std::string& cliName,
                                                            const std::string& path);

} // namespace vidav::ConfigInstaller
