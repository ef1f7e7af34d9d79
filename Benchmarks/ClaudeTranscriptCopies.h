// Real Claude Code records in bulk: the transcript Claude Code wrote during one turn, copied again and again
// as if each copy were a later turn, every id in it fresh and every time moved to the copy's own. The bytes
// are the agent's own, so a benchmark over them meets the records' real mix of lengths, keys, escapes and
// non-ASCII text.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::benchmarks {

class ClaudeTranscriptCopies {
public:
    /// Finds the ids and times of `transcript` once; each copy then rewrites only those bytes.
    explicit ClaudeTranscriptCopies(std::string transcript) : original_(std::move(transcript)) {
        findIds();
        findTimes();
        if (ids_.empty() || times_.empty()) {
            std::fprintf(stderr, "the Claude transcript for the copies holds no ids or no times\n");
            std::abort();
        }
    }

    std::size_t size() const { return original_.size(); }

    /// The time from the transcript's first record to its last.
    std::chrono::milliseconds span() const { return span_; }

    /// The copy numbered `number`, its first record at `start`. The same original id reads the same within
    /// a copy, so that the records' links to each other hold; no two copies share one.
    std::string_view copy(std::uint64_t number, std::chrono::system_clock::time_point start) {
        copy_ = original_;
        for (const std::size_t at : ids_) {
            // The last twelve hex digits of each id, moved by an amount of the copy's own.
            std::uint64_t digits = std::strtoull(original_.substr(at, 12).c_str(), nullptr, 16);
            digits = (digits + (number + 1) * 0x9E3779B97F4Aull) & 0xFFFFFFFFFFFFull;
            char text[13];
            std::snprintf(text, sizeof text, "%012llx", static_cast<unsigned long long>(digits));
            copy_.replace(at, 12, text, 12);
        }
        for (const Time& time : times_)
            writeTime(start + time.sinceFirst, copy_.data() + time.at);
        return copy_;
    }

private:
    struct Time {
        std::size_t at = 0; // where its 24 bytes stand
        std::chrono::milliseconds sinceFirst{};
    };

    static bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

    /// Where the last twelve digits of each id stand: the uuids (session, record, prompt and request ids)
    /// and the API's message and tool-use ids.
    void findIds() {
        const std::string_view text = original_;
        for (std::size_t at = 0; at + 36 <= text.size(); ++at) {
            bool uuid = true;
            for (std::size_t i = 0; i < 36 && uuid; ++i)
                uuid = (i == 8 || i == 13 || i == 18 || i == 23) ? text[at + i] == '-' : isHex(text[at + i]);
            if (uuid && (at == 0 || !isHex(text[at - 1])) &&
                (at + 36 == text.size() || !isHex(text[at + 36]))) {
                ids_.push_back(at + 24);
                at += 35;
            }
        }
        for (const std::string_view prefix : {std::string_view("\"msg_"), std::string_view("\"toolu_")}) {
            for (std::size_t at = text.find(prefix); at != std::string_view::npos;
                 at = text.find(prefix, at + 1)) {
                std::size_t end = at + prefix.size();
                while (end < text.size() && isHex(text[end]))
                    ++end;
                if (end - (at + prefix.size()) >= 12)
                    ids_.push_back(end - 12);
            }
        }
    }

    /// Every record's time, "YYYY-MM-DDTHH:MM:SS.mmmZ", and how long after the first it is.
    void findTimes() {
        constexpr std::string_view key = "\"timestamp\":\"";
        const std::string_view text = original_;
        std::vector<std::chrono::sys_time<std::chrono::milliseconds>> stamps;
        for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
            const std::size_t value = at + key.size();
            unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
            if (value + 24 > text.size() || text[value + 23] != 'Z' ||
                std::sscanf(text.data() + value, "%4u-%2u-%2uT%2u:%2u:%2u.%3u", &year, &month, &day, &hour,
                            &minute, &second, &millisecond) != 7)
                continue;
            const std::chrono::sys_days date = std::chrono::year_month_day{
                std::chrono::year{static_cast<int>(year)}, std::chrono::month{month}, std::chrono::day{day}};
            stamps.push_back(date + std::chrono::hours{hour} + std::chrono::minutes{minute} +
                             std::chrono::seconds{second} + std::chrono::milliseconds{millisecond});
            times_.push_back({value, {}});
        }
        if (stamps.empty())
            return;
        const auto first = *std::min_element(stamps.begin(), stamps.end());
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            times_[i].sinceFirst = stamps[i] - first;
            span_ = std::max(span_, times_[i].sinceFirst);
        }
    }

    static void writeTime(std::chrono::system_clock::time_point time, char* to) {
        const auto stamp = std::chrono::floor<std::chrono::milliseconds>(time);
        const auto day = std::chrono::floor<std::chrono::days>(stamp);
        const std::chrono::year_month_day date{day};
        const std::chrono::hh_mm_ss clock{stamp - day};
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                      static_cast<int>(clock.seconds().count()),
                      static_cast<int>(clock.subseconds().count()));
        std::copy_n(text, 24, to);
    }

    std::string original_;
    std::string copy_;
    std::vector<std::size_t> ids_;
    std::vector<Time> times_;
    std::chrono::milliseconds span_{};
};

} // namespace vidav::benchmarks
