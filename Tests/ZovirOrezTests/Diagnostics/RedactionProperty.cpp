#include "RedactionProperty.h"

#include "ZovirOrez/Diagnostics/DiagnosticsRedactor.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <array>
#include <cstdio>

namespace vidav::RedactionProperty {

namespace {

struct Family {
    std::string_view before;
    std::string_view secret;
    std::string_view after;
};

// Every form a credential takes in a log line, a command or a configuration.
constexpr Family families[] = {
    {"Authorization: Bearer ", "abcdefgh12345678", ""},
    {"redis://:", "hunter2-secret-pw", "@cache.local:6379/0"},
    {"https://bob:", "plantedPassw0rd", "@example.org/x"},
    {"key=", "sk-ant-api03-PLANTEDKEY0123", ""},
    {"", "ghp_PLANTEDTOKEN0123456789", ""},
    {"curl -H 'X-Api-Token: ", "tok-PLANTED-0123", "' https://example.org"},
    {"api-key: ", "k3y-PLANTED-4567", ""},
    {R"({"X-Goog-Api-Key": ")", "AIzaSyPLANTED-89ab", R"("})"},
    {R"({"headers":{"Authorization":"Bearer )", "PLANTEDBEARER0123",
     R"(","Proxy-Authorization":"Bearer SECRETTOKEN123"}})"},
    {R"("Proxy-Authorization":"Bearer )", "SECRETTOKEN456", R"("})"},
    {"X-Goog-Api-Key:", "AIzaSyPLANTEDbare", ""},
    {"tool --auth=", "PLANTEDAUTHFLAG", " --port 1"},
    {"tool --token ", "PLANTEDTOKENFLAG", " -v"},
    {"tool --api-key=", "PLANTEDAPIKEYFLAG", ""},
    {"curl -u ann:", "PLANTEDCURLPASS", " https://example.org"},
    {"https://hooks.example.com/services/T0/B0/", "PLANTEDHOOKPATH", ""},
    {"Cookie: sid=", "PLANTEDCOOKIE", ""},
    {"https://example.org/a?page=2&access_token=", "PLANTEDQUERYTOKEN", "&b=1"},
    {"GITHUB_TOKEN=", "PLANTEDENVTOKEN", " make"},
    {"X-Api-Key:\n  ", "PLANTEDNEXTLINE", ""},
    {"{'api_key': '", "PLANTEDSINGLEQUOTED", "'}"},
    {"https%3A%2F%2Fann%3A", "PLANTEDPERCENTPASS", "%40example.org"},
    {R"("{\"token\": \")", "PLANTEDESCAPEDJSON", R"(\"}")"},
    {R"({"headers": {"X-Custom": ")", "PLANTEDHEADERBLOCK", R"("}})"},
    {"-----BEGIN EC PRIVATE KEY-----\n", "PLANTEDPEMBODY", "\n-----END EC PRIVATE KEY-----"},
    // A value that a line end parts from its name, a shell's continuation among them.
    {"Authorization: Bearer\n  ", "PLANTEDNEXTBEARER", ""},
    {"Authorization: Bearer\r\n\t", "PLANTEDCRLFBEARER", ""},
    {"curl -H \"Authorization: Bearer \\\n  ", "PLANTEDCONTBEARER", "\" https://example.org"},
    {"tool serve --token\n", "PLANTEDNEXTFLAG", " --verbose"},
    {"tool serve --api-key \\\n    ", "PLANTEDCONTFLAG", " --port 1"},
    {"curl -H 'X-Api-Key: \\\n  ", "PLANTEDCONTHEADER", "' https://example.org"},
    {"password =\n  ", "PLANTEDNEXTASSIGN", ""},
    {"export DEPLOY_TOKEN=\n", "PLANTEDNEXTENV", ""},
    // A span that covers only a value's start must not hide what follows it.
    {"deploy key:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAA", "PLANTEDDEPLOYKEYBODY",
     "\nAAAAPLANTEDSECONDLINE==\n-----END OPENSSH PRIVATE KEY-----"},
    {"slack key:\nSLACK_BOT_TOKEN='", "PLANTEDSLACKQUOTED", "'"},
    {"the api key:\n--api-key '", "PLANTEDKEYLINEFLAG", "'"},
    {"X-Api-Key:\n  \"", "PLANTEDQUOTEDNEXT", " and words\""},
    {"{'api_key':\n  '", "PLANTEDQUOTEDNAMENEXT", "'}"},
    {"Authorization=Bearer ", "PLANTEDASSIGNBEARER", ""},
    {"Authorization = Bearer ", "PLANTEDBLANKBEARER", ""},
    // Short options: a cluster ending in u, mysql's glued password, sshpass.
    {"curl -su ann:", "PLANTEDCLUSTERPASS", " https://example.org"},
    {"curl -fsSLu ann:", "PLANTEDLONGCLUSTER", " https://example.org"},
    {"mysql -u root -p", "PLANTEDMYSQLPASS", " app"},
    {"mysqldump -h db -uroot -p'", "PLANTEDMYSQLQUOTED", "' app > dump.sql"},
    {"sshpass -p ", "PLANTEDSSHPASS", " ssh ann@host"},
    {"sshpass -p'", "PLANTEDSSHPASSQUOTED", "' ssh ann@host"},
    {"sshpass -p \\\n  ", "PLANTEDSSHPASSCONT", " ssh ann@host"},
    // Assignments with blanks around "=", and names holding other secret words.
    {"aws_secret_access_key = ", "PLANTEDAWSSECRET", ""},
    {"API_TOKEN = \"", "PLANTEDBLANKQUOTED", "\""},
    {"password = ", "PLANTEDBLANKPASSWORD", " and more words"},
    {"DB_PASS=", "PLANTEDDBPASS", " ./migrate"},
    {"export MYSQL_PWD='", "PLANTEDMYSQLPWD", "'"},
    {R"({"pwd": ")", "PLANTEDJSONPWD", R"("})"},
    {"db_passphrase: ", "PLANTEDPASSPHRASE", ""},
    {R"({"auth": {"username": "ann", "value": ")", "PLANTEDAUTHOBJECT", R"("}})"},
    {R"({"cookies": [{"name": "sid", "value": ")", "PLANTEDCOOKIELIST", R"("}]})"},
    {"https://acct.blob.example.net/c/b?sv=2022-11-02&sig=", "PLANTEDSASSIG", "&se=2027"},
    {"https://s3.example.com/b/k?X-Amz-Signature=", "PLANTEDAMZSIG", ""},
    // Tokens known by their shape wherever they stand.
    {"posting with xoxb-123456789012-", "PLANTEDSLACKBOT0123", " now"},
    {R"({"t":"xoxp-123456789012-)", "PLANTEDSLACKUSER0123", R"("})"},
    {"id=AKIA", "PLANTEDKEY012345", ""},
    {"aws key AKIA", "PLANTEDKEY6789AB", " in use"},
    {"remote glpat-", "PLANTEDGITLAB0123456789", ".git"},
    {"https://x:github_pat_11ABCDEFG0", "PLANTEDFINEGRAINED0123456", "@github.com/o/r"},
    {"HF=hf_", "PLANTEDHUGGINGFACEabcdefghijklmnop", ""},
    {"//registry/:_authToken npm_", "PLANTEDNPMTOKENabcdefghijklmnopqr", ""},
    {"maps AIza", "SyPLANTEDGOOGLEKEYabcdefghijklmn", "&x=1"},
    {"id_token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJhbm4ifQ.", "PLANTEDJWTSIGNATURE0123", " ok"},
    {"https://example.org/cb#state=1&x=eyJhbGciOiJSUzI1NiJ9.", "eyJPLANTEDJWTPAYLOAD", ".c2ln"},
    {"PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: k\nPublic-Lines: 1\nAAAAC3Nz\n"
     "Private-Lines: 2\nAAAAI",
     "PLANTEDPUTTYPRIVATE0123", "\nAAAAsecondPLANTEDPUTTYLINE\nPrivate-MAC: 0123abcd"},
    {"Private-Lines: 1\r\n", "PLANTEDPUTTYCRLF", "\r\nPrivate-MAC: 0123abcd"},
    // A value's tail after a quote, a backslash or a backtick inside it: an unquoted value runs to the next
    // blank, a connection string's to its ";"; and a word glued to a closing quote is the value's too.
    {"DB_PASSWORD=Zx9'", "PLANTEDTAILQUOTE", " ./migrate"},
    {"password=abc\\", "PLANTEDTAILBACKSLASH", " next"},
    {"api_key=abc`", "PLANTEDTAILBACKTICK", " next"},
    {"tool --password a\"", "PLANTEDTAILFLAGQUOTE", " --verbose"},
    {"Server=db;Database=app;Password=Zx9'", "PLANTEDCONNTAIL", ";Encrypt=yes"},
    {"Server=db;Pwd=Zx9 ", "PLANTEDCONNBLANK", ";Encrypt=yes"},
    {"Password=Zx9 ", "PLANTEDCONNFIRST", ";Server=db"},
    {"export API_TOKEN='abc'", "PLANTEDGLUEDTAIL", " && make"},
    // A URL's password holding a raw "@": the credentials run to the authority's last "@".
    {"postgres://ann:p@ss", "PLANTEDURLRAWAT", "@db.example.org:5432/app"},
    {"redis://:a@b", "PLANTEDURLTWOATS", "@cache.local:6379"},
    // A value on the lines after its name: a YAML block scalar, a quoted value over two lines.
    {"client_secret: |\n  ", "PLANTEDYAMLBLOCK", "\n  and its second line"},
    {"token: >-\n  first line\n  ", "PLANTEDYAMLFOLDED", ""},
    {"PASSWORD=\"first line\n", "PLANTEDQUOTEDSECONDLINE", "\""},
    {"export DB_PASS='", "PLANTEDQUOTEDFIRSTLINE", "\nsecond line'"},
    // A secret name, a blank, the value.
    {"machine example.org login ann password ", "PLANTEDNETRC", ""},
    {"default login ann password ", "PLANTEDNETRCDEFAULT", ""},
    {"machine example.org\n  login ann\n  password ", "PLANTEDNETRCLINES", ""},
    {"machine example.org login ann\npassword ", "PLANTEDNETRCTWOLINES", ""},
    {"aws configure set aws_secret_access_key ", "PLANTEDAWSSET", ""},
    {"aws configure set aws_secret_access_key \\\n  ", "PLANTEDAWSSETCONT", ""},
    {"npm config set //registry.npmjs.org/:_authToken ", "PLANTEDNPMSET", ""},
    {R"x({"permissions": {"allow": ["Bash(npm config set //registry.example.org/:_authToken )x",
     "PLANTEDNPMRULE", R"x()"]}})x"},
    // Other tools' password options, and a token echoed into a command that reads it.
    {"docker login -u ann -p ", "PLANTEDDOCKERPASS", " registry.example.org"},
    {"docker login -u ann -p \\\n  ", "PLANTEDDOCKERCONT", " registry.example.org"},
    {"az login -u ann@example.org -p ", "PLANTEDAZPASS", ""},
    {"redis-cli -h cache -a ", "PLANTEDREDISPASS", " ping"},
    {"redis-cli -h cache -a \\\n  ", "PLANTEDREDISCONT", " ping"},
    {"zip -P ", "PLANTEDZIPPASS", " out.zip notes.txt"},
    {"zip -rP ", "PLANTEDZIPCLUSTER", " out.zip notes"},
    {"7z a -p", "PLANTEDSEVENZIP", " out.7z notes"},
    {"unzip -P ", "PLANTEDUNZIPPASS", " out.zip"},
    {"openssl enc -aes-256-cbc -k ", "PLANTEDOPENSSLPASS", " -in a -out b"},
    {"htpasswd -b .htpasswd ann ", "PLANTEDHTPASSWD", ""},
    {"htpasswd -nb ann ", "PLANTEDHTPASSWDNOFILE", ""},
    {"SSHPASS=", "PLANTEDSSHPASSENV", " sshpass -e ssh ann@host"},
    {"curl -b 'session=", "PLANTEDCURLCOOKIE", "' https://example.org"},
    {"echo ", "PLANTEDECHOTOKEN", " | gh auth login --with-token"},
    {R"({"command": "mysql", "args": ["-u", "root", "-p)", "PLANTEDMCPMYSQL", R"("]})"},
    // A chat bot's token in a URL's path, and vendors' tokens by their prefixes alone.
    {"curl -s https://api.telegram.org/bot123456789:", "AAPLANTEDTELEGRAMTOKEN0123456789",
     "/sendMessage -d text=done"},
    {"charge with sk_live_", "PLANTEDSTRIPEKEY0123", ""},
    {"rk_live_", "PLANTEDSTRIPERESTRICTED01", " in use"},
    {"SG.PLANTEDSENDGRIDID0123.", "PLANTEDSENDGRIDSECRET0123", ""},
    {"runner glrt-", "PLANTEDRUNNERTOKEN012345", ""},
    {"dop_v1_", "PLANTEDDIGITALOCEAN0123456789", " droplet"},
    {"upload pypi-AgEIcHlwaS5vcmc", "PLANTEDPYPITOKEN0123456789", ""},
};

std::string percentEncoded(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            encoded += c;
            continue;
        }
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", byte);
        encoded += escape;
    }
    return encoded;
}

/// Credentials that a configuration's own shape holds: under keys that name them.
JSONValue structuredSecrets() {
    return *parseJSON(R"({"pwd": "PLANTEDSTRUCTPWD", "DB_PASS": "PLANTEDSTRUCTDBPASS",
        "sshPassphrase": "PLANTEDSTRUCTPHRASE", "auth": {"user": "ann", "value": "PLANTEDSTRUCTAUTH"},
        "cookies": [{"name": "sid", "value": "PLANTEDSTRUCTCOOKIE"}], "signature": "PLANTEDSTRUCTSIG",
        "args": ["mysql", "-u", "root", "-pPLANTEDSTRUCTMYSQL", "-su", "ann:PLANTEDSTRUCTCLUSTER",
                 "-H", "Authorization: Bearer", "PLANTEDSTRUCTBEARER", "sshpass", "-p", "PLANTEDSTRUCTSSHPASS"],
        "mcpServers": {"db": {"command": "mysql", "args": ["-u", "root", "-pPLANTEDSTRUCTSIBLING"]},
                       "registry": {"command": "docker", "args": ["login", "-u", "ann", "-p", "PLANTEDSTRUCTLOGIN"]}}})");
}
constexpr std::array<std::string_view, 13> structuredSecretTexts = {
    "PLANTEDSTRUCTPWD",    "PLANTEDSTRUCTDBPASS",  "PLANTEDSTRUCTPHRASE",  "PLANTEDSTRUCTAUTH",
    "PLANTEDSTRUCTCOOKIE", "PLANTEDSTRUCTSIG",     "PLANTEDSTRUCTMYSQL",   "PLANTEDSTRUCTCLUSTER",
    "PLANTEDSTRUCTBEARER", "PLANTEDSTRUCTSSHPASS", "PLANTEDSTRUCTSIBLING", "PLANTEDSTRUCTLOGIN",
    "PLANTEDSTRUCT"};

} // namespace

const std::vector<PlantedForm>& plantedForms() {
    static const std::vector<PlantedForm> forms = [] {
        std::vector<PlantedForm> all;
        for (const Family& family : families) {
            // Each spelling its own secret, told apart by its last letter, so a report names the one left.
            for (const char variant : {'Q', 'J', 'P'}) {
                const std::string secret = std::string(family.secret) + variant;
                const std::string text = std::string(family.before) + secret + std::string(family.after);
                if (variant == 'Q')
                    all.push_back({text, secret});
                else if (variant == 'J')
                    all.push_back({JSONValue(text).dump(), secret});
                else
                    all.push_back({percentEncoded(text), secret});
            }
        }
        return all;
    }();
    return forms;
}

const std::vector<std::string>& ordinaryTexts() {
    static const std::vector<std::string> texts{
        "run --max-tokens 4000 --keyboard us --author ann --token --verbose",
        "X-Request-Id: abc-123",
        "50% off, a\\b path and 100%",
        "tokenCount=5 max_tokens=9 BYPASS_CACHE=1 npm_config_cache=/tmp/npm",
        "monkey: banana, and the key to this: patience",
        "https://hooks.example.com and https://example.org/services/x and https://u@h",
        "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----",
        "redis://cache.local:6379/0 and Bearer short",
        "ssh -p 2222 host; mkdir -p /tmp/x; tar -pxf a.tar; ls -lu",
        "if token == expected: hf_hub_download(repo) eyJ short",
        "Signal: 11 (SIGSEGV) at 0x7f00 in vidav::Card::paint",
        "2026-12-29T03:59:00Z info [Shell] started",
        "BYPASS_CACHE=1 python main.py:42 --max-tokens 4000",
        "max_tokens: 4096",
        "docker run -p 8080:80 app; zip -r out.zip notes; unzip -l out.zip; 7z x a.7z; echo done | tee log",
        "https://u@h:8080/x and ssh://git@example.org:22/repo and mailto:ann@example.org",
        "the password reset mail was sent; set password in the settings",
        "steps: |\n  make test",
    };
    return texts;
}

std::vector<PlantedForm> formWindow(std::size_t first, std::size_t count) {
    const std::vector<PlantedForm>& all = plantedForms();
    std::vector<PlantedForm> window;
    for (std::size_t index = 0; index < std::min(count, all.size()); ++index)
        window.push_back(all[(first + index) % all.size()]);
    return window;
}

std::string plantedAround(std::string_view text, const std::vector<PlantedForm>& forms) {
    std::string planted;
    const std::size_t piece = text.size() / std::max<std::size_t>(forms.size(), 1) + 1;
    for (std::size_t index = 0; index < forms.size(); ++index) {
        const std::size_t from = std::min(text.size(), index * piece);
        planted.append(text.substr(from, piece));
        planted += "\n" + forms[index].text + "\n";
    }
    return planted;
}

std::optional<std::string> leftSecret(std::string_view text, std::string_view redacted,
                                      const std::vector<PlantedForm>& forms) {
    for (const PlantedForm& form : forms) {
        // The input may hold a secret's text itself, in no form a credential takes.
        if (text.find(form.secret) != std::string_view::npos)
            continue;
        if (redacted.find(form.secret) != std::string_view::npos)
            return form.secret + " (planted as " + JSONValue(form.text).dump() + ")";
    }
    return std::nullopt;
}

std::optional<std::string> violation(std::string_view text, const std::vector<PlantedForm>& forms) {
    const std::string planted = plantedAround(text, forms);
    const std::string redacted = DiagnosticsRedactor::redactSecretText(planted);
    if (const auto left = leftSecret(text, redacted, forms))
        return "free text: " + *left + " is left in " + redacted;

    JSONValue arguments = JSONValue::array();
    for (const PlantedForm& form : forms)
        arguments.push_back(form.text);
    JSONValue configuration = structuredSecrets();
    configuration["hooks"] = JSONValue::array({JSONValue{{"command", planted}}});
    configuration["mcpServers"]["s"]["args"] = std::move(arguments);
    const std::string redactedConfiguration = DiagnosticsRedactor::redactSecrets(configuration).dump();
    if (const auto left = leftSecret(text, redactedConfiguration, forms))
        return "configuration: " + *left + " is left";
    for (std::string_view secret : structuredSecretTexts)
        if (text.find(secret) == std::string_view::npos &&
            redactedConfiguration.find(secret) != std::string::npos)
            return "configuration: " + std::string(secret) + " is left in " + redactedConfiguration;

    if (DiagnosticsRedactor::redactSecretText(redacted).size() > redacted.size())
        return std::string("redacting again made the text longer");
    return std::nullopt;
}

std::optional<std::string> violation(std::string_view text) {
    // The first two bytes choose the window, so the fuzzer reaches every form by changing them.
    const std::size_t first =
        text.size() >= 2 ? static_cast<unsigned char>(text[0]) * 256u + static_cast<unsigned char>(text[1])
                         : 0;
    return violation(text, formWindow(first, fuzzWindow));
}

} // namespace vidav::RedactionProperty
