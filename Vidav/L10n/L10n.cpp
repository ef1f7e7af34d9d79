#include "Vidav/L10n/L10n.h"

#include "Vidav/L10n/L10nFormat.h"
#include "Vidav/L10n/L10nTables.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>
#include <cstdlib>

namespace vidav {
namespace {

constexpr std::string_view languageKey = "appLanguage";
constexpr std::string_view systemChoice = "system";
constexpr std::string_view english = "en";

} // namespace

const std::string* L10n::lookup(std::string_view code, std::string_view key) const {
    const L10nTables::Table* table = tables_(code);
    if (table == nullptr)
        return nullptr;
    const auto found = table->find(std::string(key));
    return found == table->end() ? nullptr : &found->second;
}

L10n& L10n::shared() {
    static L10n instance;
    return instance;
}

L10n::L10n(PreferredLanguages preferredLanguages, Tables tables)
    : preferredLanguages_(std::move(preferredLanguages)), tables_(std::move(tables)) {
    language_ =
        SettingsStore::defaults().string(std::string(languageKey)).value_or(std::string(systemChoice));
}

void L10n::setLanguage(std::string language) {
    language_ = std::move(language);
    notifyObservers();
    SettingsStore::defaults().setValue(std::string(languageKey), language_);
}

std::string L10n::effectiveLanguage() const {
    if (language_ != systemChoice)
        return language_;
    const std::vector<std::string> preferred =
        preferredLanguages_ ? preferredLanguages_() : std::vector<std::string>{};
    return systemLanguage(preferred.empty() ? english : std::string_view(preferred.front()));
}

std::string L10n::operator[](std::string_view key) const {
    if (const std::string* text = lookup(effectiveLanguage(), key))
        return *text;
    if (const std::string* text = lookup(english, key))
        return *text;
    return std::string(key);
}

std::string L10n::format(std::string_view key, const std::vector<std::string>& arguments) const {
    if (const std::string* text = lookup(effectiveLanguage(), key))
        if (auto filled = L10nFormat::format(*text, arguments))
            return std::move(*filled);
    if (const std::string* text = lookup(english, key))
        if (auto filled = L10nFormat::format(*text, arguments))
            return std::move(*filled);
    return std::string(key);
}

L10n::ObserverID L10n::addObserver(std::function<void()> observer) {
    const ObserverID id = nextObserverID_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void L10n::removeObserver(ObserverID id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void L10n::notifyObservers() const {
    // A copy, so an observer may add or remove observers while it runs.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer();
}

std::string L10n::systemLanguage(std::string_view languageTag) {
    for (const std::string_view prefix : {"zh-Hant", "zh-TW", "zh-HK", "zh-MO"})
        if (languageTag.starts_with(prefix))
            return "zh-Hant";
    for (const std::string_view code : {"zh", "de", "ja", "tr", "ko", "es", "fr"})
        if (languageTag.starts_with(code))
            return std::string(code);
    return std::string(english);
}

std::string L10n::languageTag(std::string_view posixLocale) {
    std::string_view name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::vector<std::string> L10n::preferredLanguages(const EnvironmentVariables& environment) {
    const auto variable = [&](const char* name) -> std::string_view {
        const auto found = environment.find(name);
        return found == environment.end() ? std::string_view() : std::string_view(found->second);
    };
    std::vector<std::string> result;
    const auto add = [&](std::string_view locale) {
        std::string tag = languageTag(locale);
        if (!tag.empty() && tag != "C" && tag != "POSIX")
            result.push_back(std::move(tag));
    };
    std::string_view list = variable("LANGUAGE");
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        add(list.substr(0, colon));
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (!variable(name).empty()) {
            add(variable(name));
            break;
        }
    }
    return result;
}

std::vector<std::string> L10n::systemPreferredLanguages() {
    // Only the variables that name languages: this runs at every lookup, and copying the whole environment
    // each time was a share of every redraw.
    EnvironmentVariables environment;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name))
            environment.emplace(name, value);
    return preferredLanguages(environment);
}

} // namespace vidav
