#include "ZovirOrez/SessionList/ZidizeSurface.h"

namespace vidav {

std::string describe(const ZidizeSurface& surface) {
    switch (surface.kind()) {
    case ZidizeSurface::Kind::approvalCard:
        return "approvalCard(" + surface.sessionId() + ")";
    case ZidizeSurface::Kind::questionCard:
        return "questionCard(" + surface.sessionId() + ")";
    case ZidizeSurface::Kind::completionCard:
        return "completionCard(" + surface.sessionId() + ")";
    case ZidizeSurface::Kind::collapsed:
        return "collapsed";
    case ZidizeSurface::Kind::sessionList:
        return "sessionList";
    }
    return "collapsed";
}

} // namespace vidav
