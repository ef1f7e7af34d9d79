#include "ZovirOrez/Support/LRUCache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

TEST(LRUCache, DropsTheEntryUsedLongestAgoOnceFull) {
    LRUCache<std::string, int> cache(2);
    cache.put("a", 1);
    cache.put("b", 2);
    EXPECT_EQ(cache.get("a"), 1); // "b" is now the least recently used
    cache.put("c", 3);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.get("b"), std::nullopt);
    EXPECT_EQ(cache.get("a"), 1);
    EXPECT_EQ(cache.get("c"), 3);

    // Storing under a known key replaces the value and counts as a use, without growing.
    cache.put("a", 10);
    cache.put("d", 4);
    EXPECT_EQ(cache.get("a"), 10);
    EXPECT_EQ(cache.get("c"), std::nullopt);
    EXPECT_EQ(cache.size(), 2u);

    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.get("a"), std::nullopt);
}

TEST(LRUCache, StaysBoundedUnderConcurrentUse) {
    LRUCache<int, int> cache(64);
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back([&cache, thread] {
            for (int index = 0; index < 2000; ++index) {
                const int key = thread * 10'000 + index;
                cache.put(key, index);
                const auto value = cache.get(key);
                EXPECT_TRUE(!value || *value == index);
            }
        });
    threads.clear();
    EXPECT_EQ(cache.size(), 64u);
}

} // namespace
} // namespace vidav
