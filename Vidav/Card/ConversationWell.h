// The conversation well under a card: a drawer that slides open and shows the session's last turns, newest
// at the bottom, the last answer by its end. What the drawer measures and which rows it holds; the motion
// comes from the ConversationPreviewCenter.
#pragma once

#include "ZovirOrez/Session/ChatMessage.h"

#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// `text` without its directive blocks: a line starting with "::" (after spaces and tabs) that holds a "{"
/// opens one, and it runs up to the line where its braces balance. Lines joined by line feeds and trimmed.
std::string stripDirectives(std::string_view text);

namespace ConversationWell {

/// The page (the visible turns area) for the stored "conversationWellHeight" `h`: h − 12, or 128 when h is 0,
/// negative or not a number.
double pageHeight(double storedHeight);
/// The open drawer: h + 3, or 143.
double drawerHeight(double storedHeight);

inline constexpr double topGap = 3;
inline constexpr double cornerRadius = 10;
inline constexpr double rowSpacing = 8;
/// Lines a head window shows before its ellipsis, and a tail window's cap.
inline constexpr int windowLines = 6;
inline constexpr double tailFadeLines = 0.5;
/// Room the close button keeps at the trailing edge; the other insets of the turns.
inline constexpr double leadingInset = 8;
inline constexpr double trailingInset = 26;
inline constexpr double verticalInset = 6;

/// The drawer at progress `reveal` of a drawer `drawerHeight` high: it grows from its top, the first 3 pt
/// open the gap, the rest uncovers the turns. At 0 neither fill nor border is drawn.
struct Drawer {
    double total = 0;
    double gap = 0;
    double body = 0;
    bool drawsChrome = false;

    bool operator==(const Drawer&) const = default;
};
Drawer drawer(double reveal, double drawerHeight);

/// One turn in the well; an unchanged row compares equal and is not redrawn.
struct TurnRow {
    enum class Window { head, tail };
    std::string text;
    bool isUser = false;
    Window window = Window::head;

    bool operator==(const TurnRow&) const = default;
};

/// The well's rows: machine-made messages dropped, order kept; the last row, when it is the agent's, is a
/// tail window, every other a head window.
std::vector<TurnRow> turns(const std::vector<ChatMessage>& messages);

} // namespace ConversationWell

} // namespace vidav
