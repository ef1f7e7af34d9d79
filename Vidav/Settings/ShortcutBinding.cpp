#include "Vidav/Settings/ShortcutBinding.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace vidav {
namespace {

struct KeyName {
    std::uint16_t code;
    std::string_view name;
};

// The ANSI layout's key codes the shortcuts page can record. A one-character name is also the key's keysym
// (its lower-case ASCII character); "Space" and the function keys are mapped in `keysym`.
constexpr std::array<KeyName, 60> keyNames{{
    {0, "A"},     {1, "S"},    {2, "D"},    {3, "F"},    {4, "H"},      {5, "G"},     {6, "Z"},
    {7, "X"},     {8, "C"},    {9, "V"},    {11, "B"},   {12, "Q"},     {13, "W"},    {14, "E"},
    {15, "R"},    {16, "Y"},   {17, "T"},   {18, "1"},   {19, "2"},     {20, "3"},    {21, "4"},
    {22, "6"},    {23, "5"},   {24, "="},   {25, "9"},   {26, "7"},     {27, "-"},    {28, "8"},
    {29, "0"},    {30, "]"},   {31, "O"},   {32, "U"},   {33, "["},     {34, "I"},    {35, "P"},
    {37, "L"},    {38, "J"},   {39, "'"},   {40, "K"},   {41, ";"},     {42, "\\"},   {43, ","},
    {44, "/"},    {45, "N"},   {46, "M"},   {47, "."},   {49, "Space"}, {50, "`"},    {96, "F5"},
    {97, "F6"},   {98, "F7"},  {99, "F3"},  {100, "F8"}, {101, "F9"},   {103, "F11"}, {109, "F10"},
    {111, "F12"}, {118, "F4"}, {120, "F2"}, {122, "F1"},
}};

std::optional<std::string_view> keyName(std::uint16_t keyCode) {
    const auto* row = std::ranges::find(keyNames, keyCode, &KeyName::code);
    if (row == keyNames.end())
        return std::nullopt;
    return row->name;
}

constexpr std::uint32_t keysymSpace = 0x20;
constexpr std::uint32_t keysymF1 = 0xFFBE;

/// The names of the modifiers held, in the fixed order Ctrl, Alt, Shift, Super.
std::string modifierNames(std::uint64_t modifiers, const std::array<std::string_view, 4>& names) {
    constexpr std::array<std::uint64_t, 4> order{ShortcutModifier::control, ShortcutModifier::option,
                                                 ShortcutModifier::shift, ShortcutModifier::command};
    std::string text;
    for (std::size_t index = 0; index < order.size(); ++index)
        if ((modifiers & order[index]) != 0)
            text += names[index];
    return text;
}

} // namespace

std::string ShortcutBinding::displayString() const {
    return modifierNames(modifiers, {"Ctrl+", "Alt+", "Shift+", "Super+"}) + keyCodeToString(keyCode);
}

std::optional<std::uint16_t> ShortcutBinding::keyCodeNamed(std::string_view name) {
    std::string wanted(name);
    if (wanted.size() == 1 && wanted.front() >= 'a' && wanted.front() <= 'z')
        wanted.front() = static_cast<char>(wanted.front() - 'a' + 'A');
    const auto* row = std::ranges::find(keyNames, std::string_view(wanted), &KeyName::name);
    if (row == keyNames.end())
        return std::nullopt;
    return row->code;
}

std::string ShortcutBinding::keyCodeToString(std::uint16_t keyCode) {
    return std::string(keyName(keyCode).value_or("?"));
}

std::optional<std::uint32_t> ShortcutBinding::keysym(std::uint16_t keyCode) {
    const std::optional<std::string_view> name = keyName(keyCode);
    if (!name)
        return std::nullopt;
    if (*name == "Space")
        return keysymSpace;
    if (name->size() > 1 && name->front() == 'F')
        return keysymF1 + static_cast<std::uint32_t>(std::stoi(std::string(name->substr(1)))) - 1;
    const char character = name->front();
    if (character >= 'A' && character <= 'Z')
        return static_cast<std::uint32_t>(character - 'A' + 'a');
    return static_cast<std::uint32_t>(static_cast<unsigned char>(character));
}

} // namespace vidav
