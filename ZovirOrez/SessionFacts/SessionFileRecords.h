// The sessions file's records kept encoded between saves. The file is written whole every few seconds while
// cards change; with thousands of cards, encoding each of them every time was most of a save. A card's
// record is encoded again only after it was forgotten (its card changed), its drafts changed, or it is one
// whose record reads more than the card (an archived app card's title depends on its integration's switch).
// The bytes are those that encoding every card gives. Main thread only.
#pragma once

#include "ZovirOrez/SessionFacts/SessionPersistence.h"

#include <map>
#include <optional>
#include <string>

namespace vidav {

class SessionFileRecords {
public:
    /// The card under `key` changed or went: its record is encoded afresh at the next save.
    void forget(const std::string& key) { records_.erase(key); }
    void forgetAll() { records_.clear(); }

    /// The file's contents, as `SessionPersistence::encode` gives them for the same arguments.
    std::string encode(const SessionMap& cards, const SessionPersistence::DraftsBySession& drafts,
                       const SessionPersistence::SourceEnabled& sourceEnabled);

private:
    struct Encoded {
        /// The record's compact JSON; empty for a card that keeps no record.
        std::string text;
        std::optional<PromptDraftStore::SavedDrafts> drafts;
    };

    std::map<std::string, Encoded> records_;
};

} // namespace vidav
