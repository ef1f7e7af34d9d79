#include "Vidav/SessionFacts/GitFactsReader.h"

#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/Text.h"

#include <charconv>
#include <sys/stat.h>
#include <unistd.h>

namespace vidav::GitFactsReader {
namespace {

std::optional<std::string> gitExecutable() {
    for (const std::string_view candidate : gitCandidates) {
        const std::string path(candidate);
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::nullopt;
}

/// The options both commands start with: no optional locks, and no fsmonitor (a repository's configuration
/// could name any program as one, and git status would run it).
std::vector<std::string> commonArguments(const std::string& cwd) {
    return {"--no-optional-locks", "-c", "core.fsmonitor=false", "-C", cwd};
}

} // namespace

std::optional<std::string> runGit(const std::vector<std::string>& arguments) {
    const auto git = gitExecutable();
    if (!git)
        return std::nullopt;
    auto output = ProcessRunner::run(
        *git, arguments, std::map<std::string, std::string>{{"GIT_TERMINAL_PROMPT", "0"}}, gitTimeoutSeconds);
    if (!output || !isValidUTF8(*output))
        return std::nullopt;
    return output;
}

std::vector<std::string> statusArguments(const std::string& cwd) {
    auto arguments = commonArguments(cwd);
    arguments.insert(arguments.end(), {"status", "--porcelain"});
    return arguments;
}

std::vector<std::string> unpushedArguments(const std::string& cwd) {
    auto arguments = commonArguments(cwd);
    arguments.insert(arguments.end(), {"rev-list", "--count", "@{u}..HEAD"});
    return arguments;
}

SessionGitFacts facts(std::string_view status, const std::optional<std::string>& unpushed) {
    SessionGitFacts result;
    result.treeClean = trimmed(status).empty();
    if (!unpushed)
        return result;
    std::string count = trimmed(*unpushed);
    if (count.starts_with('+'))
        count.erase(0, 1);
    int value = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), value);
    if (count.empty() || error != std::errc() || end != count.data() + count.size() || value < 0)
        return result;
    result.hasUpstream = true;
    result.unpushedCount = value;
    return result;
}

GitProbeResult probe(const std::string& cwd) {
    auto info = GitBranchReader::read(cwd);
    if (!info)
        return {std::nullopt, std::nullopt};
    const auto status = runGit(statusArguments(cwd));
    if (!status)
        return {std::move(info), std::nullopt};
    return {std::move(info), facts(*status, runGit(unpushedArguments(cwd)))};
}

} // namespace vidav::GitFactsReader
