#include "ZovirOrez/Platform/SocketPeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace vidav {

bool socketPeerIsOurUser(int descriptor) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
           peer.uid == ::geteuid();
}

} // namespace vidav
