// The provider titles channel: the title an agent gave its own session, read from the agent's files for each
// local Claude and Codex card, served from the shared memo when the file is unchanged and otherwise read on a
// queue of its own, where each request for a card supersedes the ones before it. It owns the requests'
// generations and the queue; it changes cards only through the card store. Main thread, but for the reads.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/SessionFacts/RestoredCardReads.h"
#include "Vidav/SessionFacts/SessionTitleStore.h"
#include "Vidav/Subsessions/RowTitleReads.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class ProviderTitleChannel : public TitleReads, public RowTitleReads {
public:
    /// What a read of an agent's own title for a card asks.
    struct Request {
        std::string key;
        std::string lookupSessionId;
        std::string source;
        std::optional<std::string> cwd;
        TimePoint startTime{};
    };

    /// A queued read's result is applied on the main queue, only while the token holds true.
    struct Links : ChannelBasics {
        // What it asks of the state's chores (in the basics): saves the cards soon; after a queued read
        // changed one.
    };

    ProviderTitleChannel(CardStore& store, Links links);
    ProviderTitleChannel(const ProviderTitleChannel&) = delete;
    ProviderTitleChannel& operator=(const ProviderTitleChannel&) = delete;

    /// One read of the title the agent gave the session, through `memo`: for "codex" the thread's name in
    /// the session index at `path` (parsed once per stamp of the file), else the Claude transcript at `path`.
    /// Any thread; the file is never read under the memo's lock.
    static TitleRead read(const Request& request, const std::string& path, SessionTitleMemo& memo);
    /// Reads the title the agent gave the session of a local "claude" or "codex" card, first settling the
    /// card's provider id (`providerSessionId`, or the census's id, when given). Served at once from the memo
    /// for an unchanged file, read at once when `readNow`, else read on the title queue; every request for a
    /// card supersedes the ones before it.
    void refresh(const std::string& key, const std::optional<std::string>& providerSessionId,
                 bool readNow) override;
    void readTitleNow(const std::string& key, const std::string& providerSessionId) override {
        refresh(key, providerSessionId, true);
    }
    /// Applies one read to the card. `generation` is given for a queued read: it lands only under the card's
    /// latest request while the card still matches the request, and a change it makes is saved.
    void apply(const TitleRead& read, const Request& request, std::optional<std::uint64_t> generation);
    /// Per card, the generation of its latest title request.
    const std::map<std::string, std::uint64_t>& generations() const { return generations_; }
    /// Blocks until the queued reads have run; their results then wait on the main queue.
    void waitForReads();

private:
    void resolve(const Request& request, bool readNow);

    CardStore& store_;
    Links links_;
    std::map<std::string, std::uint64_t> generations_;
    std::size_t pruneGenerationsAt_ = 128;
    /// Made on the first queued read; runs one read at a time.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace vidav
