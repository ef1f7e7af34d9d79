#include "ZovirOrez/Herdr/HerdrRosterCache.h"

#include "TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using SecondsF = std::chrono::duration<double>;

/// A roster whose every part names `mark`, so a roster put together from two stores shows.
HerdrRoster markedRoster(int mark) {
    const std::string text = std::to_string(mark);
    HerdrRoster roster;
    for (int i = 0; i < 3; ++i)
        roster.agents.push_back(HerdrAgent{text, HerdrAgent::SessionRefKind::id, "p" + text, "", "", false,
                                           std::nullopt, std::nullopt, std::nullopt});
    roster.server.version = text;
    roster.server.protocolVersion = mark;
    roster.unjoinableOccupants["p" + text] =
        HerdrUnjoinableOccupant{"p" + text, "/w/" + text, std::nullopt, "codex"};
    return roster;
}

bool isWhole(const HerdrRoster& roster) {
    const int mark = static_cast<int>(roster.server.protocolVersion);
    return roster == markedRoster(mark);
}

TEST(HerdrRosterCacheTests, ARosterIsFreshForLessThanItsTimeToLive) {
    const TimePoint start{std::chrono::seconds(1'800'000'000)};
    testing::TestClock clock(start);
    HerdrRosterCache cache(HerdrRosterCache::defaultTTL, clock.clock());
    EXPECT_EQ(cache.fresh(), std::nullopt);

    cache.store(markedRoster(1));
    const struct {
        double age;
        bool fresh;
    } cases[] = {{0.0, true}, {1.999, true}, {2.0, false}, {7.0, false}, {-5.0, true}};
    for (const auto& c : cases) {
        clock.set(start + duration_cast<Duration>(SecondsF(c.age)));
        EXPECT_EQ(cache.fresh().has_value(), c.fresh) << c.age;
    }
    // A stale roster is kept, only not returned: storing again restarts its life.
    clock.set(start + std::chrono::seconds(10));
    cache.store(markedRoster(2));
    EXPECT_EQ(cache.fresh(), markedRoster(2));
    cache.invalidate();
    EXPECT_EQ(cache.fresh(), std::nullopt);
}

TEST(HerdrRosterCacheTests, ThreadsStoringReadingAndInvalidatingNeverSeeATornRoster) {
    const TimePoint fixed{std::chrono::seconds(1'800'000'000)};
    HerdrRosterCache cache(HerdrRosterCache::defaultTTL, VidavClock{[fixed] { return fixed; }});
    std::atomic<int> torn{0};
    std::atomic<int> seen{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 3; ++writer)
        threads.emplace_back([&cache, writer] {
            for (int i = 0; i < 400; ++i)
                cache.store(markedRoster(writer * 1000 + i));
        });
    threads.emplace_back([&cache] {
        for (int i = 0; i < 400; ++i)
            cache.invalidate();
    });
    for (int reader = 0; reader < 2; ++reader)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                if (const auto roster = cache.fresh()) {
                    ++seen;
                    if (!isWhole(*roster))
                        ++torn;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(torn.load(), 0) << "of " << seen.load() << " rosters read";
}

} // namespace
} // namespace vidav
