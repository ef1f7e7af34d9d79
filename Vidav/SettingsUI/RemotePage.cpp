#include "Vidav/SettingsUI/RemotePage.h"

#include "Vidav/L10n/L10n.h"

#include <charconv>

namespace vidav {

std::string RemotePageText::trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::int64_t> RemotePageText::parsePort(std::string_view text) {
    const std::string port = trimmed(text);
    std::string_view digits = port;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Parsed with its sign so that the most negative 64-bit number fits.
    // Appended rather than joined with `+`, which GCC 12 at -O3 misreads as an overlapping copy.
    std::string signedDigits = negative ? "-" : "";
    signedDigits.append(digits);
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

bool RemoteHostForm::canAdd() const {
    if (RemotePageText::trimmed(name).empty() || RemotePageText::trimmed(host).empty())
        return false;
    RemoteHost probe;
    probe.host = host;
    probe.user = user;
    return !probe.looksLikeOption();
}

std::optional<RemoteHost> RemoteHostForm::build(std::string id) const {
    if (!canAdd())
        return std::nullopt;
    using RemotePageText::trimmed;
    return RemoteHost{.id = std::move(id),
                      .name = trimmed(name),
                      .host = trimmed(host),
                      .user = trimmed(user),
                      .port = RemotePageText::parsePort(port),
                      .identityFile = trimmed(identityFile),
                      .autoConnect = autoConnect,
                      .authSocket = trimmed(authSocket),
                      .cwdFilter = trimmed(cwdFilter)};
}

RemoteHostsPage::RemoteHostsPage(RemoteHostControl& hosts, std::function<std::string()> makeID)
    : hosts_(hosts), makeID_(std::move(makeID)) {}

bool RemoteHostsPage::add(RemoteHostForm& form) {
    const auto made = form.build(makeID_());
    if (!made || !hosts_.addHost(*made))
        return false;
    form = RemoteHostForm{};
    return true;
}

RemoteHostRow::RemoteHostRow(RemoteHostControl& hosts, RemoteHost host)
    : hosts_(hosts), host_(std::move(host)) {}

std::string RemoteHostRow::target() const {
    std::string text = host_.sshTarget();
    if (host_.port) {
        text += ':';
        text += std::to_string(*host_.port);
    }
    return text;
}

std::string RemoteHostRow::statusLine(const L10n& l10n) const {
    const ForwardStatus status = hosts_.connectionStatus(host_.id);
    switch (status.kind) {
    case ForwardStatus::Kind::connected:
        return l10n["remote_connected"];
    case ForwardStatus::Kind::connecting:
        return l10n["remote_connecting"];
    case ForwardStatus::Kind::failed:
        return status.textKey.empty() ? status.message : l10n.format(status.textKey, {status.textArgument});
    case ForwardStatus::Kind::disconnected:
        break;
    }
    return l10n["remote_disconnected"];
}

bool RemoteHostRow::offersDisconnect() const {
    const auto kind = hosts_.connectionStatus(host_.id).kind;
    return kind == ForwardStatus::Kind::connecting || kind == ForwardStatus::Kind::connected;
}

bool RemoteHostRow::installing() const {
    return hosts_.installRunning(host_.id);
}

std::string RemoteHostRow::message() const {
    std::string message = hosts_.lastMessage(host_.id).value_or(std::string());
    // The manager keeps a failure's English text as the host's message: the status line says it, in the
    // user's language, and once is enough.
    const ForwardStatus status = hosts_.connectionStatus(host_.id);
    if (status.kind == ForwardStatus::Kind::failed && message == status.message)
        return {};
    return message;
}

void RemoteHostRow::connect() {
    hosts_.connect(host_.id);
}

void RemoteHostRow::disconnect() {
    hosts_.disconnect(host_.id);
}

void RemoteHostRow::reconnect() {
    hosts_.disconnect(host_.id);
    hosts_.connect(host_.id);
}

void RemoteHostRow::remove() {
    hosts_.removeHost(host_.id);
}

void RemoteHostRow::saveCwdFilter(std::string_view draft) {
    std::string filter = RemotePageText::trimmed(draft);
    if (filter == host_.cwdFilter)
        return;
    RemoteHost changed = host_;
    changed.cwdFilter = std::move(filter);
    (void)hosts_.updateHost(changed);
}

} // namespace vidav
