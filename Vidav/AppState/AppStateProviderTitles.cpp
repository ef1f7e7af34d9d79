// The title an agent gave its own session, read through the shared memo so that an unchanged file is not read
// again: Codex keeps every thread's name in one index, which is parsed once per change, not once per card.
#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/Support/Text.h"

#include <fstream>
#include <sstream>

namespace vidav {
namespace {

std::optional<std::string> wholeText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    std::string text = std::move(bytes).str();
    if (!isValidUTF8(text))
        return std::nullopt;
    return text;
}

} // namespace

TitleRead AppState::readProviderTitle(const ProviderTitleRequest& request, const std::string& path,
                                      SessionTitleMemo& memo) {
    const auto stamp = FileStamp::of(path);
    if (request.source != "codex") {
        if (!stamp)
            return SessionTitleStore::readClaudeTitle(path);
        if (auto hit = memo.claudeTitle(path, *stamp))
            return TitleRead::of(std::move(*hit));
        TitleRead read = SessionTitleStore::readClaudeTitle(path);
        memo.remember(read, path, *stamp);
        return read;
    }
    std::optional<std::map<std::string, std::string>> names;
    if (stamp)
        names = memo.codexNames(*stamp);
    if (!names) {
        const auto text = wholeText(path);
        if (!text)
            return TitleRead::failed();
        names = SessionTitleStore::codexThreadNames(*text);
        if (stamp)
            memo.setCodexTable({*stamp, *names});
    }
    const auto name = names->find(request.lookupSessionId);
    if (name == names->end())
        return TitleRead::of(std::nullopt);
    return TitleRead::of(ResolvedSessionTitle{name->second, SessionTitleSource::codexThreadName});
}

} // namespace vidav
