#include "Vidav/SettingsUI/AboutLinks.h"

namespace vidav::AboutLinks {
namespace {

#ifndef VIDAV_WEBSITE_URL
#define VIDAV_WEBSITE_URL ""
#endif
#ifndef VIDAV_CREATOR_URL
#define VIDAV_CREATOR_URL ""
#endif
#ifndef VIDAV_DISCUSSIONS_URL
#define VIDAV_DISCUSSIONS_URL ""
#endif
#ifndef VIDAV_NEW_ISSUE_URL
#define VIDAV_NEW_ISSUE_URL ""
#endif
#ifndef VIDAV_SUPPORT_MAILBOX
#define VIDAV_SUPPORT_MAILBOX ""
#endif

bool isLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isMailboxCharacter(char c) {
    return isLetterOrDigit(c) || c == '.' || c == '+' || c == '-' || c == '_';
}

} // namespace

const Addresses& shipped() {
    static const Addresses addresses{VIDAV_WEBSITE_URL, VIDAV_CREATOR_URL, VIDAV_DISCUSSIONS_URL,
                                     VIDAV_NEW_ISSUE_URL, VIDAV_SUPPORT_MAILBOX};
    return addresses;
}

std::optional<std::string> webAddress(std::string_view address) {
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
            std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos)
            return std::nullopt;
    std::string_view rest;
    for (const std::string_view scheme : {"https://", "http://"})
        if (address.starts_with(scheme))
            rest = address.substr(scheme.size());
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.find('@') != std::string_view::npos || !isLetterOrDigit(host.front()))
        return std::nullopt;
    return std::string(address);
}

std::optional<std::string> mailbox(std::string_view address) {
    if (address.starts_with("mailto:"))
        address.remove_prefix(7);
    const std::size_t at = address.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 >= address.size() ||
        address.find('@', at + 1) != std::string_view::npos)
        return std::nullopt;
    for (const char c : address)
        if (c != '@' && !isMailboxCharacter(c))
            return std::nullopt;
    const std::string_view domain = address.substr(at + 1);
    if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.')
        return std::nullopt;
    return std::string(address);
}

std::string queryComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (isLetterOrDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '(' || c == ')') {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> bugReportURL(const Addresses& addresses, std::string_view version,
                                        std::string_view build) {
    auto page = webAddress(addresses.newIssue);
    if (!page)
        return std::nullopt;
    // The query is ours alone: whatever query or fragment the address held gives way.
    if (const std::size_t cut = page->find_first_of("?#"); cut != std::string::npos)
        page->erase(cut);
    std::string value(version);
    value += " (";
    value += build;
    value += ')';
    *page += "?template=bug_report.yml&version=";
    *page += queryComponent(value);
    return page;
}

std::optional<std::string> mailURL(const Addresses& addresses, std::string_view subject,
                                   std::string_view body) {
    const auto box = mailbox(addresses.supportMailbox);
    if (!box)
        return std::nullopt;
    std::string url = "mailto:" + *box;
    url += "?subject=";
    url += queryComponent(subject);
    if (!body.empty()) {
        url += "&body=";
        url += queryComponent(body);
    }
    return url;
}

std::optional<std::string> supportURL(const Addresses& addresses) {
    const auto box = mailbox(addresses.supportMailbox);
    if (!box)
        return std::nullopt;
    return "mailto:" + *box;
}

} // namespace vidav::AboutLinks
