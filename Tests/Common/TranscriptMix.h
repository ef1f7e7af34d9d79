// JSON Lines in the mix of a long agent session, for the tailer's benchmark and the tests that hold its byte
// check to the full parse: every line of a real Claude Code transcript, its shell tool result again and again
// with outputs of random length up to about 60 KB, task notifications, and now and then a real Codex rollout.
#pragma once

#include <cstddef>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vidav::testing {

/// Writes about `targetBytes` of lines through `write`, the same lines for the same `seed`. A transcript
/// without a shell tool result is refused: with nothing to put the outputs in, they would run together into
/// lines of no JSON, and the mix would measure something else under its name.
inline void writeTranscriptMix(std::string_view claudeTranscript, std::string_view codexRollout,
                               std::size_t targetBytes, unsigned seed,
                               const std::function<void(std::string_view)>& write) {
    constexpr std::string_view resultMarker = R"("type":"tool_result","content":")";
    std::string resultHead, resultTail, others;
    for (std::size_t start = 0, end = 0; (end = claudeTranscript.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        const std::string_view line = claudeTranscript.substr(start, end - start + 1);
        const auto marker = line.find(resultMarker);
        if (marker == std::string_view::npos || !resultHead.empty()) {
            others += line;
            continue;
        }
        const std::size_t open = marker + resultMarker.size();
        resultHead = line.substr(0, open);
        resultTail = line.substr(line.find('"', open));
    }
    if (resultHead.empty())
        throw std::invalid_argument("the Claude transcript for the mix holds no shell tool result");
    std::mt19937 random(seed);
    const std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789 ./:-_=()[]{}<>";
    std::string output;
    std::size_t written = 0;
    for (std::size_t round = 0; written < targetBytes; ++round) {
        write(others);
        written += others.size();
        for (int result = 0; result < 8; ++result) {
            output.clear();
            const std::size_t length = random() % 60'000;
            while (output.size() < length) {
                if (random() % 60 == 0)
                    output += "\\n";
                else
                    output += alphabet[random() % alphabet.size()];
            }
            write(resultHead);
            write(output);
            write(resultTail);
            written += resultHead.size() + output.size() + resultTail.size();
        }
        const std::string task = std::to_string(round);
        const std::string notice =
            R"({"type":"queue-operation","operation":"enqueue","content":"<task-notification>\n<task-id>t)" +
            task + R"(</task-id>\n<tool-use-id>u)" + task +
            R"(</tool-use-id>\n<status>completed</status>\n</task-notification>"})" + "\n";
        write(notice);
        written += notice.size();
        if (round % 4 == 3) {
            write(codexRollout);
            written += codexRollout.size();
        }
    }
}

} // namespace vidav::testing
