#include "TestSupport.h"
#include "ZovirOrez/WhatsNew/MarketingVersion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(MarketingVersion, ReadsOnlyDottedRunsOfDigits) {
    struct Case {
        std::string text;
        std::optional<std::vector<int>> components;
    };
    const std::vector<Case> cases{
        {" 1.3\t", std::vector<int>{1, 3}},
        {"1.3.0", std::vector<int>{1, 3}},
        {"2.0.0", std::vector<int>{2}},
        {"0", std::vector<int>{0}},
        {"01.3", std::vector<int>{1, 3}},
        {"2147483647", std::vector<int>{2147483647}},
        {"v1.3", std::nullopt},
        {"1.3-beta", std::nullopt},
        {"1.3b2", std::nullopt},
        {"1..3", std::nullopt},
        {".1.3", std::nullopt},
        {"1.3.", std::nullopt},
        {"1.3\n", std::nullopt},
        {"1. 3", std::nullopt},
        {"+1.3", std::nullopt},
        {"", std::nullopt},
        {" \t", std::nullopt},
        {"1.2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& each : cases) {
        const auto parsed = MarketingVersion::parse(each.text);
        ASSERT_EQ(parsed.has_value(), each.components.has_value()) << "\"" << each.text << "\"";
        if (parsed) {
            EXPECT_EQ(parsed->components(), *each.components) << "\"" << each.text << "\"";
        }
    }
    EXPECT_EQ(MarketingVersion::parse(" 1.3.0\t")->description(), "1.3.0");
}

TEST(MarketingVersion, EqualsUpToTrailingZerosAndHasAFamily) {
    const auto version = [](const char* text) { return *MarketingVersion::parse(text); };
    EXPECT_EQ(version("1.3"), version("1.3.0"));
    EXPECT_FALSE(version("1.3") < version("1.3.0"));
    EXPECT_LT(version("1.3"), version("1.3.1"));
    EXPECT_LT(version("1.9"), version("1.10"));
    EXPECT_GT(version("2"), version("1.99.99"));
    EXPECT_EQ(version("2").family(), (std::array<int, 2>{2, 0}));
    EXPECT_EQ(version("1.3.1").family(), (std::array<int, 2>{1, 3}));
}

TEST(MarketingVersion, OrdersAsCoreutilsVersionSortDoes) {
    std::mt19937 random(20261229);
    std::uniform_int_distribution<int> length(1, 4), number(0, 12);
    std::vector<std::string> texts;
    std::set<std::vector<int>> seen;
    while (texts.size() < 200) {
        std::string text;
        const int pieces = length(random);
        for (int index = 0; index < pieces; ++index)
            text += (index ? "." : "") + std::to_string(number(random));
        // Versions equal up to trailing zeros have no order of their own: one of each is kept.
        if (seen.insert(MarketingVersion::parse(text)->components()).second)
            texts.push_back(text);
    }
    testing::TemporaryDirectory folder;
    std::string list;
    for (const std::string& text : texts)
        list += text + "\n";
    testing::writeFile(folder.path() / "versions", list);
    const std::string command = "LC_ALL=C sort -V '" + (folder.path() / "versions").string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> oracle;
    char line[128];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        oracle.push_back(text);
    }
    ASSERT_EQ(::pclose(pipe), 0);

    std::vector<std::string> ours = texts;
    std::ranges::sort(ours, [](const std::string& a, const std::string& b) {
        return *MarketingVersion::parse(a) < *MarketingVersion::parse(b);
    });
    EXPECT_EQ(ours, oracle);
}

} // namespace
} // namespace vidav
