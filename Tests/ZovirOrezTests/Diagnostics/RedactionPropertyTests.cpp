// The seeded random twin of the diagnostics redaction's fuzz target: texts of quotes, escapes, schemes,
// header names, key blocks and commands, with every credential form planted in them.
#include "RedactionProperty.h"

#include "ZovirOrez/Diagnostics/DiagnosticsRedactor.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(RedactionPropertyTest, RandomTextsAroundPlantedSecretsKeepTheProperty) {
    static const std::vector<std::string> pieces = {"\"",
                                                    "'",
                                                    "\\",
                                                    ":",
                                                    "@",
                                                    "://",
                                                    " ",
                                                    "\n",
                                                    "\r\n",
                                                    "\\\n",
                                                    "=",
                                                    " = ",
                                                    ",",
                                                    "{",
                                                    "}",
                                                    "[",
                                                    "Bearer ",
                                                    "bearer\t",
                                                    "Bearer",
                                                    "Basic ",
                                                    "X-Api-Token",
                                                    "api_key",
                                                    "\"token\":",
                                                    "\"auth\": ",
                                                    "\"headers\": ",
                                                    "Authorization: ",
                                                    "deploy key:",
                                                    "key:",
                                                    "password",
                                                    "--token",
                                                    "-p",
                                                    "-su",
                                                    "mysql ",
                                                    "sshpass ",
                                                    "-----BEGIN OPENSSH PRIVATE KEY-----",
                                                    "-----END OPENSSH PRIVATE KEY-----",
                                                    "Private-Lines: 2",
                                                    "redis://",
                                                    "sk-",
                                                    "ghp_",
                                                    "xoxb-",
                                                    "eyJhbGciOiJIUzI1NiJ9.",
                                                    "AKIA",
                                                    "%0A",
                                                    "%3A",
                                                    "abc",
                                                    "12345678",
                                                    "~",
                                                    "/",
                                                    "\xC3\xA9",
                                                    std::string(1, '\0'),
                                                    "monkey:"};
    EXPECT_EQ(RedactionProperty::violation("", RedactionProperty::plantedForms()), std::nullopt);
    // Each text with a window of the forms, the windows going round the list several times.
    for (unsigned seed = 0; seed < 100; ++seed) {
        std::mt19937 random(seed);
        std::string text;
        for (int count = std::uniform_int_distribution<int>(0, 40)(random); count > 0; --count)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        const auto forms = RedactionProperty::formWindow(seed * RedactionProperty::fuzzWindow,
                                                         RedactionProperty::fuzzWindow);
        ASSERT_EQ(RedactionProperty::violation(text, forms), std::nullopt) << "seed " << seed << ": " << text;
    }
}

TEST(RedactionPropertyTest, OrdinaryTextsBetweenThePlantedFormsStayAsTheyAre) {
    // Each ordinary text on lines of its own after each form in turn: what the forms' rules read past their
    // own lines (a value on the next line) must not reach it.
    std::string text;
    const auto& forms = RedactionProperty::plantedForms();
    const auto& ordinary = RedactionProperty::ordinaryTexts();
    for (std::size_t index = 0; index < forms.size(); ++index)
        text += forms[index].text + "\n" + ordinary[index % ordinary.size()] + "\n";
    const std::string redacted = DiagnosticsRedactor::redactSecretText(text);
    EXPECT_EQ(RedactionProperty::leftSecret("", redacted, forms), std::nullopt);
    std::size_t from = 0;
    for (std::size_t index = 0; index < forms.size(); ++index) {
        const std::string line = "\n" + ordinary[index % ordinary.size()] + "\n";
        const std::size_t found = redacted.find(line, from);
        ASSERT_NE(found, std::string::npos) << "after " << forms[index].text << ":\n"
                                            << redacted.substr(from, 400);
        from = found + line.size() - 1;
    }
    for (const std::string& each : ordinary)
        EXPECT_EQ(DiagnosticsRedactor::redactSecretText(each), each);
}

TEST(RedactionPropertyTest, LongRunsOfWhatBeginsACredentialAreReadInOnePass) {
    // Each text is 128 KiB of one form's start over and over, where a rule that read on from every start
    // would read the rest of the text each time: about ten billion steps rather than a few million.
    const std::vector<std::string> repeated = {"sk-",
                                               "glpat-",
                                               "AIza-",
                                               "eyJaaaaaaaaaa.",
                                               "token=",
                                               "--token=",
                                               "a-key:",
                                               "key: ",
                                               "://h/",
                                               "-----BEGIN ",
                                               "a-",
                                               "&token=",
                                               "password = ",
                                               "Bearer\n",
                                               "mysql -p",
                                               "%41",
                                               "'token': '",
                                               "\"headers\": {",
                                               "\"auth\": {",
                                               "\"x\": \"",
                                               "https://a:b@",
                                               "-----END ",
                                               "\\n",
                                               "Private-Lines: 1\n",
                                               "-----BEGIN PRIVATE KEY-----x",
                                               "xoxb-",
                                               "key:\n",
                                               "DB_PASS = "};
    constexpr std::size_t size = std::size_t{128} << 10;
    for (const std::string& unit : repeated) {
        std::string text;
        while (text.size() < size)
            text += unit;
        const auto start = std::chrono::steady_clock::now();
        const std::string redacted = DiagnosticsRedactor::redactSecretText(text);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A generous bound for a loaded machine and the sanitizers: a linear pass takes a few hundredths.
        EXPECT_LT(seconds, 5.0) << unit;
        EXPECT_LE(DiagnosticsRedactor::redactSecretText(redacted).size(), redacted.size()) << unit;
    }
}

} // namespace
} // namespace vidav

namespace vidav {
namespace {

double secondsToRedact(const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    const std::string redacted = DiagnosticsRedactor::redactSecretText(text);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(DiagnosticsRedactor::redactSecretText(redacted).size(), redacted.size());
    return seconds;
}

TEST(RedactionCostTest, AMebibyteOfEachRepeatedOpeningCostsAboutFourTimesAQuarterOfIt) {
    // The archive reads up to 4 MiB of the log, so a rule that reads on from each of its openings to the end
    // of the text (a quadratic cost) would hold the export for minutes. A cost in proportion to the text
    // makes 1 MiB four times 256 KiB of the same text, a quadratic one sixteen times: the bound between them
    // holds on a busy machine with the sanitizers, whatever its speed.
    const std::vector<std::string> openings = {"?token=",
                                               "?key=",
                                               "&sig=",
                                               "?password=",
                                               ";Password=",
                                               "Password=a;",
                                               "DB_PASSWORD=a'",
                                               "x=a\"}",
                                               "'abc'd",
                                               "://a:p@",
                                               "postgres://a:p@s@",
                                               "secret: |\n ",
                                               "PASSWORD=\"\n",
                                               "machine h password ",
                                               "config set token ",
                                               "docker login -p ",
                                               "7z -p",
                                               "htpasswd -b ",
                                               "echo x | --with-token ",
                                               "bot12345:",
                                               "SG.aaaaaaaaaaaaaaaaaaaa.",
                                               "X-Api-Key: a\"",
                                               "--password a\""};
    constexpr std::size_t whole = std::size_t{1} << 20;
    for (const std::string& unit : openings) {
        std::string text;
        while (text.size() < whole)
            text += unit;
        const std::string quarter = text.substr(0, whole / 4);
        double quarterSeconds = secondsToRedact(quarter);
        double wholeSeconds = secondsToRedact(text);
        // A slow moment of the machine is measured again; a quadratic cost stays over the bound.
        const auto bound = [&] { return 8 * quarterSeconds + 0.05; };
        if (wholeSeconds > bound()) {
            quarterSeconds = std::max(quarterSeconds, secondsToRedact(quarter));
            wholeSeconds = std::min(wholeSeconds, secondsToRedact(text));
        }
        EXPECT_LT(wholeSeconds, bound()) << JSONValue(unit).dump() << ": 1 MiB took " << wholeSeconds
                                         << " s, 256 KiB " << quarterSeconds << " s";
    }
}

} // namespace
} // namespace vidav
