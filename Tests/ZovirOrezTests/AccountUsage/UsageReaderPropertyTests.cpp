// The seeded random twin of the usage readers' fuzz target, with the inputs that once broke them.
#include "UsageReaderProperty.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

// Transcript lines and rollout lines with counts of every size and sign, some cut short.
std::string randomUsageText(unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    static const std::vector<std::string> counts = {"0",
                                                    "10",
                                                    "-5",
                                                    "9007199254740992",
                                                    "9007199254740993",
                                                    "9223372036854775807",
                                                    "18446744073709551615",
                                                    "1e300",
                                                    "2.5",
                                                    "\"7\"",
                                                    "null"};
    std::string text;
    for (std::size_t line = pick(8) + 1; line > 0; --line) {
        std::string row;
        if (pick(3) > 0) {
            row = R"({"type":"assistant","timestamp":"2026-12-01T10:00:00Z","message":{"id":"m)" +
                  std::to_string(pick(4)) + R"(","usage":{)";
            for (const char* key :
                 {"input_tokens", "output_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"})
                if (pick(4) > 0)
                    row += std::string("\"") + key + "\":" + counts[pick(counts.size())] + ",";
            row += R"("x":0}}})";
        } else {
            row = R"({"timestamp":"2026-12-01T10:00:00Z","type":"event_msg","payload":{"type":"token_count",)"
                  R"("rate_limits":{"limit_id":"codex","primary":{"used_percent":)" +
                  counts[pick(counts.size())] + R"(,"window_minutes":300,"resets_at":)" +
                  counts[pick(counts.size())] + "}}}}";
        }
        if (pick(6) == 0)
            row.resize(pick(row.size()));
        text += row + "\n";
    }
    return text;
}

TEST(UsageReaderPropertyTest, RandomTranscriptsAndRolloutsKeepTheProperty) {
    const std::vector<std::string> inputs = {
        // Two lines whose input counts summed past the largest 64-bit count.
        R"({"type":"assistant","timestamp":"2026-12-01T10:00:00Z","message":{"id":"a","usage":{"input_tokens":9223372036854775807}}})"
        "\n"
        R"({"type":"assistant","timestamp":"2026-12-01T10:00:01Z","message":{"id":"b","usage":{"input_tokens":10}}})",
    };
    for (const std::string& input : inputs)
        EXPECT_EQ(UsageReaderProperty::violation(input), std::nullopt) << input;
    for (unsigned seed = 0; seed < 300; ++seed) {
        const std::string text = randomUsageText(seed);
        ASSERT_EQ(UsageReaderProperty::violation(text), std::nullopt) << "seed " << seed << ":\n" << text;
    }
}

} // namespace
} // namespace vidav
