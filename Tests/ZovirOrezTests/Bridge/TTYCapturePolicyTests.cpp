#include "ZovirOrez/Bridge/TTYCapturePolicy.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidav {
namespace {

using Candidates = std::vector<std::int32_t>;

TEST(TTYCapturePolicy, OrdersTrackedProcessFirstWithoutInvalidOrRepeatedIds) {
    EXPECT_EQ(TTYCapturePolicy::orderedCandidates(0, Candidates{0, 1, 512, 1, 512, -3}),
              (Candidates{1, 512}));
    EXPECT_EQ(TTYCapturePolicy::orderedCandidates(300, Candidates{200, 300, 100}),
              (Candidates{300, 200, 100}));
    EXPECT_EQ(TTYCapturePolicy::orderedCandidates(-1, Candidates{}), Candidates{});
    EXPECT_EQ(TTYCapturePolicy::orderedCandidates(42, Candidates{}), Candidates{42});
}

TEST(TTYCapturePolicy, NormalizesTerminalNames) {
    struct Case {
        std::optional<std::string_view> name;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"pts/3", "/dev/pts/3"},
        {"ttys003", "/dev/ttys003"},
        {"  ttys003\n", "/dev/ttys003"},
        {"/dev/ttys003", "/dev/ttys003"},
        {"/dev/pts/12", "/dev/pts/12"},
        {"console", "/dev/console"},
        {"??", std::nullopt},
        {"?", std::nullopt},
        {" ?? ", std::nullopt},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"tty", std::nullopt},
        {"/dev/tty", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTYCapturePolicy::normalizedTTYPath(c.name), c.expected)
            << "name: " << (c.name ? std::string(*c.name) : "<absent>");
}

} // namespace
} // namespace vidav
