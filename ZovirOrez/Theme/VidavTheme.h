// The one palette and the workspace hues of the whole interface: every view takes its colours from here and
// spells none itself. One set of values; there is no light palette and no switching.
#pragma once

#include "ZovirOrez/Theme/ThemeColor.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace vidav {

/// One entry of the catalogue: a token's name as spelled in code, its colour, and whether it is an ink for
/// text (so it can be measured against the panel's backgrounds).
struct ThemeRole {
    std::string_view name;
    ThemeColor color;
    bool isTextual = false;
};

namespace VidavTheme {

inline constexpr ThemeColor white{1, 1, 1};
inline constexpr ThemeColor black{0, 0, 0};

/// Top of the panel's background gradient.
inline constexpr ThemeColor panelTop = ThemeColor::hex(0x000000);
/// Bottom of the panel's background gradient.
inline constexpr ThemeColor panelBottom = ThemeColor::hex(0x0E1013);
/// Faint raised fill.
inline constexpr ThemeColor surface = white.withAlpha(0.05);
/// `surface` under the pointer.
inline constexpr ThemeColor surfaceHover = white.withAlpha(0.10);
/// Thin dividers.
inline constexpr ThemeColor hairline = white.withAlpha(0.07);
/// Crisper rules and rings.
inline constexpr ThemeColor hairlineCrisp = white.withAlpha(0.14);
/// Face of cards, tooltip bubbles and popovers.
inline constexpr ThemeColor cardFace = ThemeColor::hex(0x1F2229);
/// Recessed wells.
inline constexpr ThemeColor wellFill = ThemeColor::hex(0x101318);
/// Warm wells.
inline constexpr ThemeColor wellWarm = ThemeColor::hex(0x231A0F);
/// Face of the permission plate and the needs-you zone.
inline constexpr ThemeColor plateFill = ThemeColor::hex(0x302C24);
/// Edge of the permission plate and the needs-you zone.
inline constexpr ThemeColor plateEdge = ThemeColor::hex(0x403A2E);
/// Border of cards, bubbles, popovers and the collapsed strip.
inline constexpr ThemeColor cardEdge = ThemeColor::hex(0x31353E);
/// Strokes of resting elements.
inline constexpr ThemeColor restStroke = ThemeColor::hex(0x6B7280);
/// The rename field's caret and the compact left wing.
inline constexpr ThemeColor caretInk = ThemeColor::hex(0xC9B79A);
/// Warm foot light.
inline constexpr ThemeColor footLight = ThemeColor::hex(0xFFE8BE);
inline constexpr ThemeColor duskSkyHigh = ThemeColor::hex(0x1B222C);
inline constexpr ThemeColor duskSkyLow = ThemeColor::hex(0x20272E);
inline constexpr ThemeColor duskMeadow = ThemeColor::hex(0x1D2323);
inline constexpr ThemeColor duskGround = ThemeColor::hex(0x191F1C);
inline constexpr ThemeColor duskHorizon = ThemeColor::hex(0x2E3742);
/// Inner ring of wells.
inline constexpr ThemeColor wellInsetRing = ThemeColor::hex(0x2A2E37);
/// Track of a switch that is off.
inline constexpr ThemeColor switchTrackOff = white.withAlpha(0.16);
/// Knob of a switch.
inline constexpr ThemeColor switchKnob = ThemeColor::hex(0xDEDEDE);
/// Edge of a switch knob.
inline constexpr ThemeColor switchKnobEdge = black.withAlpha(0.25);
/// Keyboard focus ring.
inline constexpr ThemeColor focusRing = ThemeColor::hex(0xA6ABBA);
/// Ink of asking text.
inline constexpr ThemeColor inkAsk = ThemeColor::hex(0xF4DDBA);
inline constexpr ThemeColor textPrimary = ThemeColor::hex(0xEDEEF1);
inline constexpr ThemeColor textSecondary = ThemeColor::hex(0xA6ACB8);
inline constexpr ThemeColor textTertiary = ThemeColor::hex(0x949AA6);
/// Sessions that need the user.
inline constexpr ThemeColor needsYou = ThemeColor::hex(0xFFB042);
/// Working sessions; a switch that is on.
inline constexpr ThemeColor working = ThemeColor::hex(0x43D08A);
/// Failures and alerts.
inline constexpr ThemeColor alert = ThemeColor::hex(0xFF6249);
/// Alert ink on a plate or chip.
inline constexpr ThemeColor alertOnPlate = ThemeColor::hex(0xFF8A78);
/// The tick burst and the compact wing's celebration.
inline constexpr ThemeColor celebrate = ThemeColor::hex(0xEAF2FF);
inline constexpr ThemeColor interactive = ThemeColor::hex(0x0A84FF);
/// Finished sessions, the done tick.
inline constexpr ThemeColor done = ThemeColor::hex(0x3BD1B0);
inline constexpr ThemeColor pending = ThemeColor::hex(0x8A96AC);
inline constexpr ThemeColor idle = ThemeColor::hex(0x8FA0BD);
/// Parked sessions and priority marks.
inline constexpr ThemeColor parked = ThemeColor::hex(0xC98FB8);
/// A usage limit reached.
inline constexpr ThemeColor atLimit = ThemeColor::hex(0xF08A3C);
/// Added lines in tool details; the value of `working`.
inline constexpr ThemeColor diffAdded = ThemeColor::hex(0x43D08A);
/// Removed lines in tool details; the value of `alert`.
inline constexpr ThemeColor diffRemoved = ThemeColor::hex(0xFF6249);
/// Metadata of a permission request.
inline constexpr ThemeColor requestMetadata{0.6, 0.7, 0.9};
/// A remote host's mark on the card.
inline constexpr ThemeColor remoteHost{0.45, 0.72, 1.0};
/// A remote terminal's mark on the card.
inline constexpr ThemeColor remoteTerminal{0.3, 0.75, 0.5};
inline constexpr ThemeColor subagentBadge{0.65, 0.55, 0.95};
/// Background-task cells.
inline constexpr ThemeColor backgroundBadge{0.55, 0.7, 0.95};
/// Fill of the card's inline allow key.
inline constexpr ThemeColor approveFill{0.19, 0.51, 0.27};
/// Fill of the card's inline always key.
inline constexpr ThemeColor approveAlwaysFill{0.2, 0.45, 0.7};
/// Fill of the card's inline deny key.
inline constexpr ThemeColor denyFill{0.78, 0.28, 0.28};
/// The agent source's brand mark.
inline constexpr ThemeColor sourceBrand{0.85, 0.47, 0.34};
/// The Codex app section's drop line.
inline constexpr ThemeColor codexMark = ThemeColor::hex(0x6B71FF);
inline constexpr ThemeColor modelOpus = ThemeColor::hex(0xE08A66);
inline constexpr ThemeColor modelSonnet = ThemeColor::hex(0x6E9FE8);
/// Near `subagentBadge` but not equal.
inline constexpr ThemeColor modelFable = ThemeColor::hex(0xA68CF2);
inline constexpr ThemeColor modelHaiku = ThemeColor::hex(0x56C7A8);

/// The desktop's named colours, as fixed sRGB values (the dark appearance's): the settings pages' chips.
namespace SystemColor {
inline constexpr ThemeColor gray = ThemeColor::hex(0x98989D);
inline constexpr ThemeColor pink = ThemeColor::hex(0xFF375F);
inline constexpr ThemeColor blue = ThemeColor::hex(0x0A84FF);
inline constexpr ThemeColor orange = ThemeColor::hex(0xFF9F0A);
inline constexpr ThemeColor red = ThemeColor::hex(0xFF453A);
inline constexpr ThemeColor green = ThemeColor::hex(0x30D158);
inline constexpr ThemeColor indigo = ThemeColor::hex(0x5E5CE6);
inline constexpr ThemeColor purple = ThemeColor::hex(0xBF5AF2);
inline constexpr ThemeColor brown = ThemeColor::hex(0xAC8E68);
inline constexpr ThemeColor cyan = ThemeColor::hex(0x64D2FF);
inline constexpr ThemeColor mint = ThemeColor::hex(0x66D4CF);
inline constexpr ThemeColor teal = ThemeColor::hex(0x40C8E0);
/// A window's background, under the settings pages and their header.
inline constexpr ThemeColor windowBackground = ThemeColor::hex(0x1E1E1E);
/// A sidebar's background beside it.
inline constexpr ThemeColor sidebarBackground = ThemeColor::hex(0x262626);
/// The selected row of a sidebar list.
inline constexpr ThemeColor sidebarSelection = white.withAlpha(0.12);
} // namespace SystemColor

/// Every token, in catalogue order.
inline constexpr std::array<ThemeRole, 56> allRoles{{
    ThemeRole{"panelTop", panelTop, false},
    ThemeRole{"panelBottom", panelBottom, false},
    ThemeRole{"surface", surface, false},
    ThemeRole{"surfaceHover", surfaceHover, false},
    ThemeRole{"hairline", hairline, false},
    ThemeRole{"hairlineCrisp", hairlineCrisp, false},
    ThemeRole{"cardFace", cardFace, false},
    ThemeRole{"wellFill", wellFill, false},
    ThemeRole{"wellWarm", wellWarm, false},
    ThemeRole{"plateFill", plateFill, false},
    ThemeRole{"plateEdge", plateEdge, false},
    ThemeRole{"cardEdge", cardEdge, false},
    ThemeRole{"restStroke", restStroke, false},
    ThemeRole{"caretInk", caretInk, false},
    ThemeRole{"footLight", footLight, false},
    ThemeRole{"duskSkyHigh", duskSkyHigh, false},
    ThemeRole{"duskSkyLow", duskSkyLow, false},
    ThemeRole{"duskMeadow", duskMeadow, false},
    ThemeRole{"duskGround", duskGround, false},
    ThemeRole{"duskHorizon", duskHorizon, false},
    ThemeRole{"wellInsetRing", wellInsetRing, false},
    ThemeRole{"switchTrackOff", switchTrackOff, false},
    ThemeRole{"switchKnob", switchKnob, false},
    ThemeRole{"switchKnobEdge", switchKnobEdge, false},
    ThemeRole{"focusRing", focusRing, false},
    ThemeRole{"inkAsk", inkAsk, true},
    ThemeRole{"textPrimary", textPrimary, true},
    ThemeRole{"textSecondary", textSecondary, true},
    ThemeRole{"textTertiary", textTertiary, true},
    ThemeRole{"needsYou", needsYou, true},
    ThemeRole{"working", working, true},
    ThemeRole{"alert", alert, true},
    ThemeRole{"alertOnPlate", alertOnPlate, true},
    ThemeRole{"celebrate", celebrate, true},
    ThemeRole{"interactive", interactive, true},
    ThemeRole{"done", done, true},
    ThemeRole{"pending", pending, true},
    ThemeRole{"idle", idle, true},
    ThemeRole{"parked", parked, true},
    ThemeRole{"atLimit", atLimit, true},
    ThemeRole{"diffAdded", diffAdded, true},
    ThemeRole{"diffRemoved", diffRemoved, true},
    ThemeRole{"requestMetadata", requestMetadata, true},
    ThemeRole{"remoteHost", remoteHost, true},
    ThemeRole{"remoteTerminal", remoteTerminal, true},
    ThemeRole{"subagentBadge", subagentBadge, true},
    ThemeRole{"backgroundBadge", backgroundBadge, true},
    ThemeRole{"approveFill", approveFill, false},
    ThemeRole{"approveAlwaysFill", approveAlwaysFill, false},
    ThemeRole{"denyFill", denyFill, false},
    ThemeRole{"sourceBrand", sourceBrand, true},
    ThemeRole{"codexMark", codexMark, false},
    ThemeRole{"modelOpus", modelOpus, true},
    ThemeRole{"modelSonnet", modelSonnet, true},
    ThemeRole{"modelFable", modelFable, true},
    ThemeRole{"modelHaiku", modelHaiku, true},
}};

/// The inks of `allRoles`, in the same order.
std::span<const ThemeRole> textualRoles();

/// The panel's background gradient, top edge first.
inline constexpr std::array<std::pair<std::string_view, ThemeColor>, 2> panelBackgrounds{{
    {"panelTop", panelTop},
    {"panelBottom", panelBottom},
}};

/// The hues, in degrees, a workspace label is given one of.
inline constexpr std::array<double, 8> workspaceHueRing{185, 195, 215, 240, 265, 290, 315, 340};

/// A label's stable colour: its FNV-1a hash picks a hue of the ring, drawn light and soft.
ThemeColor workspaceHue(std::string_view label);
/// The same hue at 0.07, for a fill behind the workspace's cards.
ThemeColor workspaceWash(std::string_view label);
/// The same hue at 0.10, for the fill's border.
ThemeColor workspaceWashBorder(std::string_view label);

/// The colour of a model family word ("opus", "sonnet", "fable", "haiku"), compared exactly; none for any
/// other text.
std::optional<ThemeColor> modelTier(std::string_view family);

/// A tool's accent on the compact zidize's tool status, by its name in any letter case; white at 0.7 for a
/// tool outside the table.
ThemeColor toolAccent(std::string_view toolName);
/// A tool's accent in its detail line.
ThemeColor toolDetailAccent(std::string_view toolName);

} // namespace VidavTheme
} // namespace vidav
