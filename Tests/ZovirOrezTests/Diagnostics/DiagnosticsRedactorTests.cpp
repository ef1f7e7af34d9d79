#include "ZovirOrez/Diagnostics/DiagnosticsRedactor.h"

#include <gtest/gtest.h>

#include <string>

namespace vidav {
namespace {

using namespace DiagnosticsRedactor;

JSONValue json(std::string_view text) {
    return *parseJSON(text);
}

TEST(DiagnosticsRedactorTests, ReplacesTheHomeOnlyAsAWholePathComponent) {
    struct Case {
        std::string_view text;
        std::string_view home;
        std::string_view expected;
    };
    const Case cases[] = {
        {"/home/ann/x", "/home/ann", "~/x"},
        {"at /home/ann", "/home/ann", "at ~"},
        {"/home/ann is", "/home/ann", "~ is"},
        {"\"/home/ann\"", "/home/ann", "\"~\""},
        {"/home/ann:/bin", "/home/ann", "~:/bin"},
        {"/home/anna and /home/ann.old and /home/ann_x /home/ann-x", "/home/ann",
         "/home/anna and "
         "/home/ann.old and "
         "/home/ann_x /home/ann-x"},
        {"file:///home/ann/Desktop", "/home/ann", "~/Desktop"},
        {"/home/anna then /home/ann/a:/home/ann", "/home/ann", "/home/anna then ~/a:~"},
        {"/home/ann/x", "/home/ann/", "~/x"},
        {"/home/ann/x", "/home/ann//", "~/x"},
        {"/home/ann/x", "/", "/home/ann/x"},
        {"/home/ann/x", "", "/home/ann/x"},
        {"/Home/Ann/x", "/home/ann", "/Home/Ann/x"},
        {"a.b /tmp/h(1)/f", "/tmp/h(1)", "a.b ~/f"}, // the home is literal text, not a pattern
    };
    for (const Case& c : cases)
        EXPECT_EQ(redactHome(c.text, c.home), c.expected) << c.text << " with " << c.home;
}

TEST(DiagnosticsRedactorTests, TellsCredentialsFromOrdinaryText) {
    const std::pair<std::string_view, bool> cases[] = {
        {"see Authorization: Bearer abcdef123456 for details", true},
        {"bearer   ABCDEFGH", true},
        {"Bearer short", false},
        {"abearer abcdefghijk", false},
        {"sk-ant-api03-abcdefgh", true},
        {"key=sk-abcdefgh", true},
        {"sk-abc", false},
        {"task-abcdefghijk", false},
        {"ghp_0123456789abcdef", true},
        {"GHP_0123456789ABCDEF", true},
        {"ghp_012345678", false},
        {"xghp_0123456789abcdef", false},
        {"https://u:p@h", true},
        {"https://u@h", false},
        {"https://h/a:b@c", false},
        {"plain text with a: colon and @at", false},
        {"", false},
    };
    for (const auto& [text, secret] : cases)
        EXPECT_EQ(looksLikeSecretValue(text), secret) << text;

    EXPECT_EQ(
        redactSecretText("curl -H 'Authorization: Bearer tok_12345678' https://bob:hunter2@example.org/x "
                         "ghp_0123456789abcdef sk-proj-abcdefgh."),
        "curl -H 'Authorization: Bearer [redacted]' https://[redacted]@example.org/x [redacted] [redacted].");
    EXPECT_EQ(redactSecretText("nothing to hide"), "nothing to hide");
}

TEST(DiagnosticsRedactorTests, EachCredentialEndsWhereItsFormEnds) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        // A URL's password with no user before it, as services without users are written.
        {"connecting to redis://:hunter2-secret-pw@cache.local:6379/0 failed",
         "connecting to redis://[redacted]@cache.local:6379/0 failed"},
        {"redis://cache.local:6379/0", "redis://cache.local:6379/0"},
        // A bearer token ends at a quote, so the next one is a credential of its own.
        {R"({"headers":{"Authorization":"Bearer abcdefgh12345678","Proxy-Authorization":"Bearer SECRETTOKEN123"}})",
         R"({"headers":{"Authorization":"Bearer [redacted]","Proxy-Authorization":"Bearer [redacted]"}})"},
        {"Bearer abc.def-ghi_jkl~mno+pq/rs== next", "Bearer [redacted] next"},
        {"Bearer abcdefgh12345678, Bearer SECRETTOKEN123", "Bearer [redacted], Bearer [redacted]"},
        // Headers whose names carry secrets, bare in a command or quoted as JSON in a log line.
        {"curl -H 'X-Api-Token: tok-0123456789' https://example.org",
         "curl -H 'X-Api-Token: [redacted]' https://example.org"},
        {"curl -H \"api-key: k3y-0123\" -H \"X-Goog-Api-Key: AIzaSyPLANTED\" https://example.org",
         "curl -H \"api-key: [redacted]\" -H \"X-Goog-Api-Key: [redacted]\" https://example.org"},
        {"X-Goog-Api-Key:AIzaSyPLANTED", "X-Goog-Api-Key:[redacted]"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: [redacted]"},
        {R"(sent {"x-api-token": "tok \" quoted", "n": 1})", R"(sent {"x-api-token": "[redacted]", "n": 1})"},
        // Ordinary words and counts are not headers.
        {"monkey: banana", "monkey: banana"},
        {R"({"tokenCount": 5})", R"({"tokenCount": 5})"},
        {"the key to this: patience", "the key to this: patience"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(redactSecretText(text), expected) << text;
}

TEST(DiagnosticsRedactorTests, AValueRunsToTheEndOfItsExtentAndTheTextAroundItStays) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        // An unquoted value runs to the next blank, a quote, backslash or backtick inside it too; what
        // closes around it stays.
        {"DB_PASSWORD=Zx9'rest ./migrate", "DB_PASSWORD=[redacted] ./migrate"},
        {"password=abc\\rest api_key=abc`rest --password a\"rest -v",
         "password=[redacted] api_key=[redacted] --password [redacted] -v"},
        {R"({"cmd": "TOKEN=abc"})", R"({"cmd": "TOKEN=[redacted]"})"},
        {"export API_TOKEN='abc'def && make", "export API_TOKEN='[redacted] && make"},
        // A connection string's value runs to its ";", blanks and quotes in it too.
        {"Server=db;Password=Zx9' r;Encrypt=yes", "Server=db;Password=[redacted];Encrypt=yes"},
        {"Password=Zx9 r;Server=db", "Password=[redacted];Server=db"},
        // A URL's credentials run to the last "@" of its authority; a user alone or a port stays.
        {"postgres://ann:p@ss@db.example.org:5432/app", "postgres://[redacted]@db.example.org:5432/app"},
        {R"({"a": "https://ann:pw@h","b": "ann@example.org"})",
         R"({"a": "https://[redacted]@h","b": "ann@example.org"})"},
        {"https://u@h:8080/x ssh://git@example.org:22/r", "https://u@h:8080/x ssh://git@example.org:22/r"},
        // A YAML block scalar's indented lines, and a quoted value over two lines.
        {"secret: |\n  one\n\n  two\nafter: ok", "secret: |\n  [redacted]\nafter: ok"},
        {"  - token: >-\n      one\n    next: 1", "  - token: >-\n      [redacted]\n    next: 1"},
        {"steps: |\n  make test", "steps: |\n  make test"},
        {"PASSWORD=\"one\ntwo\" next", "PASSWORD=\"[redacted]\" next"},
        // A .netrc's password after its keywords, not in a sentence.
        {"machine h\n  login ann\n  password pw\nthe password reset",
         "machine h\n  login ann\n  password [redacted]\nthe password reset"},
        {"default login ann password pw", "default login ann password [redacted]"},
        // A tool's configuration set under a secret name; other names stay.
        {"aws configure set aws_secret_access_key s3 && aws configure set region eu-west-1",
         "aws configure set aws_secret_access_key [redacted] && aws configure set region eu-west-1"},
        // Tools' password options on their own lines; the same letters elsewhere stay.
        {"docker login -u ann -p pw registry.io\ndocker run -p 8080:80 app",
         "docker login -u ann -p [redacted] registry.io\ndocker run -p 8080:80 app"},
        {"zip -rP pw out.zip d; 7z a -ppw o.7z; redis-cli -a pw ping",
         "zip -rP [redacted] out.zip d; 7z a -p[redacted] o.7z; redis-cli -a [redacted] ping"},
        {"openssl enc -k pw -in a; htpasswd -bc f ann pw; htpasswd -nb ann pw",
         "openssl enc -k [redacted] -in a; htpasswd -bc f ann [redacted]; htpasswd -nb ann [redacted]"},
        {"curl -sb 'sid=x' https://h; echo tok | gh auth login --with-token",
         "curl -sb '[redacted]' https://h; echo [redacted] | gh auth login --with-token"},
        {"SSHPASS=pw sshpass -e ssh h", "SSHPASS=[redacted] sshpass -e ssh h"},
        // A chat bot's token in its URL's path, and vendors' tokens by their prefixes.
        {"https://api.telegram.org/bot123456789:AAHabcdefghijklmnopqrstuvwxyz012/sendMessage",
         "https://api.telegram.org/bot[redacted]/sendMessage"},
        {"sk_live_abcdefghij0123 SG.abcdefghijklmnop0123.abcdefghijklmnop0123 glrt-abcdefghijklmnopqrst",
         "[redacted] [redacted] [redacted]"},
        // A count under a name that only holds a secret word stays a number.
        {"max_tokens: 4096\npassword: 1234", "max_tokens: 4096\npassword: [redacted]"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(redactSecretText(text), expected) << text;
    // An MCP server's arguments are read after its command, whose "-p" is then mysql's.
    const JSONValue server = *parseJSON(R"({"command": "mysql", "args": ["-u", "root", "-ppw", "app"]})");
    EXPECT_EQ(redactSecrets(server)["args"], JSONValue::array({"-u", "root", "[redacted]", "app"}));
}

TEST(DiagnosticsRedactorTests, FindsCredentialsByTheNamesAndShapesAroundThemAndLeavesOrdinaryTextReadable) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        // Flags whose names hold a secret word, their value after "=" or as the next word.
        {"run --auth=abc --token xyz --api-key 'q r' --client-secret=s1 -p 1",
         "run --auth=[redacted] --token [redacted] --api-key '[redacted]' --client-secret=[redacted] -p 1"},
        {"curl -u ann:pw --user bob:pw2 -u ann", "curl -u [redacted] --user [redacted] -u ann"},
        {"run --max-tokens 4000 --keyboard us --author ann --token --verbose",
         "run --max-tokens 4000 --keyboard us --author ann --token --verbose"},
        // Query values and assignments of secret names; other parameters and counts stay.
        {"GET /x?page=2&access_token=abc&sort=key#t", "GET /x?page=2&access_token=[redacted]&sort=key#t"},
        {"GITHUB_TOKEN=abc AWS_SECRET_ACCESS_KEY='d e' tokenCount=5 max_tokens=9 key=v",
         "GITHUB_TOKEN=[redacted] AWS_SECRET_ACCESS_KEY='[redacted]' tokenCount=5 max_tokens=9 "
         "key=[redacted]"},
        // A chat webhook's path; a hooks host without a path, and other paths, stay.
        {"post https://hooks.example.com/services/T/B/x and https://example.org/api/webhooks/1/t",
         "post https://hooks.example.com/[redacted] and https://example.org/[redacted]"},
        {"https://hooks.example.com and https://example.org/services/x",
         "https://hooks.example.com and https://example.org/services/x"},
        // Cookies, a header's value on the next line, single-quoted keys, blocks of headers.
        {"Cookie: a=1; b=2\nSet-Cookie: c=3", "Cookie: [redacted]\nSet-Cookie: [redacted]"},
        {"Authorization:\n  Basic dXNlcjpwYXNz\nnext", "Authorization:\n  [redacted]\nnext"},
        {"{'api_key': 'v1', 'name': 'ann'}", "{'api_key': '[redacted]', 'name': 'ann'}"},
        {R"({"headers": {"X-A": "1", "X-B": "two"}, "name": "ann"})",
         R"({"headers": {"X-A": "[redacted]", "X-B": "[redacted]"}, "name": "ann"})"},
        {"X-Request-Id: abc-123", "X-Request-Id: abc-123"},
        // The same forms under a JSON string's escapes and a URL's percent-encoding.
        {R"(got "{\"api_key\": \"v2\"}")", R"(got "{\"api_key\": \"[redacted]\"}")"},
        {R"(got "{\\\"token\\\": \\\"v3\\\"}")", R"(got "{\\\"token\\\": \\\"[redacted]\\\"}")"},
        {"u=https%3A%2F%2Fann%3Apw%40h%2Fx", "u=https%3A%2F%2F[redacted]%40h%2Fx"},
        {"50% off, a\\b path and 100%", "50% off, a\\b path and 100%"},
        // A private key's block, not a certificate's.
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----\nafter",
         "-----BEGIN RSA PRIVATE KEY-----[redacted]-----END RSA PRIVATE KEY-----\nafter"},
        {"-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----",
         "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----"},
        {"-----BEGIN PRIVATE KEY-----\nMIIE cut", "-----BEGIN PRIVATE KEY-----[redacted]"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(redactSecretText(text), expected) << text;

    // In a configuration: the argument after a flag that takes a secret, a headers object's values with its
    // names, a key's own credentials.
    EXPECT_EQ(redactSecrets(json(R"({"args": ["--token", "v", "-u", "ann:pw", "--port", "1", "-u", "ann"],
                                     "http_headers": {"X-Custom": "v"},
                                     "https://ann:pw@h/x": {"n": 1}})")),
              json(R"({"args": ["--token", "[redacted]", "-u", "[redacted]", "--port", "1", "-u", "ann"],
                       "http_headers": {"X-Custom": "[redacted]"},
                       "https://[redacted]@h/x": {"n": 1}})"));
}

TEST(DiagnosticsRedactorTests, ReadsValuesPastALineEndAndInsideOtherSpansAndKeepsTheNamesReadable) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        // A value that a line end (or a shell's continuation) parts from its name.
        {"Authorization: Bearer\n  tok_0123456789", "Authorization: Bearer\n  [redacted]"},
        {"curl -H \"Authorization: Bearer \\\n  tok_0123456789\" x",
         "curl -H \"Authorization: Bearer \\\n  [redacted]\" x"},
        {"tool --token\nTOKVALUE --verbose", "tool --token\n[redacted] --verbose"},
        {"password =\n  hunter2", "password =\n  [redacted]"},
        // A key block wins over the line before it; a value inside another span is still found.
        {"deploy key:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\nAAAA\n-----END OPENSSH PRIVATE "
         "KEY-----\nok",
         "deploy key:\n-----BEGIN OPENSSH PRIVATE KEY-----[redacted]-----END OPENSSH PRIVATE KEY-----\nok"},
        {"Private-Lines: 2\nAAAA\nBBBB\nPrivate-MAC: 01ab",
         "Private-Lines: 2\n[redacted]\nPrivate-MAC: 01ab"},
        {"Authorization=Bearer tok_0123456789", "Authorization=Bearer [redacted]"},
        {"api key:\n  \"two words\"", "api key:\n  \"[redacted]\""},
        // Short options, blank assignments, other secret words, secret objects, a URL's signature.
        {"curl -su ann:pw https://example.org", "curl -su [redacted] https://example.org"},
        {"mysql -u root -ps3cret app; ssh -p 22 host", "mysql -u root -p[redacted] app; ssh -p 22 host"},
        {"sshpass -p s3cret ssh ann@host", "sshpass -p [redacted] ssh ann@host"},
        {"aws_secret_access_key = wJalr/K7MDENG\nregion = eu",
         "aws_secret_access_key = [redacted]\nregion = eu"},
        {"API_TOKEN = \"abc def\" DB_PASS=x MYSQL_PWD=y BYPASS_CACHE=1",
         "API_TOKEN = \"[redacted]\" DB_PASS=[redacted] MYSQL_PWD=[redacted] BYPASS_CACHE=1"},
        {R"({"pwd": "x", "auth": {"user": "ann", "v": "y"}, "n": 1})",
         R"({"pwd": "[redacted]", "auth": [redacted], "n": 1})"},
        {"GET /b?sv=1&sig=abc%2B&se=2", "GET /b?sv=1&sig=[redacted]&se=2"},
        // Tokens by their shape; ordinary words of the same beginnings stay.
        {"xoxb-1234-abcdefghij AKIAIOSFODNN7EXAMPLE glpat-abcdefghij0123456789",
         "[redacted] [redacted] [redacted]"},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl and hf_hub_download",
         "[redacted] and hf_hub_download"},
        {"if token == expected: tar -pxf a.tar", "if token == expected: tar -pxf a.tar"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(redactSecretText(text), expected) << text;

    // In a configuration: keys with other secret words, and the arguments read as one command line (a header
    // whose scheme stands alone in its argument reads as a header with its value).
    EXPECT_EQ(redactSecrets(json(R"({"pwd": 1, "cookies": [{"v": "x"}], "author": "ann",
                                     "args": ["mysql", "-pS3CRET", "-H", "Authorization: Bearer", "tok_0123456789"]})")),
              json(R"({"pwd": "[redacted]", "cookies": "[redacted]", "author": "ann",
                       "args": ["mysql", "[redacted]", "-H", "[redacted]", "[redacted]"]})"));
}

TEST(DiagnosticsRedactorTests, RedactsSecretKeysEnvironmentsAndSecretLookingStrings) {
    const JSONValue input = json(R"({
        "apiKey": {"nested": 1}, "maxTokens": 4000, "hotkey": true, "Password": null, "keybindings": ["a"],
        "env": {"ANTHROPIC_API_KEY": "x", "COUNT": 3},
        "environment": ["plain", "Bearer abcdefghij", 7],
        "model": "opus", "count": 2, "enabled": false,
        "mcpServers": {"s": {"headers": {"X-Note": "Bearer abcdefghijkl"}, "url": "https://u:p@h/x",
                             "plain": "https://u@h"}},
        "list": ["note: bearer 0123456789 mid-sentence", "sk-abcdefghijk", "ok"]
    })");
    const JSONValue expected = json(R"({
        "apiKey": "[redacted]", "maxTokens": "[redacted]", "hotkey": "[redacted]", "Password": "[redacted]",
        "keybindings": "[redacted]",
        "env": {"ANTHROPIC_API_KEY": "[redacted]", "COUNT": "[redacted]"},
        "environment": ["plain", "[redacted]", 7],
        "model": "opus", "count": 2, "enabled": false,
        "mcpServers": {"s": {"headers": {"X-Note": "[redacted]"}, "url": "[redacted]", "plain": "https://u@h"}},
        "list": ["[redacted]", "[redacted]", "ok"]
    })");
    const JSONValue redacted = redactSecrets(input);
    EXPECT_EQ(redacted, expected);
    // Keys keep their order.
    std::vector<std::string> keys;
    for (auto it = redacted.begin(); it != redacted.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys.front(), "apiKey");
    EXPECT_EQ(keys.back(), "list");
    EXPECT_EQ(redactSecrets(json("\"sk-abcdefghijk\"")), json("\"[redacted]\""));
    EXPECT_EQ(redactSecrets(json("[1, true, null]")), json("[1, true, null]"));
}

TEST(DiagnosticsRedactorTests, TrimsSessionRecords) {
    JSONValue record =
        json(R"({"id": "s1", "cwd": "/home/ann/src/app", "transcriptPath": "/home/ann/t/x.jsonl",
                                "claudeAgentListIdentity": {"profile": "/home/ann/.claude-work", "pid": 4},
                                "custom": {"sessionTitle": "kept: not searched"}})");
    for (std::string_view key : droppedSessionKeys)
        record[std::string(key)] = "secret words";
    const JSONValue expected =
        json(R"({"id": "s1", "cwd": "app", "transcriptPath": "x.jsonl", "claudeAgentListIdentity": {"pid": 4},
                 "custom": {"sessionTitle": "kept: not searched"}})");
    EXPECT_EQ(redactSession(record), expected);

    const JSONValue untouched = json(R"({"id": "s2", "cwd": 5, "claudeAgentListIdentity": "text"})");
    EXPECT_EQ(redactSession(untouched), untouched);
    EXPECT_EQ(redactSessionArray(json("[{\"cwd\": \"/a/b/\"}, {\"lastUserPrompt\": 1}]")),
              json("[{\"cwd\": \"b\"}, {}]"));
    EXPECT_EQ(redactSessionArray(record), record);
    EXPECT_EQ(redactSessionArray(json("[1, {\"cwd\": \"/a/b\"}]")), json("[1, {\"cwd\": \"/a/b\"}]"));

    const std::pair<std::optional<std::string_view>, std::optional<std::string>> paths[] = {
        {"/a/b/", "b"}, {"plain", "plain"}, {"/", "/"}, {"//", "/"}, {std::nullopt, std::nullopt}};
    for (const auto& [path, expectedName] : paths)
        EXPECT_EQ(basename(path), expectedName);
}

} // namespace
} // namespace vidav
