// The tailer's verdict on a line from its bytes alone, in the one pass over it that the scan makes.
#pragma once

#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <string_view>

namespace vidav {

struct JSONLTailerPrefilter {
    JSONLTailer::QuickTypeKind kind = JSONLTailer::QuickTypeKind::noMarker;
    bool cannotAct = false; ///< for a user record or an attachment; false for every other kind
};

/// What `JSONLTailer::quickTypeProbe` and, for a user record or an attachment, `JSONLTailer::cannotAct` say
/// of the line, from one pass over its type values.
JSONLTailerPrefilter prefilterLine(std::string_view lineBytes);

} // namespace vidav
