#include "core/net/socket_wait.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <time.h>

namespace {

long long NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int PollTimeout(long long milliseconds) { return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds); }

}  // namespace

// poll rather than select: select cannot watch a descriptor at or above
// FD_SETSIZE, which a busy host process easily reaches.
SocketWait WaitForSocket(int socket, bool writing, int seconds) {
  long long limit = seconds > 0 ? static_cast<long long>(seconds) * 1000 : -1;
  long long deadline = limit >= 0 ? NowMilliseconds() + limit : 0;
  int wait = limit >= 0 ? PollTimeout(limit) : -1;
  for (;;) {
    pollfd entry;
    entry.fd = socket;
    entry.events = writing ? POLLOUT : POLLIN;
    entry.revents = 0;
    int ready = poll(&entry, 1, wait);
    if (ready > 0) {
      if (entry.revents & POLLNVAL) {
        errno = EBADF;
        return SOCKET_FAILED;
      }
      // Errors and hang-ups count as ready: the next call reports them.
      if (entry.revents & (entry.events | POLLERR | POLLHUP)) return SOCKET_READY;
      return SOCKET_ABSENT;
    }
    if (ready == 0) {
      // poll may wake a little early; only the deadline ends the wait.
      if (limit < 0) continue;
      long long left = deadline - NowMilliseconds();
      if (left <= 0) return SOCKET_TIMEOUT;
      wait = PollTimeout(left);
      continue;
    }
    if (errno != EINTR) return SOCKET_FAILED;
    if (limit >= 0) {
      long long left = deadline - NowMilliseconds();
      if (left <= 0) return SOCKET_DEADLINE;
      wait = PollTimeout(left);
    }
  }
}
