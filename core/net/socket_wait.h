#pragma once
// Waiting for one socket to become readable or writable within a time-out.

enum SocketWait {
  SOCKET_READY,     // the socket can go on
  SOCKET_TIMEOUT,   // the time-out ran out
  SOCKET_DEADLINE,  // the time ran out while a signal interrupted the wait
  SOCKET_FAILED,    // the wait itself failed (errno set)
  SOCKET_ABSENT,    // the wait returned without the socket
};

// Waits up to seconds (0 = no limit) for the socket; a wait interrupted by a
// signal goes on with the time left.
SocketWait WaitForSocket(int socket, bool writing, int seconds);
