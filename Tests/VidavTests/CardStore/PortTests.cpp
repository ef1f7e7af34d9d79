#include "Vidav/Card/CompactBarHides.h"
#include "Vidav/Card/CoolingCards.h"
#include "ZovirOrez/Support/Port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vidav {
namespace {

/// A provider of two ports, as a channel that serves two needers is.
struct TwoPortProvider final : CoolingCards, CompactBarHides {
    std::uint64_t generation = 7;
    SessionMap coolingSnapshots() const override { return {}; }
    std::uint64_t rowsGeneration() const override { return generation; }
    void compactBarDidHideSession(const std::string&) override {}
};

/// The ports a needing part holds in its links.
struct NeederLinks {
    Port<const CoolingCards> cooling;
    Port<CompactBarHides> compactBar;
};

TEST(PortTests, APortReadsAsThePointerToItsProviderWhileTheProviderLives) {
    NeederLinks links;
    EXPECT_FALSE(links.cooling);
    EXPECT_EQ(links.cooling, nullptr);

    TwoPortProvider provider;
    links.cooling = &provider;
    links.compactBar = &provider;
    ASSERT_TRUE(links.cooling);
    EXPECT_EQ(links.cooling.get(), static_cast<const CoolingCards*>(&provider));
    EXPECT_EQ(links.cooling->rowsGeneration(), 7u);
    provider.generation = 8;
    EXPECT_EQ((*links.cooling).rowsGeneration(), 8u);
    links.compactBar->compactBarDidHideSession("a");

    // A copy of the links, as a part copies the links it is built with, holds the same providers.
    const NeederLinks copied = links;
    EXPECT_EQ(copied.cooling->rowsGeneration(), 8u);
}

#ifndef NDEBUG
// A part that calls into a part already ended would read freed memory: checked builds stop there instead.
TEST(PortDeathTest, APortCalledAfterItsProviderHasGoneStopsACheckedBuild) {
    const auto calledAfterTheProvider = [](const auto& call) {
        NeederLinks links;
        {
            auto provider = std::make_unique<TwoPortProvider>();
            links.cooling = provider.get();
            links.compactBar = provider.get();
        }
        call(links);
    };
    EXPECT_DEATH(
        calledAfterTheProvider([](const NeederLinks& links) { (void)links.cooling->rowsGeneration(); }),
        "a port was called after its provider had gone");
    // The provider's other port ends with it, and a copy of the links holds what the links held.
    EXPECT_DEATH(calledAfterTheProvider(
                     [](const NeederLinks& links) { links.compactBar->compactBarDidHideSession("a"); }),
                 "a port was called after its provider had gone");
    EXPECT_DEATH(calledAfterTheProvider([](const NeederLinks& links) {
                     const NeederLinks copied = links;
                     (void)copied.cooling->rowsGeneration();
                 }),
                 "a port was called after its provider had gone");

    // A port set to null holds no provider to outlive.
    NeederLinks unset;
    unset.cooling = nullptr;
    EXPECT_EQ(unset.cooling.get(), nullptr);
}
#endif

} // namespace
} // namespace vidav
