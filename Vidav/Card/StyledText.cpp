#include "Vidav/Card/StyledText.h"

#include <utility>

namespace vidav {

StyledText StyledText::literal(std::string_view text) {
    StyledText result;
    result.append(StyledRun{std::string(text), 0, {}});
    return result;
}

void StyledText::append(StyledRun run) {
    if (run.text.empty())
        return;
    if (!runs.empty() && runs.back().styles == run.styles && runs.back().link == run.link) {
        runs.back().text += run.text;
        return;
    }
    runs.push_back(std::move(run));
}

void StyledText::append(const StyledText& other) {
    for (const auto& run : other.runs)
        append(run);
}

std::string StyledText::plainText() const {
    std::string text;
    for (const auto& run : runs)
        text += run.text;
    return text;
}

} // namespace vidav
