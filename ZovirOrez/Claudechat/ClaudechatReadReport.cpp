#include "ZovirOrez/Claudechat/ClaudechatReadReport.h"

namespace vidav {

std::string ClaudechatReadSummary::logLine() const {
    const auto number = [](std::int64_t value) { return std::to_string(value); };
    std::string line = "claudechat read: store=" + std::string(rawValue(store));
    if (store != Store::decoded)
        return line + " window=" + number(windowMinutes) + "m";
    line += " shape=" + std::string(rawValue(shape));
    line += " queries=" + number(queries);
    line += " transcripts(tree=" + number(treeTranscripts);
    line += " hub=" + number(hubTranscripts);
    line += " hubRejected=" + number(hubRejected);
    line += " store=" + number(storeTranscripts);
    line += ") conversationStore(meta=" + number(storeMeta);
    line += " trees=" + number(storeTrees);
    line += " aged=" + number(storeAged);
    line += " skipped=" + number(storeSkipped);
    line += ") listRows=" + number(listRows);
    line += " rowOnly=" + number(rowOnly);
    line += " qualifying=" + number(qualifying);
    line += " fresh=" + number(fresh);
    line += " running=" + number(running);
    line += " archivedSkipped=" + number(archivedSkipped);
    line += " window=" + number(windowMinutes) + "m";
    return line;
}

std::string ClaudechatCopyFigures::logLine(std::uint64_t budgetBytes) const {
    const auto mebibytes = [](std::uint64_t bytes) {
        return std::to_string((bytes + (1 << 19)) >> 20) + " MiB";
    };
    return "claudechat read: " + std::to_string(leftOutFiles) + " store files (" + mebibytes(leftOutBytes) +
           ") not copied: a read copies at most " + mebibytes(budgetBytes) + ", the newest files first (" +
           std::to_string(copiedFiles) + " copied, " + mebibytes(copiedBytes) + ")";
}

} // namespace vidav
