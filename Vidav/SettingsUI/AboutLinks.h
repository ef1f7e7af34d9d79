// The About page's outside addresses (build settings, empty by default) and the links built from them: the
// bug report prefilled with the version, and the feedback mail with its subject.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::AboutLinks {

struct Addresses {
    std::string website;
    std::string creator;
    std::string discussions;
    /// The tracker's page that opens a new issue; takes the query keys "template" and "version".
    std::string newIssue;
    /// "mailto:" and the support mailbox.
    std::string supportMailbox;

    bool operator==(const Addresses&) const = default;
};

/// The addresses this build was given.
const Addresses& shipped();

/// `address` when it is an http or https URL with a host and no space, control character or markup
/// character; else none.
std::optional<std::string> webAddress(std::string_view address);
/// The bare address of a "mailto:" string (the prefix is optional) when it is one plain mailbox
/// (local@domain, letters, digits and ".+-_" only); else none.
std::optional<std::string> mailbox(std::string_view address);
/// `text` percent-encoded as one query name or value: all but letters, digits, "-._~" and parentheses.
std::string queryComponent(std::string_view text);

/// The new-issue page with exactly "template=bug_report.yml" and "version=<version> (<build>)".
std::optional<std::string> bugReportURL(const Addresses& addresses, std::string_view version,
                                        std::string_view build);
/// "mailto:" the support mailbox with a subject and, when not empty, a body.
std::optional<std::string> mailURL(const Addresses& addresses, std::string_view subject,
                                   std::string_view body);
/// "mailto:" the support mailbox, when it is one.
std::optional<std::string> supportURL(const Addresses& addresses);

} // namespace vidav::AboutLinks
