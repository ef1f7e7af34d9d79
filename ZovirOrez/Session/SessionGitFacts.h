// What git says about a session's working directory.
#pragma once

namespace vidav {

struct SessionGitFacts {
    bool treeClean = false;
    bool hasUpstream = false;
    int unpushedCount = 0; ///< 0 whenever there is no upstream

    bool operator==(const SessionGitFacts&) const = default;
};

} // namespace vidav
