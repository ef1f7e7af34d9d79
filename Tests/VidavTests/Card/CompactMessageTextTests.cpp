#include "Vidav/Card/CompactMessageText.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(CompactMessageTextTests, TrimsLinesAndCollapsesEmptyRuns) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  first\n\n\n  second  ", "first\n\nsecond"},
        {"\n\n  \nbody\n\t\n\n", "body"},
        {"   \n \n\t\n  ", ""},
        {"", ""},
        {"one line", "one line"},
        {"    indented\n        deeper", "indented\ndeeper"},
        {"a\n\nb\n\n\n\nc", "a\n\nb\n\nc"},
        {"\t tab and space \t", "tab and space"},
        {"\xC2\xA0"
         "nbsp\xE3\x80\x80",
         "nbsp"}, // no-break and ideographic spaces are blank
        {"caf\xC3\xA9  \n  \xE2\x80\x94 dash",
         "caf\xC3\xA9\n\xE2\x80\x94 dash"}, // other characters stay whole
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactMessageText(c.text), c.expected) << c.text;
}

} // namespace
} // namespace vidav
