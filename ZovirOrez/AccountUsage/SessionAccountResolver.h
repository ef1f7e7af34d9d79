// Reading a configuration store's identity file, and how one read changes a session's first and latest
// account observations.
#pragma once

#include "ZovirOrez/AccountUsage/AccountIdentity.h"
#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/AccountUsage/SessionAccountObservation.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vidav {

/// There is no identity file, no path for one, or it cannot be read.
struct IdentityFileAbsent {
    bool operator==(const IdentityFileAbsent&) const = default;
};

/// One read of a store's identity file: a signed-in account, nobody signed in, a file that cannot be
/// understood, or no file.
using SessionAccountRead = std::variant<AccountIdentity, AccountUsageParser::LoggedOut,
                                        AccountUsageParser::Corrupt, IdentityFileAbsent>;

namespace SessionAccountResolver {

using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;

/// The identity file of `store`: a blank store is the default configuration, whose file is
/// "<home in NFC>/.claude.json"; any other store is normalised as a configuration folder (a leading "~" or
/// "~/" taken from `homeDir`, trailing "/" dropped, NFC) and its file is "<folder>/.claude.json", even for
/// "~/.claude". Absent for a store that is not an absolute folder other than "/".
[[nodiscard]] std::optional<std::string> identityFilePath(std::string_view store, std::string_view homeDir);

/// The identity file of `store` read with `readFile`, called at most once, with its path.
[[nodiscard]] SessionAccountRead read(std::string_view store, std::string_view homeDir,
                                      const ReadFile& readFile);

/// Bytes already read: none is absent, else what the identity parser makes of them.
[[nodiscard]] SessionAccountRead parse(const std::optional<std::string>& data);

/// Applies a read of `store` made `at` to a session's observations. Corrupt and absent reads change nothing,
/// so a passing fault of the file never erases an account already shown. Logged out sets `signedOut` and
/// keeps both observations. An identity clears `signedOut`; the first observation is set when there is none
/// or it was of another store (an e-mail it lacks is filled in for the same account), the latest follows
/// every change of store or account and otherwise only takes the identity's e-mail, keeping its date.
void apply(const SessionAccountRead& read, const std::string& store, TimePoint at,
           std::optional<SessionAccountObservation>& first, std::optional<SessionAccountObservation>& latest,
           bool& signedOut);

} // namespace SessionAccountResolver

} // namespace vidav
