// The user's language and the lookup of every text the user sees.
#pragma once

#include "Vidav/L10n/L10nTables.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

/// Holds the language choice (a table code or "system"), works out the language in force at every lookup and
/// answers with that table's text, else the English one, else the key itself. Used on the main thread.
class L10n {
public:
    using PreferredLanguages = std::function<std::vector<std::string>()>;
    using ObserverID = std::uint64_t;
    /// The table of a code, or null when the code has none.
    using Tables = std::function<const L10nTables::Table*(std::string_view code)>;

    /// The one instance, created on first use.
    static L10n& shared();

    /// Reads the choice from "appLanguage" in `SettingsStore::defaults()` ("system" when absent).
    /// `preferredLanguages` gives the system's languages as tags, most wanted first.
    /// `tables` gives the language tables (the shipped ones unless a test brings its own).
    explicit L10n(PreferredLanguages preferredLanguages = systemPreferredLanguages,
                  Tables tables = L10nTables::table);

    /// "system" or a table code (any other text finds no table, so every lookup falls back to English).
    const std::string& language() const { return language_; }
    /// Tells the observers to redraw, then stores the choice under "appLanguage".
    void setLanguage(std::string language);

    /// `language()` unless it is "system"; else the table of the first preferred language ("en" when there is
    /// none). Worked out afresh at every lookup.
    std::string effectiveLanguage() const;

    /// The text of `key` (see the class comment).
    std::string operator[](std::string_view key) const;
    /// The text of `key` with its placeholders filled by `arguments`. A translation whose placeholders do not
    /// fit the arguments gives way to the English text; when that does not fit either, the key is the answer.
    std::string format(std::string_view key, const std::vector<std::string>& arguments) const;

    /// `observer` runs whenever the texts may have changed.
    ObserverID addObserver(std::function<void()> observer);
    void removeObserver(ObserverID id);

    /// The table code for a language tag: the first matching rule on its leading characters, as written.
    static std::string systemLanguage(std::string_view languageTag);
    /// A POSIX locale name as a language tag: "zh_TW.UTF-8" becomes "zh-TW"; codeset and modifier go.
    static std::string languageTag(std::string_view posixLocale);
    /// The preferred languages of `environment`: each entry of LANGUAGE (a colon list), then the locale of
    /// messages (LC_ALL, else LC_MESSAGES, else LANG), as tags; "C" and "POSIX" name no language.
    static std::vector<std::string> preferredLanguages(const EnvironmentVariables& environment);
    /// `preferredLanguages` of this process's environment.
    static std::vector<std::string> systemPreferredLanguages();

private:
    void notifyObservers() const;
    const std::string* lookup(std::string_view code, std::string_view key) const;

    PreferredLanguages preferredLanguages_;
    Tables tables_;
    std::string language_;
    std::vector<std::pair<ObserverID, std::function<void()>>> observers_;
    ObserverID nextObserverID_ = 1;
};

} // namespace vidav
