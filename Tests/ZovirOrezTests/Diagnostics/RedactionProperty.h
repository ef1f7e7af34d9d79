// The property the diagnostics redaction must keep on any text, shared by the libFuzzer target, the seeded
// random test and the archive's own test: a description of the first violation, or nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::RedactionProperty {

/// A credential in one of the forms it takes in a log line, a command or a configuration, and the text
/// around it; none of `secret` may be left once `text` is redacted.
struct PlantedForm {
    std::string text;
    std::string secret;
};

/// Every form, each family in several spellings, on one line and split across lines, and each of those as
/// it stands, JSON-escaped (a JSON string with its quotes) and percent-encoded.
const std::vector<PlantedForm>& plantedForms();

/// Texts that a redaction leaves as they are, between the forms as elsewhere.
const std::vector<std::string>& ordinaryTexts();

/// `count` forms from the `first` on, round the list of every form.
std::vector<PlantedForm> formWindow(std::size_t first, std::size_t count);
/// How many forms the fuzz target plants in one text: few enough that each run stays quick.
inline constexpr std::size_t fuzzWindow = 24;

/// `text` cut into as many pieces as there are `forms`, each form planted after its piece on lines of its
/// own.
std::string plantedAround(std::string_view text, const std::vector<PlantedForm>& forms);

/// The first secret of `forms` (but one that `text` holds itself) left in `redacted`, with the form it came
/// in.
std::optional<std::string> leftSecret(std::string_view text, std::string_view redacted,
                                      const std::vector<PlantedForm>& forms);

/// `text` with `forms` planted in it: none of their secrets is left in the free text redacted, nor in a
/// configuration holding the text as a value or the forms as a program's arguments, nor any of the secrets a
/// configuration's own keys hold; and redacting again makes the text no longer.
std::optional<std::string> violation(std::string_view text, const std::vector<PlantedForm>& forms);
/// The same with the window of `fuzzWindow` forms that the text's first two bytes choose: the fuzz target's
/// property.
std::optional<std::string> violation(std::string_view text);

} // namespace vidav::RedactionProperty
