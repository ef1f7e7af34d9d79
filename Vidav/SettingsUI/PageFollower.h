// What a settings page follows while it lives: the language and the stored keys it shows, whoever writes
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;
class SettingsBackend;

class PageFollower {
public:
    /// `onChange` runs after the language or one of `keys` changed, until the follower goes.
    PageFollower(L10n& l10n, SettingsBackend& settings, std::initializer_list<std::string_view> keys,
                 std::function<void()> onChange);
    ~PageFollower();
    PageFollower(const PageFollower&) = delete;
    PageFollower& operator=(const PageFollower&) = delete;

    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void changed() const;

    L10n& l10n_;
    SettingsBackend& settings_;
    std::function<void()> onChange_;
    std::uint64_t l10nObserver_ = 0;
    std::vector<std::uint64_t> keyObservers_;
};

} // namespace vidav
