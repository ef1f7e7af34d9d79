#include "RedactionProperty.h"

#include "ZovirOrez/Diagnostics/DiagnosticsRedactor.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <array>

namespace vidav::RedactionProperty {

namespace {

struct Planted {
    std::string_view before;
    std::string_view secret;
    std::string_view after;
};

// Every form a credential takes in a log line, a command or a configuration.
constexpr std::array<Planted, 25> planted{{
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
}};

} // namespace

std::optional<std::string> violation(std::string_view text) {
    // The input in as many pieces as there are secrets, each secret planted after its piece.
    std::string plantedText;
    const std::size_t piece = text.size() / planted.size() + 1;
    for (std::size_t index = 0; index < planted.size(); ++index) {
        const std::size_t from = std::min(text.size(), index * piece);
        plantedText.append(text.substr(from, piece));
        const Planted& form = planted[index];
        plantedText +=
            "\n" + std::string(form.before) + std::string(form.secret) + std::string(form.after) + "\n";
    }
    const std::string redacted = DiagnosticsRedactor::redactSecretText(plantedText);
    const JSONValue configuration{{"hooks", JSONValue::array({JSONValue{{"command", plantedText}}})}};
    const std::string redactedConfiguration = DiagnosticsRedactor::redactSecrets(configuration).dump();
    for (const Planted& form : planted) {
        // The input may hold a secret's text itself, in no form a credential takes.
        if (text.find(form.secret) != std::string_view::npos)
            continue;
        if (redacted.find(form.secret) != std::string::npos)
            return "free text: " + std::string(form.secret) + " is left in " + redacted;
        if (redactedConfiguration.find(form.secret) != std::string::npos)
            return "configuration: " + std::string(form.secret) + " is left";
    }
    if (DiagnosticsRedactor::redactSecretText(redacted).size() > redacted.size())
        return std::string("redacting again made the text longer");
    return std::nullopt;
}

} // namespace vidav::RedactionProperty
