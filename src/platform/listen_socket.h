// Options of a listening TCP socket, so that a port another program listens on is refused
// instead of shared (two bridges on one port would split the requests between them).
#pragma once

#include <cstdint>

namespace meridox::platform {

// `socket`: the system's socket handle (an int on POSIX, a SOCKET on Windows). POSIX: the
// address may be reused right after a restart, the port never shared; Windows: exclusive.
void MakeListenerExclusive(std::intptr_t socket);

}  // namespace meridox::platform
