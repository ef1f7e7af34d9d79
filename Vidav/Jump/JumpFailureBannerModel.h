// What the banner on a card or a plate shows for the last failed jump: the mark, the failure's sentence, the
// dismiss button and, where a settings page can fix the failure and this desktop can open it, a button to
// that page. It reads nothing of the state itself: the host gives the failure, its type size and the
// dismiss action.
#pragma once

#include "ZovirOrez/Jump/JumpFailure.h"

#include <functional>
#include <optional>
#include <string>

namespace vidav {

class L10n;
class PanelStrings;

class JumpFailureBannerModel {
public:
    /// Whether the desktop can open a settings address; none of this desktop's can.
    using LinkOpener = std::function<bool(const std::string& link)>;

    struct Inputs {
        JumpFailure failure;
        /// The host's type size; the plate passes 11.
        double fontSize = 11;
        std::function<void()> onDismiss;
        const PanelStrings& strings;
        const L10n& l10n;
        /// Asked whether a link can be opened, and to open it.
        LinkOpener canOpen = [](const std::string&) { return false; };
        LinkOpener open = [](const std::string&) { return false; };
    };

    explicit JumpFailureBannerModel(Inputs inputs);

    static constexpr const char* mark = "!";
    /// The mark's size: the host's.
    double markFontSize() const { return fontSize_; }
    /// The message's, the dismiss button's and the settings label's size: one below the host's, 10 at least.
    double textFontSize() const;
    const std::string& message() const { return message_; }
    /// The dismiss button's label, help and tooltip.
    const std::string& dismissLabel() const { return dismissLabel_; }
    /// The settings button's label; absent when the failure has no settings page or it cannot be opened.
    const std::optional<std::string>& settingsLabel() const { return settingsLabel_; }

    void dismiss() const;
    /// Opens the failure's settings page; the banner stays up.
    void openSettings() const;

private:
    double fontSize_;
    std::string message_;
    std::string dismissLabel_;
    std::optional<std::string> settingsLink_;
    std::optional<std::string> settingsLabel_;
    std::function<void()> onDismiss_;
    LinkOpener open_;
};

} // namespace vidav
