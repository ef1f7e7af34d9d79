// The one door to the desktop's accessibility service for reading the chat app's windows: the interface of
// every call, its fixed allow-lists of attribute names, the fixed knowledge of the chat page (the stop
// control's names, the permission card's button classes), and the memo of whose web accessibility tree this
// application switched on. The application reads only the read-listed attributes and writes only one,
// "AXManualAccessibility", which makes the chat app build the tree of its web content.
//
// This desktop's implementation answers "not available": the chat app has no build here, nothing is trusted
// and nothing is readable, so window observation stays idle. Switching another program's session-wide
// accessibility on our own would break the rule that we switch off only what we switched on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class SettingsBackend;

/// One accessibility element. Two handles denote the same on-screen element when their references are equal.
struct ClaudeAXElement {
    std::uint64_t ref = 0;

    friend bool operator==(const ClaudeAXElement&, const ClaudeAXElement&) = default;
};

/// One raw attribute value as the service gives it.
struct ClaudeAXValue {
    enum class Kind { null, boolean, number, text, url, element, list, error };

    Kind kind = Kind::null;
    bool flag = false;
    double number = 0;
    /// The text, or the address of a `url`.
    std::string text;
    ClaudeAXElement element;
    std::vector<ClaudeAXValue> list;
    /// The service's error code of an `error` value (a batch read reports failures in place).
    int errorCode = 0;

    static ClaudeAXValue null() { return {}; }
    static ClaudeAXValue boolean(bool value) { return {.kind = Kind::boolean, .flag = value}; }
    static ClaudeAXValue ofText(std::string value) { return {.kind = Kind::text, .text = std::move(value)}; }
    static ClaudeAXValue ofURL(std::string value) { return {.kind = Kind::url, .text = std::move(value)}; }
    static ClaudeAXValue ofElement(ClaudeAXElement value) {
        return {.kind = Kind::element, .element = value};
    }
    static ClaudeAXValue ofList(std::vector<ClaudeAXValue> values) {
        return {.kind = Kind::list, .list = std::move(values)};
    }
    static ClaudeAXValue ofError(int code) { return {.kind = Kind::error, .errorCode = code}; }

    friend bool operator==(const ClaudeAXValue&, const ClaudeAXValue&) = default;
};

/// The names the application may use, and nothing else.
namespace ClaudeWindowAllowLists {
inline constexpr std::array<std::string_view, 12> read{
    "AXFocusedWindow", "AXWindows",       "AXMinimized",    "AXMain",
    "AXFocused",       "AXRole",          "AXSubrole",      "AXChildren",
    "AXURL",           "AXDOMIdentifier", "AXDOMClassList", "AXManualAccessibility"};
inline constexpr std::array<std::string_view, 1> write{"AXManualAccessibility"};
inline constexpr std::array<std::string_view, 2> parameterized{"AXUIElementsForSearchPredicate",
                                                               "AXUIElementCountForSearchPredicate"};

[[nodiscard]] bool mayRead(std::string_view name);
[[nodiscard]] bool mayWrite(std::string_view name);
[[nodiscard]] bool mayQuery(std::string_view name);
} // namespace ClaudeWindowAllowLists

/// The chat app's accessible names of its stop control, in English and in Spanish.
struct ClaudeStopMatcher {
    static constexpr std::array<std::string_view, 2> labels{"Stop response", "Detener respuesta"};
};

/// The class lists of the permission card's buttons: a button matches a list when its own class list holds
/// every class of it.
struct ClaudePermissionMatcher {
    /// Signatures are taken from the buttons nearest the document's end only.
    static constexpr int maxRank = 16;

    static const std::array<std::vector<std::string_view>, 3>& classLists();

    /// The index of the first class list a button matches, or none: only a button with no DOM identifier, at
    /// rank 16 or nearer, with a class list, can carry a signature.
    [[nodiscard]] static std::optional<int>
    signature(const std::optional<std::string>& role, const std::optional<std::string>& domIdentifier,
              const std::optional<std::vector<std::string>>& classList, int rank);
};

/// Remembers across runs which chat app process had its tree switched on by this application and is still
/// owed switching it off.
class ClaudeWindowOwnershipMemo {
public:
    virtual ~ClaudeWindowOwnershipMemo() = default;
    [[nodiscard]] virtual std::optional<std::int32_t> ownedPid() const = 0;
    virtual void setOwnedPid(std::optional<std::int32_t> pid) = 0;
};

/// In the settings under "claudeWindowTreeOwnerPid"; no key means absent.
class SettingsClaudeWindowOwnershipMemo final : public ClaudeWindowOwnershipMemo {
public:
    static constexpr std::string_view key = "claudeWindowTreeOwnerPid";

    /// `settings` must outlive the memo.
    explicit SettingsClaudeWindowOwnershipMemo(SettingsBackend& settings) : settings_(settings) {}

    [[nodiscard]] std::optional<std::int32_t> ownedPid() const override;
    void setOwnedPid(std::optional<std::int32_t> pid) override;

private:
    SettingsBackend& settings_;
};

class InMemoryClaudeWindowOwnershipMemo final : public ClaudeWindowOwnershipMemo {
public:
    explicit InMemoryClaudeWindowOwnershipMemo(std::optional<std::int32_t> ownedPid = std::nullopt)
        : ownedPid_(ownedPid) {}

    [[nodiscard]] std::optional<std::int32_t> ownedPid() const override { return ownedPid_; }
    void setOwnedPid(std::optional<std::int32_t> pid) override { ownedPid_ = pid; }

private:
    std::optional<std::int32_t> ownedPid_;
};

/// Every call to the accessibility service. Each call tests its attribute name against its allow-list and
/// yields nothing when it fails; reads carry a messaging time-out of `defaultTimeout` unless given one.
/// Called on the window queue, but for the process, trust and assistive-technology look-ups, which the
/// observer makes on the main thread.
class ClaudeWindowAccessibility {
public:
    static constexpr float defaultTimeout = 0.25F;

    virtual ~ClaudeWindowAccessibility() = default;

    /// The first running, not terminated chat app's process identifier.
    [[nodiscard]] virtual std::optional<std::int32_t> claudeProcessIdentifier() = 0;
    /// This application is trusted to read other programs' windows.
    [[nodiscard]] virtual bool isTrusted() = 0;
    /// A screen reader or switch access runs (they keep the chat app's tree on for themselves).
    [[nodiscard]] virtual bool assistiveTechnologyRunning() = 0;
    /// The application element of a process.
    [[nodiscard]] virtual ClaudeAXElement applicationElement(std::int32_t pid) = 0;

    [[nodiscard]] virtual std::optional<ClaudeAXValue> copyValue(std::string_view name,
                                                                 const ClaudeAXElement& from) = 0;
    /// With the given time-out; afterwards the element's time-out is the default again.
    [[nodiscard]] virtual std::optional<ClaudeAXValue>
    copyValue(std::string_view name, const ClaudeAXElement& from, float timeout) = 0;
    /// Several read-listed attributes at once; failures of single attributes come back as `error` values
    /// in place. Exactly one value per name, else nothing.
    [[nodiscard]] virtual std::optional<std::vector<ClaudeAXValue>>
    copyValues(std::span<const std::string_view> names, const ClaudeAXElement& from) = 0;
    /// Up to `limit` visible buttons of `area` before `from`, nearest first; an empty list is a result.
    [[nodiscard]] virtual std::optional<std::vector<ClaudeAXElement>>
    searchButtonsBackward(const ClaudeAXElement& area, const ClaudeAXElement& from, int limit) = 0;
    /// How many visible buttons of `area` are named `label`, one of the stop labels.
    [[nodiscard]] virtual std::optional<int> countButtons(const ClaudeAXElement& area,
                                                          std::string_view label) = 0;
    /// Writes one write-listed attribute; succeeds when the service reports no error.
    [[nodiscard]] virtual bool setValue(bool value, std::string_view name, const ClaudeAXElement& on,
                                        float timeout) = 0;
};

/// This desktop's: no chat app process, never trusted, nothing readable or writable.
class SystemClaudeWindowAccessibility final : public ClaudeWindowAccessibility {
public:
    std::optional<std::int32_t> claudeProcessIdentifier() override { return std::nullopt; }
    bool isTrusted() override { return false; }
    bool assistiveTechnologyRunning() override { return false; }
    ClaudeAXElement applicationElement(std::int32_t) override { return {}; }
    std::optional<ClaudeAXValue> copyValue(std::string_view, const ClaudeAXElement&) override {
        return std::nullopt;
    }
    std::optional<ClaudeAXValue> copyValue(std::string_view, const ClaudeAXElement&, float) override {
        return std::nullopt;
    }
    std::optional<std::vector<ClaudeAXValue>> copyValues(std::span<const std::string_view>,
                                                         const ClaudeAXElement&) override {
        return std::nullopt;
    }
    std::optional<std::vector<ClaudeAXElement>> searchButtonsBackward(const ClaudeAXElement&,
                                                                      const ClaudeAXElement&, int) override {
        return std::nullopt;
    }
    std::optional<int> countButtons(const ClaudeAXElement&, std::string_view) override {
        return std::nullopt;
    }
    bool setValue(bool, std::string_view, const ClaudeAXElement&, float) override { return false; }
};

} // namespace vidav
