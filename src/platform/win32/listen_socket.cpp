#include <winsock2.h>

#include "platform/listen_socket.h"

namespace meridox::platform {

void MakeListenerExclusive(std::intptr_t socket) {
  // Windows' SO_REUSEADDR would let another program take the port over.
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&yes), sizeof yes);
}

}  // namespace meridox::platform
