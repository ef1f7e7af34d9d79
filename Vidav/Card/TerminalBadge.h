// The small badge that says in which terminal a session runs, or on which remote host.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vidav {

struct TerminalBadge {
    /// What the badge draws.
    enum class Kind {
        /// A local session's icon and terminal name, either of which may be missing; with neither, nothing.
        local,
        /// A remote session's capsule tag: the network symbol and the terminal name, in the remote colour.
        remoteTag,
        /// A remote session without a terminal name: the network symbol alone on a capsule.
        remoteSymbol,
    };

    Kind kind = Kind::local;
    std::string name;                    ///< empty when unknown
    std::optional<std::string> iconPath; ///< the application's icon, local sessions only

    bool isEmpty() const { return kind == Kind::local && name.empty() && !iconPath; }
    bool operator==(const TerminalBadge&) const = default;

    /// Where an application's icon lives, asked by its bundle identifier; nothing when the application is
    /// not installed (or the desktop has no such identifiers, as here).
    using IconLookup = std::function<std::optional<std::string>(std::string_view bundleId)>;

    /// The bundle identifiers of the applications some agents run in, for sessions without a terminal
    /// bundle identifier of their own.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> sourceBundleIds{{
        {"cursor", "com.todesktop.230313mzl4w4u92"},
        {"trae", "com.trae.app"},
        {"traecn", "com.trae.app"},
        {"qoder", "com.qoder.ide"},
        {"droid", "com.factory.app"},
        {"codebuddy", "com.tencent.codebuddy"},
        {"codybuddycn", "com.tencent.codebuddy.cn"},
        {"stepfun", "com.stepfun.app"},
        {"codex", "com.openai.codex"},
        {"opencode", "ai.opencode.desktop"},
    }};

    /// The session's own terminal bundle identifier, else its agent's from `sourceBundleIds`.
    [[nodiscard]] static std::optional<std::string> iconBundleId(const SessionSnapshot& session);
    /// The terminal's icon: a remembered one at once; else `lookup`'s answer, remembered for the process when
    /// there is one. A miss is asked again next time.
    [[nodiscard]] static std::optional<std::string> termIcon(const SessionSnapshot& session,
                                                             const IconLookup& lookup);
    [[nodiscard]] static TerminalBadge of(const SessionSnapshot& session, const IconLookup& lookup);
    /// A remote session's badge: the tag with the terminal name, else the symbol alone.
    [[nodiscard]] static TerminalBadge remote(std::string name);
    /// Forgets every remembered icon, for tests.
    static void forgetIconsForTesting();

    // The capsule of the remote forms.
    static constexpr double capsuleHorizontalPadding = 6;
    static constexpr double capsuleVerticalPadding = 3;
    static constexpr double capsuleFillOpacity = 0.12;
    static constexpr double spacing = 3;
    static constexpr double iconSide = 13;
    static constexpr double symbolSize = 9;
};

} // namespace vidav
