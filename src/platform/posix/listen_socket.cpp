#include "platform/listen_socket.h"

#include <sys/socket.h>

namespace meridox::platform {

void MakeListenerExclusive(std::intptr_t socket) {
  // Not SO_REUSEPORT: that would let a second program listen on the same port.
  const int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace meridox::platform
