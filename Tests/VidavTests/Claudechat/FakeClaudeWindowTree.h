// A chat app's accessibility tree made by hand: windows, web areas with their addresses, the document's
// tail, buttons with role, DOM id and class list, unreadable elements, the tree switch, an uptime the reads
// advance, and a log of every call that reached it. Safe to call from the window queue and the test.
#pragma once

#include "Vidav/Claudechat/ClaudeWindowAccessibility.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::testing {

/// One button near the end of the chat page.
struct FakeChatButton {
    std::optional<std::string> role = "AXButton";
    std::optional<std::string> domId;
    std::optional<std::vector<std::string>> classes = std::vector<std::string>{"px-md"};
    bool unreadable = false;

    static FakeChatButton stop() { return {.classes = std::vector<std::string>{"sr-only"}}; }
    /// A button carrying the permission card's signature `index`.
    static FakeChatButton permission(int index) {
        std::vector<std::string> classes;
        for (const std::string_view name :
             ClaudePermissionMatcher::classLists()[static_cast<std::size_t>(index)])
            classes.emplace_back(name);
        return {.classes = classes};
    }
    static FakeChatButton unread() { return {.unreadable = true}; }
};

/// What one chat window shows.
struct FakeChatPage {
    std::string url = "https://claude.ai/chat/3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    /// The buttons the backward search from the tail finds, nearest first.
    std::vector<FakeChatButton> buttons;
    /// The tail itself is the stop control.
    bool stopAsTail = false;
    /// The chat area has no children.
    bool empty = false;
    bool searchFails = false;
    /// What counting the buttons named with each stop label gives; absent: the count fails.
    std::map<std::string, std::optional<int>> nameCounts{{"Stop response", 0}, {"Detener respuesta", 0}};
};

class FakeClaudeWindowTree final : public ClaudeWindowAccessibility {
public:
    static constexpr std::int32_t chatPid = 4242;

    std::optional<std::int32_t> pid = chatPid;
    bool trusted = true;
    bool voiceOver = false;
    /// The tree switch; absent: the switch reads as something other than a Boolean.
    std::optional<bool> manualAccessibility = false;
    /// How many of the next writes of the switch fail.
    int failingWrites = 0;
    /// Seen at each write: what the memo held when the switch was written.
    std::shared_ptr<ClaudeWindowOwnershipMemo> memo;
    std::vector<std::optional<std::int32_t>> memoAtWrites;
    std::vector<bool> writes;

    FakeClaudeWindowTree() { app_ = node({}); }

    /// Replaces the app's windows by these pages, in order; gives the window elements.
    std::vector<ClaudeAXElement> show(const std::vector<FakeChatPage>& pages) {
        const std::lock_guard lock(mutex_);
        std::vector<ClaudeAXValue> windows;
        std::vector<ClaudeAXElement> made;
        for (const FakeChatPage& page : pages) {
            const ClaudeAXElement window = buildWindow(page);
            windows.push_back(ClaudeAXValue::ofElement(window));
            made.push_back(window);
        }
        nodes_[app_.ref].attributes["AXWindows"] = ClaudeAXValue::ofList(windows);
        return made;
    }
    /// Keeps the window element but changes what it shows (the same on-screen window).
    void reshow(const ClaudeAXElement& window, const FakeChatPage& page) {
        const std::lock_guard lock(mutex_);
        // The window and its web area stay the same elements; what the area holds is new.
        const ClaudeAXElement fresh = buildWindow(page);
        for (auto& [ref, owner] : windowOf_)
            if (owner == fresh.ref)
                owner = window.ref;
        nodes_[areaOf_[window.ref]] = nodes_[areaOf_[fresh.ref]];
    }
    /// Reading anything of `window`'s web area advances the uptime by `seconds`.
    void makeSlow(const ClaudeAXElement& window, double seconds) {
        const std::lock_guard lock(mutex_);
        slowAreas_[areaOf_[window.ref]] = seconds;
    }

    double uptime() const {
        const std::lock_guard lock(mutex_);
        return uptime_;
    }
    /// Reads of values wait from now until `releaseReads`: a tick stays in flight on its queue.
    void holdReads() {
        const std::lock_guard lock(holdMutex_);
        held_ = true;
    }
    void releaseReads() {
        {
            const std::lock_guard lock(holdMutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    std::vector<std::string> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    /// Calls that touched an element of `window`.
    std::size_t callsOn(const ClaudeAXElement& window) const {
        const std::lock_guard lock(mutex_);
        std::size_t count = 0;
        for (const auto& [ref, owner] : windowOf_)
            if (owner == window.ref)
                count += touched_.contains(ref) ? touched_.at(ref) : 0;
        return count;
    }

    std::optional<std::int32_t> claudeProcessIdentifier() override { return pid; }
    bool isTrusted() override { return trusted; }
    bool assistiveTechnologyRunning() override { return voiceOver; }
    ClaudeAXElement applicationElement(std::int32_t processId) override {
        std::string line("applicationElement ");
        line.append(std::to_string(processId));
        record(line, app_);
        return app_;
    }

    std::optional<ClaudeAXValue> copyValue(std::string_view name, const ClaudeAXElement& from) override {
        return copy(name, from);
    }
    std::optional<ClaudeAXValue> copyValue(std::string_view name, const ClaudeAXElement& from,
                                           float) override {
        return copy(name, from);
    }
    std::optional<std::vector<ClaudeAXValue>> copyValues(std::span<const std::string_view> names,
                                                         const ClaudeAXElement& from) override {
        waitWhileHeld();
        const std::lock_guard lock(mutex_);
        std::string line("copyValues");
        for (const std::string_view name : names)
            line.append(" ").append(name);
        recordLocked(line, from);
        const Node& found = nodes_[from.ref];
        if (found.unreadable)
            return std::nullopt;
        std::vector<ClaudeAXValue> values;
        for (const std::string_view name : names) {
            const auto value = found.attributes.find(std::string(name));
            values.push_back(value == found.attributes.end() ? ClaudeAXValue::ofError(-25205)
                                                             : value->second);
        }
        return values;
    }
    std::optional<std::vector<ClaudeAXElement>>
    searchButtonsBackward(const ClaudeAXElement& area, const ClaudeAXElement&, int limit) override {
        const std::lock_guard lock(mutex_);
        recordLocked("searchButtonsBackward", area);
        const Node& found = nodes_[area.ref];
        if (found.searchFails)
            return std::nullopt;
        std::vector<ClaudeAXElement> buttons = found.buttons;
        if (static_cast<int>(buttons.size()) > limit)
            buttons.resize(static_cast<std::size_t>(limit));
        return buttons;
    }
    std::optional<int> countButtons(const ClaudeAXElement& area, std::string_view label) override {
        const std::lock_guard lock(mutex_);
        std::string line("countButtons ");
        line.append(label);
        recordLocked(line, area);
        const auto& counts = nodes_[area.ref].nameCounts;
        const auto count = counts.find(std::string(label));
        return count == counts.end() ? std::nullopt : count->second;
    }
    bool setValue(bool value, std::string_view name, const ClaudeAXElement& on, float) override {
        const std::lock_guard lock(mutex_);
        std::string line("setValue ");
        line.append(name).append(value ? " true" : " false");
        recordLocked(line, on);
        memoAtWrites.push_back(memo ? memo->ownedPid() : std::nullopt);
        if (failingWrites > 0) {
            --failingWrites;
            return false;
        }
        writes.push_back(value);
        manualAccessibility = value;
        return true;
    }

private:
    struct Node {
        std::map<std::string, ClaudeAXValue> attributes;
        bool unreadable = false;
        std::vector<ClaudeAXElement> buttons;
        bool searchFails = false;
        std::map<std::string, std::optional<int>> nameCounts;
    };

    ClaudeAXElement node(Node made) {
        const ClaudeAXElement element{next_++};
        nodes_[element.ref] = std::move(made);
        return element;
    }
    ClaudeAXElement owned(Node made, const ClaudeAXElement& window) {
        const ClaudeAXElement element = node(std::move(made));
        windowOf_[element.ref] = window.ref;
        return element;
    }
    static Node withRole(std::string_view role) {
        Node made;
        made.attributes["AXRole"] = ClaudeAXValue::ofText(std::string(role));
        return made;
    }
    ClaudeAXElement button(const FakeChatButton& wanted, const ClaudeAXElement& window) {
        Node made;
        made.unreadable = wanted.unreadable;
        if (wanted.role)
            made.attributes["AXRole"] = ClaudeAXValue::ofText(*wanted.role);
        if (wanted.domId)
            made.attributes["AXDOMIdentifier"] = ClaudeAXValue::ofText(*wanted.domId);
        if (wanted.classes) {
            std::vector<ClaudeAXValue> classes;
            for (const std::string& name : *wanted.classes)
                classes.push_back(ClaudeAXValue::ofText(name));
            made.attributes["AXDOMClassList"] = ClaudeAXValue::ofList(classes);
        }
        return owned(std::move(made), window);
    }
    ClaudeAXElement buildWindow(const FakeChatPage& page) {
        const ClaudeAXElement window = node(withRole("AXWindow"));
        windowOf_[window.ref] = window.ref;
        Node area = withRole("AXWebArea");
        area.attributes["AXURL"] = ClaudeAXValue::ofURL(page.url);
        area.searchFails = page.searchFails;
        area.nameCounts = page.nameCounts;
        for (const FakeChatButton& wanted : page.buttons)
            area.buttons.push_back(button(wanted, window));
        std::vector<ClaudeAXValue> areaChildren;
        if (!page.empty) {
            const ClaudeAXElement text = owned(withRole("AXStaticText"), window);
            const ClaudeAXElement tail =
                page.stopAsTail ? button(FakeChatButton::stop(), window) : owned(withRole("AXGroup"), window);
            areaChildren = {ClaudeAXValue::ofElement(text), ClaudeAXValue::ofElement(tail)};
        }
        area.attributes["AXChildren"] = ClaudeAXValue::ofList(areaChildren);
        const ClaudeAXElement areaElement = owned(std::move(area), window);
        Node group = withRole("AXGroup");
        group.attributes["AXChildren"] = ClaudeAXValue::ofList({ClaudeAXValue::ofElement(areaElement)});
        const ClaudeAXElement groupElement = owned(std::move(group), window);
        nodes_[window.ref].attributes["AXChildren"] =
            ClaudeAXValue::ofList({ClaudeAXValue::ofElement(groupElement)});
        areaOf_[window.ref] = areaElement.ref;
        return window;
    }

    std::optional<ClaudeAXValue> copy(std::string_view name, const ClaudeAXElement& from) {
        waitWhileHeld();
        const std::lock_guard lock(mutex_);
        std::string line("copyValue ");
        line.append(name);
        recordLocked(line, from);
        if (from == app_ && name == "AXManualAccessibility") {
            if (!manualAccessibility)
                return ClaudeAXValue::ofText("on");
            return ClaudeAXValue::boolean(*manualAccessibility);
        }
        const Node& found = nodes_[from.ref];
        if (found.unreadable)
            return std::nullopt;
        const auto value = found.attributes.find(std::string(name));
        if (value == found.attributes.end())
            return std::nullopt;
        return value->second;
    }
    void record(const std::string& line, const ClaudeAXElement& element) {
        const std::lock_guard lock(mutex_);
        recordLocked(line, element);
    }
    void recordLocked(const std::string& line, const ClaudeAXElement& element) {
        calls_.push_back(line);
        ++touched_[element.ref];
        if (const auto slow = slowAreas_.find(element.ref); slow != slowAreas_.end())
            uptime_ += slow->second;
    }

    void waitWhileHeld() {
        std::unique_lock lock(holdMutex_);
        released_.wait(lock, [this] { return !held_; });
    }

    std::mutex holdMutex_;
    std::condition_variable released_;
    bool held_ = false;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Node> nodes_;
    std::uint64_t next_ = 1;
    ClaudeAXElement app_;
    std::map<std::uint64_t, std::uint64_t> windowOf_;
    std::map<std::uint64_t, std::uint64_t> areaOf_;
    std::map<std::uint64_t, double> slowAreas_;
    std::map<std::uint64_t, std::size_t> touched_;
    std::vector<std::string> calls_;
    double uptime_ = 100.0;
};

} // namespace vidav::testing
