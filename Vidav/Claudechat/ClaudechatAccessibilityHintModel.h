// The hint the chat app's settings show while the application may not read the chat app's window: whether
// it is trusted to, checked again on request, and the request for that trust. This desktop has no such
// permission, so the system seams answer "not trusted" and have no settings page to open.
#pragma once

#include "ZovirOrez/Support/ObserverList.h"

#include <functional>
#include <string>

namespace vidav {

class SettingsBackend;

/// The calls to the desktop, replaceable in tests.
struct AccessibilityTrustSeams {
    /// Whether this process is trusted now.
    std::function<bool()> isTrusted;
    /// The same question, letting the desktop show its permission prompt.
    std::function<bool()> prompt;
    /// Opens an address.
    std::function<void(const std::string& url)> openURL;
    bool isSystem = false;

    /// This desktop's: never trusted, no prompt, and nothing here opens the other desktop's settings
    /// addresses.
    static AccessibilityTrustSeams system();
};

/// Main thread only.
class ClaudechatAccessibilityHintModel {
public:
    /// The flag that the first request was made, kept across launches.
    static constexpr const char* promptShownKey = "accessibility_prompt_shown";

    /// Starts from `seams.isTrusted()`; `defaults` keeps the flag and must outlive the model.
    ClaudechatAccessibilityHintModel(AccessibilityTrustSeams seams, SettingsBackend& defaults);

    /// The application's one model, over the system seams and the shared settings store.
    static ClaudechatAccessibilityHintModel& shared();

    bool trusted() const { return trusted_; }
    /// Observers hear a change only; writing the current value again tells nobody.
    void setTrusted(bool trusted);

    /// Reads the trust again and publishes it when it changed.
    void refresh();

    /// Asks for the trust. The first request ever lets the desktop show its prompt and nothing more; a later
    /// one still refused opens the settings page, where the desktop has one. Never clears `trusted`.
    void requestAccess();

    ObserverList::ID observe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }
    void removeObserver(ObserverList::ID id) { observers_.remove(id); }

private:
    AccessibilityTrustSeams seams_;
    SettingsBackend& defaults_;
    bool trusted_ = false;
    ObserverList observers_;
};

} // namespace vidav
