// Why Warp's layout database could not be read.
#pragma once

#include <string>

namespace vidav {

struct WarpPaneResolverError {
    enum class Kind {
        sqliteFileMissing, ///< `detail` is the database path
        sqliteOpenFailed,  ///< SQLite's message, or "code=" and its result code when it made no handle
        queryFailed,       ///< "prepare: …", "bind <i>: …" or "bind nocase <i>: …"
    };

    Kind kind;
    std::string detail;

    bool operator==(const WarpPaneResolverError&) const = default;
};

} // namespace vidav
