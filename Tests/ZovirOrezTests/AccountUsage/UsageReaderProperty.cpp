#include "UsageReaderProperty.h"

#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"
#include "ZovirOrez/AccountUsage/CodexUsageReader.h"

#include <array>
#include <cstdint>

namespace vidav::UsageReaderProperty {

namespace {

constexpr std::int64_t largestCount = std::int64_t{1} << 53;

std::array<std::int64_t, 5> fields(const ClaudeUsageTotals& totals) {
    return {totals.inputTokens, totals.outputTokens, totals.cacheCreationTokens, totals.cacheReadTokens,
            totals.messageCount};
}

} // namespace

std::optional<std::string> violation(std::string_view text) {
    ClaudeUsageTotals total;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (const auto usage = ClaudeUsageScanner::parseAssistantUsage(text.substr(start, end - start))) {
            for (const std::int64_t count : fields(usage->usage))
                if (count < 0 || count > largestCount)
                    return "usage: a line gave the count " + std::to_string(count);
            // Summed a thousand times over, as a long transcript of such lines would be.
            for (int repeat = 0; repeat < 1024; ++repeat)
                total += usage->usage;
        }
        start = end + 1;
    }
    for (const std::int64_t count : fields(total))
        if (count < 0)
            return "usage: the totals reached " + std::to_string(count);

    const TimePoint now{std::chrono::seconds{1'700'000'000}};
    const auto tail = CodexUsageReader::parseTail(text, now);
    if (const auto longer = CodexUsageReader::parseTail("{\"x\":1}\n" + std::string(text), now);
        tail.has_value() != longer.has_value())
        return std::string("codex: a line before the tail changed whether it holds limits");
    (void)AccountUsageParser::parseIdentity(text);
    return std::nullopt;
}

} // namespace vidav::UsageReaderProperty
