/*
 * Compares the uid the kernel reports for the peer with this process's effective uid; a failed
 * getsockopt answers false.
 */
#include <sys/socket.h>
#include <unistd.h>

#include "com/localserver.h"

namespace qv::com {

bool PeerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
  return peer.uid == geteuid();
}

}  // namespace qv::com
