// The settings window's Remote page without its drawing: the add form that builds a new host, and one listed
// host's row, which shows what the hosts publish for it and calls them.
#pragma once

#include "Vidav/Remote/RemoteHost.h"
#include "Vidav/Remote/RemoteHostControl.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

class L10n;

namespace RemotePageText {

/// White space and newlines gone from both ends; inner spacing stays.
std::string trimmed(std::string_view text);
/// The port as typed: an optional sign and at least one ASCII digit, nothing else, within 64 bits, after
/// trimming; none otherwise. No range check: 0, negatives and numbers past 65535 stay as typed.
std::optional<std::int64_t> parsePort(std::string_view text);

} // namespace RemotePageText

/// The values typed into the add form, held only while the page is shown.
struct RemoteHostForm {
    std::string name;
    std::string host;
    std::string user;
    std::string port;
    std::string identityFile;
    std::string authSocket;
    std::string cwdFilter;
    bool autoConnect = false;

    /// Add is offered: a visible name and host, and neither host nor user would reach ssh as an option.
    bool canAdd() const;
    /// The host the form describes under `id`, every text trimmed (a leading "~" stays as typed); none while
    /// Add is not offered.
    std::optional<RemoteHost> build(std::string id) const;
};

class RemoteHostsPage {
public:
    /// `makeID` gives each new host its id (a new upper-case UUID in the application).
    RemoteHostsPage(RemoteHostControl& hosts, std::function<std::string()> makeID);

    /// Hands the form's host to the list (appended, never connected) and empties the form; nothing while Add
    /// is not offered or the list refuses the host.
    bool add(RemoteHostForm& form);

private:
    RemoteHostControl& hosts_;
    std::function<std::string()> makeID_;
};

/// One listed host: what its row shows and the calls its buttons make.
class RemoteHostRow {
public:
    RemoteHostRow(RemoteHostControl& hosts, RemoteHost host);

    const RemoteHost& host() const { return host_; }
    /// The ssh target, then ":" and the port when the host has one.
    std::string target() const;
    /// "Connected", "Connecting…", "Disconnected", or a failure's own text: the failures the application
    /// words itself in the user's language.
    std::string statusLine(const L10n& l10n) const;
    /// While connecting or connected the first button disconnects; otherwise it connects.
    bool offersDisconnect() const;
    bool installing() const;
    /// The hosts' last message about this host; empty shows no line. The manager keeps a failure's text as
    /// the host's message, which the status line already says whole: that message shows no line.
    std::string message() const;

    void connect();
    void disconnect();
    /// Offered in every state: a fresh connection.
    void reconnect();
    /// At once, without asking.
    void remove();
    /// Commits the folder filter typed, trimmed; nothing when it equals the stored one.
    void saveCwdFilter(std::string_view draft);

private:
    RemoteHostControl& hosts_;
    RemoteHost host_;
};

} // namespace vidav
