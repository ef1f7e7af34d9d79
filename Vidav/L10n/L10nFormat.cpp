#include "Vidav/L10n/L10nFormat.h"

namespace vidav::L10nFormat {
namespace {

// Positions past this are no template's; the cap keeps the digits from overflowing.
constexpr int maximumPosition = 99;

// Walks `text`, calling `literal(piece)` for plain text and `placeholder(p)` for each placeholder. False when
// a placeholder is broken.
template <typename Literal, typename Found>
bool scan(std::string_view text, Literal&& literal, Found&& placeholder) {
    int nextSequential = 1;
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t percent = text.find('%', index);
        if (percent == std::string_view::npos) {
            literal(text.substr(index));
            return true;
        }
        literal(text.substr(index, percent - index));
        std::size_t cursor = percent + 1;
        if (cursor >= text.size())
            return false;
        if (text[cursor] == '%') {
            literal("%");
            index = cursor + 1;
            continue;
        }
        int argument = 0;
        if (text[cursor] >= '0' && text[cursor] <= '9') {
            int position = 0;
            while (cursor < text.size() && text[cursor] >= '0' && text[cursor] <= '9') {
                position = position * 10 + (text[cursor] - '0');
                if (position > maximumPosition)
                    return false;
                ++cursor;
            }
            if (position == 0 || cursor >= text.size() || text[cursor] != '$')
                return false;
            ++cursor;
            argument = position;
        } else {
            argument = nextSequential++;
        }
        if (cursor >= text.size() || (text[cursor] != '@' && text[cursor] != 'd'))
            return false;
        placeholder(Placeholder{argument, text[cursor]});
        index = cursor + 1;
    }
    return true;
}

} // namespace

std::optional<std::vector<Placeholder>> placeholders(std::string_view text) {
    std::vector<Placeholder> found;
    if (!scan(
            text, [](std::string_view) {}, [&](Placeholder p) { found.push_back(p); }))
        return std::nullopt;
    return found;
}

std::optional<std::string> format(std::string_view text, const std::vector<std::string>& arguments) {
    std::string result;
    bool inRange = true;
    const bool wellFormed = scan(
        text, [&](std::string_view piece) { result.append(piece); },
        [&](Placeholder p) {
            if (static_cast<std::size_t>(p.argument) > arguments.size()) {
                inRange = false;
                return;
            }
            result.append(arguments[static_cast<std::size_t>(p.argument) - 1]);
        });
    if (!wellFormed || !inRange)
        return std::nullopt;
    return result;
}

} // namespace vidav::L10nFormat
