// The seeded random twin of the core readers' fuzz target, with the inputs that once broke them.
#include "CoreReaderProperty.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

class RandomReaderText {
public:
    explicit RandomReaderText(unsigned seed) : random_(seed) {}

    std::string options() {
        JSONValue options = JSONValue::array();
        for (int i = pick(5); i > 0; --i) {
            JSONValue option = JSONValue::object();
            if (const int label = pick(6); label < 4)
                option["label"] = std::vector<std::string>{"", "staging", "production", "staging"}[label];
            else if (label == 4)
                option["label"] = 5;
            if (const int description = pick(6); description < 3)
                option["description"] =
                    std::vector<std::string>{"", "Customers see it at once", "safe"}[description];
            else if (description == 3)
                option["description"] = 3;
            options.push_back(std::move(option));
        }
        return pick(2) ? compactJSON(options)
                       : compactJSON(JSONValue{{"question", "Q"}, {"options", std::move(options)}});
    }

    std::string agentList() {
        static const std::vector<std::string> starts = {"1700000000250",
                                                        "9300000000000",
                                                        "1e300",
                                                        "9223372036854",
                                                        "9223372036855",
                                                        "9223372036854.5",
                                                        "1.5",
                                                        "-5",
                                                        "0",
                                                        "1e19",
                                                        "\"1700000000000\""};
        std::string rows;
        for (int i = pick(4); i > 0; --i)
            rows += std::string(rows.empty() ? "" : ",") + "{\"pid\":" + std::to_string(pick(50) + 2) +
                    ",\"sessionId\":\"s\",\"startedAt\":" + starts[static_cast<std::size_t>(pick(11))] + "}";
        return pick(3) ? "[" + rows + "]" : (rows.empty() ? "{}" : rows.substr(0, rows.find('}') + 1));
    }

    std::string folder() {
        static const std::vector<std::string> pieces = {"/",      "/", " ", "\t", "\n",
                                                        "my dir", "d", ".", "..", "~"};
        std::string path;
        for (int i = pick(7) + 1; i > 0; --i)
            path += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
        return path;
    }

private:
    int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

    std::mt19937 random_;
};

TEST(CoreReaderPropertyTest, TheInputsThatBrokeTheReadersKeepTheProperty) {
    const std::vector<std::string> inputs = {
        R"([{"label":"staging"},{"label":"production","description":"Customers see it at once"}])",
        R"([{"pid":42,"startedAt":1e300}])",
        R"([{"pid":42,"startedAt":9300000000000}])",
        R"({"pid":42,"sessionId":"s","startedAt":9300000000000})",
        "/home/u/my dir /",
        "/x/d ",
        "d9\xff// / /// / /// // / /// / /// /",
    };
    for (const std::string& input : inputs)
        EXPECT_EQ(CoreReaderProperty::violation(input), std::nullopt) << input;
}

TEST(CoreReaderPropertyTest, RandomTextsKeepTheProperty) {
    RandomReaderText generator(122);
    for (int round = 0; round < 3000; ++round) {
        for (const std::string& text : {generator.options(), generator.agentList(), generator.folder()})
            ASSERT_EQ(CoreReaderProperty::violation(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace vidav
