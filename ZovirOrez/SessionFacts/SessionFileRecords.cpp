#include "ZovirOrez/SessionFacts/SessionFileRecords.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <utility>

namespace vidav {

std::string SessionFileRecords::encode(const SessionMap& cards,
                                       const SessionPersistence::DraftsBySession& drafts,
                                       const SessionPersistence::SourceEnabled& sourceEnabled) {
    std::map<std::string, Encoded> next;
    std::string contents = "[";
    bool first = true;
    // The kept records and the cards are both ordered by key: one step through each pairs them.
    auto kept = records_.begin();
    for (const auto& [key, card] : cards) {
        while (kept != records_.end() && kept->first < key)
            ++kept;
        const auto draft = drafts.find(key);
        std::optional<PromptDraftStore::SavedDrafts> cardDrafts;
        if (draft != drafts.end())
            cardDrafts = draft->second;
        Encoded encoded;
        if (kept != records_.end() && kept->first == key && !card.archived &&
            kept->second.drafts == cardDrafts) {
            encoded = std::move(kept->second);
        } else {
            if (const auto saved = SessionPersistence::record(key, card, drafts, sourceEnabled))
                encoded.text = compactJSON(saved->toJSON());
            encoded.drafts = std::move(cardDrafts);
        }
        if (!encoded.text.empty()) {
            if (!first)
                contents += ',';
            contents += encoded.text;
            first = false;
        }
        next.emplace_hint(next.end(), key, std::move(encoded));
    }
    contents += ']';
    records_ = std::move(next);
    return contents;
}

} // namespace vidav
