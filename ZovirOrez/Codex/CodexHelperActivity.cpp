#include "ZovirOrez/Codex/CodexHelperActivity.h"

#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

namespace vidav {

std::vector<CodexHelperActivity> CodexHelperActivity::activities(std::string_view text) {
    using namespace transcript_json;
    std::vector<CodexHelperActivity> found;
    TranscriptReads::forEachRecord(
        text,
        [&found](const JSONValue& record) {
            const JSONValue* payload = recordObjectMember(&record, "payload");
            const JSONValue* item = recordObjectMember(payload, "item");
            if (recordTextMember(&record, "type") != "event_msg" ||
                recordTextMember(payload, "type") != "item_completed" ||
                recordTextMember(item, "type") != "SubAgentActivity")
                return;
            auto kind = ownedRecordText(recordTextMember(item, "kind"));
            auto threadId = recordNonEmptyText(item, "agent_thread_id");
            const auto at = JSONLTailer::recordTimestamp(recordTextMember(&record, "timestamp"));
            if (kind && threadId && at)
                found.push_back({std::move(*threadId), std::move(*kind), *at});
        },
        marker);
    return found;
}

bool CodexHelperActivity::isLive(TimePoint clock, const SessionSnapshot& parent, TimePoint now) {
    if (parent.archived || parent.manuallyDone || now - clock > liveness)
        return false;
    if (parent.status == AgentActivity::finishedFlare || parent.status == AgentActivity::idle)
        return clock > parent.enteredBucketAt;
    return true;
}

} // namespace vidav
