// The jingle catalogue: a stored choice reads back as its jingle only when it is spelt exactly as stored, and
// file names are never stored names.
#include "ZovirOrez/Sounds/BootJingle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vidav {
namespace {

TEST(BootJingleTests, AChoiceResolvesOnlyWhenSpeltAsStoredAndElseIsSunrise) {
    struct Case {
        std::optional<std::string_view> raw;
        BootJingle expected;
    };
    for (const Case& test : {Case{std::nullopt, BootJingle::sunrise}, Case{"", BootJingle::sunrise},
                             Case{"Vidav", BootJingle::sunrise}, Case{"vidav", BootJingle::vidav},
                             Case{"boot_desk", BootJingle::sunrise}, Case{"8bit_boot", BootJingle::sunrise},
                             Case{"classic", BootJingle::classic}, Case{"desk", BootJingle::desk}}) {
        SCOPED_TRACE(std::string(test.raw.value_or("<absent>")));
        EXPECT_EQ(BootJingles::resolve(test.raw), test.expected);
    }
    // File names are not stored names.
    EXPECT_EQ(enumFromRaw<BootJingle>("boot_desk"), std::nullopt);
    EXPECT_EQ(BootJingles::defaultJingle, BootJingle::sunrise);
}

TEST(BootJingleTests, TheClassicJingleIsTheOldCueAndLabelsFollowTheStoredNames) {
    EXPECT_EQ(BootJingles::fileName(BootJingle::classic), "8bit_boot");
    EXPECT_EQ(BootJingles::l10nKey(BootJingle::desk), "boot_jingle_desk");
    ASSERT_EQ(BootJingles::allCases.size(), enumNames(BootJingle{}).size());
    std::string order;
    for (const BootJingle jingle : BootJingles::allCases) {
        order += std::string(rawValue(jingle)) + " ";
    }
    EXPECT_EQ(order, "classic sunrise zidize vidav desk ");
}

} // namespace
} // namespace vidav
