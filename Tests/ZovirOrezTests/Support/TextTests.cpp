#include "ZovirOrez/Support/Text.h"

#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/ByteSearch.h"
#include "ZovirOrez/Support/TextCharacters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace vidav {
namespace {

TEST(TextTests, TrimsUnicodeWhiteSpaceAndNewlinesOnly) {
    // Every member of the set at both ends: tab to carriage return, next line, no-break space, ogham space
    // mark, ideographic space (all Zs), line and paragraph separators.
    const std::string set = "\t\n\v\f\r \u0085\u00A0\u1680\u2003\u3000\u2028\u2029";
    EXPECT_EQ(trimmed(set + "a b\nc" + set), "a b\nc");
    EXPECT_EQ(trimmed(set), "");
    EXPECT_EQ(trimmedNonEmpty(set), std::nullopt);
    EXPECT_EQ(trimmedNonEmpty(" x "), "x");

    // Format characters are not white space: zero-width space, byte order mark, zero-width joiner.
    EXPECT_EQ(trimmed("\u200Bx\u200B"), "\u200Bx\u200B");
    EXPECT_EQ(trimmed("\uFEFF x \uFEFF"), "\uFEFF x \uFEFF");
    EXPECT_EQ(trimmed(" \u200D"), "\u200D");

    // Bytes that are no UTF-8 stop the trimming and are kept.
    EXPECT_EQ(trimmed(" \xFF a \xC3 "), "\xFF a \xC3");
    EXPECT_EQ(trimmed(""), "");
}

TEST(TextTests, AcceptsOnlyWellFormedUTF8) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", true}, // two, three and four bytes
        {"\xF4\x8F\xBF\xBF", true},                          // U+10FFFF, the last code point
        {"\x80", false},                                     // a stray continuation byte
        {"\xC3", false},                                     // cut short at the end
        {"\xC3(", false},                                    // a lead byte without its continuation
        {"\xC0\xAF", false},                                 // an overlong "/"
        {"\xE0\x80\xAF", false},                             // another overlong form
        {"\xED\xA0\x80", false},                             // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},                         // past U+10FFFF
        {"\xFF", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isValidUTF8(text), valid) << ::testing::PrintToString(text);
}

// The check passes over ASCII in blocks of 32 bytes: a sequence is judged the same wherever it falls against
// them, at the start or end of a block, across the edge between two, after other non-ASCII text or at the
// very end of the text, where a sequence cut short must still be refused.
TEST(TextTests, JudgesEachSequenceTheSameAtEveryPlaceInTheText) {
    const std::pair<std::string_view, bool> sequences[] = {
        {"\xC3\xA9", true},         // two bytes
        {"\xE2\x9C\x93", true},     // three bytes
        {"\xF0\x9F\x98\x80", true}, // four bytes
        {"\xEF\xBF\xBF", true},     // U+FFFF
        {"\xF4\x8F\xBF\xBF", true}, // U+10FFFF
        {"\xED\x9F\xBF", true},     // U+D7FF, the last before the surrogates
        {"\xEE\x80\x80", true},     // U+E000, the first after them
        {"\x80", false},            // a stray continuation byte
        {"\xBF", false},
        {"\xC0\x80", false}, // overlong forms of two, three and four bytes
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xED\xA0\x80", false}, // surrogates, high and low
        {"\xED\xBF\xBF", false},
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xC3(", false}, // a lead byte whose continuation is ASCII
        {"\xE2\x9C(", false},
        {"\xF0\x9F\x98(", false},
        {"\xFE", false},
        {"\xFF", false},
    };
    // Cut short where the text ends.
    const std::string_view truncated[] = {"\xC3", "\xE2", "\xE2\x9C", "\xF0", "\xF0\x9F", "\xF0\x9F\x98"};
    for (const std::string_view before : {std::string_view(), std::string_view("\xC3\xA9")})
        for (std::size_t place = 0; place <= 70; ++place) {
            const std::string head = std::string(before) + std::string(place, 'a');
            for (const auto& [sequence, valid] : sequences) {
                const std::string text = head + std::string(sequence) + std::string(70 - place, 'b');
                EXPECT_EQ(isValidUTF8(text), valid) << ::testing::PrintToString(text) << " at " << place;
                EXPECT_EQ(isValidUTF8(head + std::string(sequence)), valid)
                    << ::testing::PrintToString(sequence) << " ending the text at " << place;
            }
            for (const std::string_view cut : truncated)
                EXPECT_FALSE(isValidUTF8(head + std::string(cut)))
                    << ::testing::PrintToString(cut) << " cut short at " << place;
        }
}

// The search passes over the text sixteen places at a time: a marker is found wherever it falls against
// them, and a near miss (its inner bytes in place, another byte wrong) is passed over.
TEST(TextTests, FindsAMarkerWhereverItFallsAgainstTheBlocks) {
    for (const std::string_view marker : {std::string_view("\"type\":\""), std::string_view("\"message\":{"),
                                          std::string_view("request_user_input"), std::string_view("\"ab\"")})
        for (std::size_t place = 0; place <= 40; ++place) {
            std::string nearMiss(marker);
            nearMiss.back() = '#';
            const std::string text =
                std::string(place, '"') + nearMiss + std::string(marker) + std::string(40 - place, '"');
            EXPECT_EQ(findBytes(text, marker), place + marker.size()) << marker << " at " << place;
            EXPECT_EQ(findBytes(text, marker, place + marker.size() + 1), std::string_view::npos);
            EXPECT_EQ(findBytes(text.substr(0, text.size() - 40 + place - 1), marker),
                      std::string_view::npos);
        }
}

#if defined(__x86_64__) || defined(__i386__)
TEST(TextTests, TheWideSearchRunsWhereTheCompilersOwnTestSaysTheProcessorHasAVX2) {
    EXPECT_EQ(processorHasAVX2(), __builtin_cpu_supports("avx2") != 0);
}
#endif

TEST(TextTests, FindsBytesWhereverTheyStandAsTheStandardSearchDoes) {
    // Text thick with the needle's first byte and its first pair (a hook payload's source text is thick
    // with quotes and letters), the needle put at every place across
    // the blocks the search compares at once, and searched from every place before and after it.
    for (const std::string_view needle : {std::string_view("\"_source\""), std::string_view("ab")})
        for (std::size_t place = 0; place + needle.size() <= 70; ++place) {
            std::string text(70, needle[0]);
            for (std::size_t at = 1; at + 1 < text.size(); at += 3)
                text[at] = needle[1];
            text.replace(place, needle.size(), needle);
            for (std::size_t from = 0; from <= text.size() + 1; ++from)
                ASSERT_EQ(findBytes(text, needle, from), std::string_view(text).find(needle, from))
                    << needle << " at " << place << " from " << from;
        }
    EXPECT_EQ(findBytes(std::string(100, 'a'), "ab"), std::string_view::npos);
    EXPECT_EQ(findBytes("x", "x"), 0u);
}

TEST(TextTests, FindsTheFirstOfTwoMarkersWhereverEachStandsAsTwoStandardSearchesDo) {
    // Two markers of different lengths in text thick with their inner bytes, each put at every place across
    // three blocks of 64, alone, together and overlapping, searched from every place around them.
    const std::string_view type = "\"type\":\"", prompt = "\"prompt\":\"";
    const auto expectFirst = [&](const std::string& text, std::size_t from) {
        const std::string_view view(text);
        ASSERT_EQ(findEitherBytes(text, type, prompt, from),
                  std::min(view.find(type, from), view.find(prompt, from)))
            << ::testing::PrintToString(text) << " from " << from;
    };
    for (std::size_t place = 0; place <= 200; ++place) {
        std::string text(260, '"');
        for (std::size_t at = 1; at + 1 < text.size(); at += 4) {
            text[at] = at % 8 == 1 ? 't' : 'p';
            text[at + 1] = ':';
        }
        std::string both = text;
        text.replace(place, prompt.size(), prompt);
        both.replace(place, type.size(), type);
        both.replace(std::min(place + 7, both.size() - prompt.size()), prompt.size(), prompt);
        for (const std::string& t : {text, both})
            for (const std::size_t from :
                 {std::size_t{0}, place > 0 ? place - 1 : 0, place, place + 1, place + 8})
                expectFirst(t, from);
    }
    EXPECT_EQ(findEitherBytes(std::string(300, '"'), type, prompt), std::string_view::npos);
}

TEST(TextTests, FindsTheFirstOfSeveralMarkersWhereverEachStandsAsStandardSearchesDo) {
    // Three markers of different lengths, each alone and all together at every place across three blocks of
    // 64, in text thick with their inner bytes, searched from around each place.
    const std::string_view plugin = "_via_plugin", codex = "\"codex\"", transcripts = "agent-transcripts";
    const std::array<std::string_view, 3> markers{plugin, transcripts, codex};
    for (std::size_t place = 0; place <= 200; ++place) {
        std::string text(260, '_');
        for (std::size_t at = 1; at + 1 < text.size(); at += 3) {
            text[at] = at % 2 == 0 ? 'v' : 'o';
            text[at + 1] = at % 2 == 0 ? 'i' : 'x';
        }
        std::vector<std::string> texts;
        for (const std::string_view marker : markers) {
            texts.push_back(text);
            texts.back().replace(place, marker.size(), marker);
        }
        texts.push_back(texts[0]);
        texts.back().replace(std::min(place + 20, text.size() - codex.size()), codex.size(), codex);
        texts.back().replace(std::min(place + 40, text.size() - transcripts.size()), transcripts.size(),
                             transcripts);
        for (const std::string& t : texts)
            for (const std::size_t from : {std::size_t{0}, place > 0 ? place - 1 : 0, place, place + 1}) {
                const std::string_view view(t);
                ASSERT_EQ(
                    findAnyBytes(t, markers, from),
                    std::min({view.find(plugin, from), view.find(codex, from), view.find(transcripts, from)}))
                    << ::testing::PrintToString(t) << " from " << from;
            }
    }
    EXPECT_EQ(findAnyBytes(std::string(300, '_'), markers), std::string_view::npos);
}

TEST(TextTests, LowerCasesUnicodeWithoutTheUsersLocale) {
    const std::pair<std::string, std::string> cases[] = {
        {"ABC def 123", "abc def 123"},
        {"ÀÉÎÕÜ", "àéîõü"},
        {"ΑΒΓ", "αβγ"},
        {"ДОМ", "дом"},
        {"ǅ", "ǆ"},
        // Root rules, not Turkish ones: capital I stays i, dotted capital I keeps its dot as a combining
        // mark.
        {"I", "i"},
        {"\u0130", "i\u0307"},
        {"Ｆｕｌｌ", "ｆｕｌｌ"},
        {"🇫🇷 ÉTÉ", "🇫🇷 été"},
    };
    for (const auto& [text, lower] : cases)
        EXPECT_EQ(lowercased(text), lower) << text;
}

TEST(TextTests, CountsAndCutsWholeGraphemeClusters) {
    const std::string flagFR = "\U0001F1EB\U0001F1F7";
    const std::string flagJP = "\U0001F1EF\U0001F1F5";
    const std::string eAcute = "e\u0301";
    const std::string stacked = "a\u0301\u0302\u0323"; // three combining marks on one letter
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string thumb = "\U0001F44D\U0001F3FD"; // with a skin tone modifier

    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount("abc"), 3u);
    EXPECT_EQ(characterCount(flagFR + flagJP), 2u);
    EXPECT_EQ(characterCount(eAcute + stacked), 2u);
    EXPECT_EQ(characterCount(family + thumb), 2u);
    EXPECT_EQ(characterCount("a\r\nb"), 3u); // CR LF is one character

    const std::string mixed = "x" + flagFR + eAcute + family + stacked + thumb + "y";
    EXPECT_EQ(prefixCharacters(mixed, 0), "");
    EXPECT_EQ(prefixCharacters(mixed, 1), "x");
    EXPECT_EQ(prefixCharacters(mixed, 2), "x" + flagFR);
    EXPECT_EQ(prefixCharacters(mixed, 3), "x" + flagFR + eAcute);
    EXPECT_EQ(prefixCharacters(mixed, 4), "x" + flagFR + eAcute + family);
    EXPECT_EQ(prefixCharacters(mixed, 5), "x" + flagFR + eAcute + family + stacked);
    EXPECT_EQ(prefixCharacters(mixed, 6), "x" + flagFR + eAcute + family + stacked + thumb);
    EXPECT_EQ(prefixCharacters(mixed, 7), mixed);
    EXPECT_EQ(prefixCharacters(mixed, 100), mixed);
    // A run of flags pairs its regional indicators from the start.
    EXPECT_EQ(prefixCharacters(flagFR + flagJP + flagFR, 2), flagFR + flagJP);
    EXPECT_EQ(prefixCharacters("a\r\nb", 2), "a\r\n");
}

TEST(TextTests, WithoutABreakIteratorCountsAndCutsFailInsteadOfGuessing) {
    // ICU builds this thread's iterator once; a null one stands for the build having failed.
    EXPECT_EQ(characterCount("abc", nullptr), std::nullopt);
    EXPECT_EQ(prefixCharacters("abc", 2, nullptr), std::nullopt);
    EXPECT_EQ(prefixCharacters("abc", 100, nullptr), std::nullopt) << "not the whole text";
    // Nothing to count or cut needs no rules.
    EXPECT_EQ(characterCount("", nullptr), 0u);
    EXPECT_EQ(prefixCharacters("", 3, nullptr), "");
    EXPECT_EQ(prefixCharacters("abc", 0, nullptr), "");
}

TEST(TextTests, StandardizesPathsLexically) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/", "/a/b"},
        {"/a//b/./c", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/a/../../..", "/"},
        {"/..", "/"},
        {"/", "/"},
        {"//", "/"},
        {"~", "/home/u"},
        {"~/", "/home/u"},
        {"~/x/../y/", "/home/u/y"},
        {"~other/x", "~other/x"},
        {"a/./b/", "a/b"},
        {"a/../..", ".."},
        {"./", "."},
        {"", ""},
        {"/a/b~/c", "/a/b~/c"},
    };
    for (const auto& [path, standard] : cases)
        EXPECT_EQ(standardizedPath(path, "/home/u/"), standard) << '"' << path << '"';
}

TEST(TextTests, PrecomposesToNormalizationFormC) {
    const std::pair<std::string, std::string> cases[] = {
        {"/Users/e\u0301/.claude", "/Users/\u00E9/.claude"},
        {"/Users/\u00E9/.claude", "/Users/\u00E9/.claude"},
        {"\u1100\u1161", "\uAC00"},
        // Canonical singletons: the ohm sign becomes omega, the angstrom sign A with a ring.
        {"\u2126 \u212B", "\u03A9 \u00C5"},
        // Compatibility forms are not folded: the fi ligature and full-width letters stay.
        {"\uFB01 \uFF21", "\uFB01 \uFF21"},
        {"plain ascii", "plain ascii"},
        {"", ""},
        // Bytes that are no UTF-8 are returned as they are, not replaced.
        {"e\u0301\xFF", "e\u0301\xFF"},
    };
    for (const auto& [text, composed] : cases)
        EXPECT_EQ(precomposed(text), composed) << text;
}

// Texts a shell would otherwise take apart: the remote socket path and the chained status-line command are
// pasted into command lines with this quoting, so each must come back from a real shell byte for byte.
TEST(TextTests, ShellQuotingGivesEveryHostileTextBackThroughARealShell) {
    const std::string_view hostile[] = {
        "",
        "plain",
        "echo 'hi'",
        "'",
        "''",
        "it's $(x).sock",
        "/tmp/it's.sock",
        "a\\b\\",
        "\\'",
        "$HOME ${PATH} $((1+1))",
        "`id` $(id)",
        "\"double\" and 'single' together",
        "line one\nline two\n",
        "tab\there; rm -rf nowhere & wait | cat > /dev/null",
        "* ? [a] ~ # !",
        "-n",
        "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80",
        "\xFF no UTF-8",
    };
    for (const std::string_view text : hostile) {
        const CapturedRun echoed =
            runCaptured({"/bin/sh", {"-c", "printf %s " + shellQuoted(text)}, environmentWith({})}, 10);
        EXPECT_EQ(echoed.status, 0) << text << ": " << echoed.standardError;
        EXPECT_EQ(echoed.standardOutput, text);
        const CapturedRun word =
            runCaptured({"/bin/sh", {"-c", "printf %s " + shellWord(text)}, environmentWith({})}, 10);
        EXPECT_EQ(word.standardOutput, text) << shellWord(text);
    }
    // A plain path stays bare; anything else takes the quoting above.
    EXPECT_EQ(shellWord("/home/u/.vidav/vidav-bridge"), "/home/u/.vidav/vidav-bridge");
    EXPECT_EQ(shellWord("/home/a b"), "'/home/a b'");
    EXPECT_EQ(shellWord("~/x"), "'~/x'");
    // The form written into the agents' files: a quote closes, stands in double quotes and reopens.
    EXPECT_EQ(shellQuoted("echo 'hi'"), R"('echo '"'"'hi'"'"'')");
    EXPECT_EQ(shellQuoted(""), "''");
}

} // namespace
} // namespace vidav
