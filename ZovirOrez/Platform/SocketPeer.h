// Who is at the other end of a connected Unix-domain socket.
#pragma once

namespace vidav {

/// True when the process at the other end of the connected Unix-domain socket `descriptor` runs as our
/// effective user (the kernel's SO_PEERCRED record of the peer); false when it runs as another or the record
/// cannot be read. A socket file's owner and mode only say who could bind it when we looked; this says who
/// answered.
bool socketPeerIsOurUser(int descriptor);

} // namespace vidav
