/*
 * Carries bytes over one non-blocking socket, plain or through the application's TLS interface.
 * EstablishTCPConnection must succeed first; EstablishTLSConnection may then add a handle, and
 * from that moment Read, ReadLine and Write pass to their SSL_ forms. Transfers try the call first
 * and wait in WaitForSocket only when the socket or the TLS library cannot go on, then try again.
 * Failures leave a text through Error, and Disconnect returns the object to its unconnected state,
 * from which another address can be tried.
 */
#include "core/net/unix_network_connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/app/oxel_application.h"
#include "core/net/socket_wait.h"
#include "core/net/tls_interface.h"

namespace {

// Integer configuration key: the default time-out in seconds.
constexpr unsigned int kDefaultTimeoutKey = 0x1000007;

char const kLineTooLong[] = "Read Error: Line too long";

// The longest line a ReadLine limit allows; without one, what a String holds.
size_t LineLimit(int limit) { return static_cast<size_t>(limit > 0 ? limit : INT_MAX); }

// Prefers the application's text and falls back to errno, so it has to run before another call
// changes errno. The result is never null.
char const* SystemText(OxelApplication* application) {
  char const* text = application ? application->lasterror() : nullptr;
  if (!text) text = strerror(errno);
  return text ? text : "";
}

String Joined(char const* prefix, char const* text) {
  String joined(prefix, -1);
  joined += text ? text : "";
  return joined;
}

}  // namespace

UNIXNetworkConnection::UNIXNetworkConnection(OxelApplication* application) : NetworkConnection(application) {}

UNIXNetworkConnection::~UNIXNetworkConnection() { Disconnect(); }

// The handle works over the socket, so TLS objects are freed before the descriptor is closed.
// Resetting the fields to null and -1 makes a repeated call harmless, which matters because failed
// connects, new connects and the destructor all come through here.
void UNIXNetworkConnection::Disconnect() {
  TLSInterface* tls = application_ ? application_->tlsinterface() : nullptr;
  if (tls) {
    if (server_certificate_) tls->FreeCertificate(server_certificate_);
    if (handle_) tls->FreeHandle(handle_);
    if (client_certificate_) tls->FreeCertificate(client_certificate_);
    if (client_key_) tls->FreePrivateKey(client_key_);
  }
  server_certificate_ = nullptr;
  handle_ = nullptr;
  client_certificate_ = nullptr;
  client_key_ = nullptr;
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

// A positive argument wins, then a positive configured value; otherwise the result is 0, which
// WaitForSocket takes as no limit. With 30 configured, an argument of 5 gives 5 and an argument of
// 0 gives 30.
int UNIXNetworkConnection::EffectiveTimeout(int timeout) {
  if (timeout > 0) return timeout;
  Configuration* config = application_ ? application_->config() : nullptr;
  int seconds = config ? config->Integer(kDefaultTimeoutKey) : 0;
  return seconds > 0 ? seconds : 0;
}

// Returns 0 so that connecting methods can return it directly; transfers, whose failure value is
// -1, ignore the result. errno is saved first because building the text may change it.
int UNIXNetworkConnection::SystemError(char const* prefix) {
  int saved = errno;
  Error(Joined(prefix, SystemText(application_)));
  errno = saved;
  return 0;
}

// Makes one attempt for one address. Any earlier connection is dropped first, and a failed attempt
// ends with socket_ at -1, so a caller can go through a list of addresses with the same object.
int UNIXNetworkConnection::EstablishTCPConnection(addrinfo* address, int port, int timeout) {
  Disconnect();
  int fd = ::socket(address->ai_family, SOCK_STREAM, IPPROTO_TCP);
  if (fd < 0) return SystemError("");
  // In non-blocking mode connect returns at once, which leaves the waiting, and so the time-out,
  // to WaitForSocket.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    SystemError("");
    close(fd);
    return 0;
  }
  // From here on Disconnect closes the descriptor; the failure paths above had to close it
  // themselves.
  socket_ = fd;

  // Works on a copy because the port is written into it, while the caller's address list stays as
  // it was.
  sockaddr_storage peer;
  socklen_t length = address->ai_addrlen;
  if (length > sizeof peer) length = sizeof peer;
  memset(&peer, 0, sizeof peer);
  memcpy(&peer, address->ai_addr, length);
  char text[INET6_ADDRSTRLEN] = "";
  if (address->ai_family == AF_INET) {
    sockaddr_in* in = reinterpret_cast<sockaddr_in*>(&peer);
    in->sin_port = htons(static_cast<unsigned short>(port));
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  } else if (address->ai_family == AF_INET6) {
    sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&peer);
    in6->sin6_port = htons(static_cast<unsigned short>(port));
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
  } else {
    String message("Unsupported address family ", -1);
    message += address->ai_family;
    Disconnect();
    return Error(message);
  }
  address_.assign(text, -1);

  int result = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&peer), length) == 0) {
    result = 1;
  } else if (errno == EINPROGRESS || errno == EINTR) {
    // An interrupted connect goes on in the background just like one in progress, so both wait
    // here. The socket turns writable when the attempt is over, whether it succeeded or not.
    switch (WaitForSocket(fd, true, EffectiveTimeout(timeout))) {
      case SOCKET_READY: {
        int pending = 0;
        socklen_t size = sizeof pending;
        // Being writable does not prove success; the pending socket error tells the outcome, with
        // 0 meaning connected.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
          SystemError("");
        } else if (pending == 0) {
          result = 1;
        } else if (pending == ETIMEDOUT) {
          Error(String("Connection timed out", -1));
        } else if (pending == ECONNREFUSED) {
          Error(String("Connection refused", -1));
        } else if (pending == ENETUNREACH) {
          Error(String("Network unreachable", -1));
        } else {
          String message("Unknown error ", -1);
          message += pending;
          Error(message);
        }
        break;
      }
      case SOCKET_TIMEOUT:
      case SOCKET_DEADLINE:
        Error(String("Connection timed out", -1));
        break;
      case SOCKET_FAILED:
        SystemError("");
        break;
      case SOCKET_ABSENT:
        Error(String("Unknown error", -1));
        break;
    }
  } else {
    SystemError("");
  }
  // A socket that failed to connect is of no further use.
  if (!result) Disconnect();
  return result;
}

// Takes ownership of the certificate and key on success and on failure alike. A failed handshake
// leaves the socket open and the new TLS state in place, to be freed by the next call or by
// Disconnect.
int UNIXNetworkConnection::EstablishTLSConnection(char const* server_name, x509_st* certificate, evp_pkey_st* key,
                                                  int timeout, unsigned int flags) {
  TLSInterface* tls = application_ ? application_->tlsinterface() : nullptr;
  if (socket_ < 0) {
    // The certificate and key are ours either way; nobody else frees them.
    if (tls && certificate) tls->FreeCertificate(certificate);
    if (tls && key) tls->FreePrivateKey(key);
    return Error(String("TCP connection not established", -1));
  }
  if (tls) {
    // Releases what an earlier handshake on this connection left, before the fields are
    // overwritten.
    if (server_certificate_) tls->FreeCertificate(server_certificate_);
    if (handle_) tls->FreeHandle(handle_);
    if (client_certificate_) tls->FreeCertificate(client_certificate_);
    if (client_key_) tls->FreePrivateKey(client_key_);
  }
  server_certificate_ = nullptr;
  handle_ = nullptr;
  client_certificate_ = certificate;
  client_key_ = key;

  if (tls) handle_ = tls->NewHandle(application_->tlscontext());
  // Also covers an application without a TLS interface; the text after the prefix is then empty.
  if (!handle_) return Error(Joined("Error allocating SSL handle: ", tls ? tls->LastErrorText() : ""));
  if (flags & NETWORK_REQUIRE_VERIFY) tls->SetVerify(handle_, 1, nullptr);
  if (server_name) tls->Control(handle_, TLS_CONTROL_SERVER_NAME, 0, const_cast<char*>(server_name));
  // Only a complete pair is given to the handle. A certificate or key that comes alone is still
  // owned and freed later.
  if (certificate && key) {
    if (!tls->UseCertificate(handle_, certificate))
      return Error(Joined("Error assigning client certificate: ", tls->LastErrorText()));
    if (!tls->UsePrivateKey(handle_, key))
      return Error(Joined("Error assigning client key: ", tls->LastErrorText()));
  }
  tls->AttachSocket(handle_, socket_);

  // Worked out once, but each wait below starts with the full number of seconds, so the limit
  // holds for a single wait and not for the handshake as a whole.
  int seconds = EffectiveTimeout(timeout);
  for (;;) {
    int step = tls->Handshake(handle_);
    if (step == 1) return 1;
    int kind = tls->FailureKind(handle_, step);
    if (kind == TLS_FAILURE_WANT_READ || kind == TLS_FAILURE_WANT_WRITE) {
      // The library says which direction it needs; waiting for the other one could sleep although
      // the handshake can go on.
      SocketWait wait = WaitForSocket(socket_, kind == TLS_FAILURE_WANT_WRITE, seconds);
      if (wait == SOCKET_READY) continue;
      if (wait == SOCKET_TIMEOUT || wait == SOCKET_DEADLINE)
        return Error(String("Error establishing SSL connection: Connection timed out", -1));
      if (wait == SOCKET_FAILED) return SystemError("Error establishing SSL connection: ");
      return Error(String("Error establishing SSL connection", -1));
    }
    if (kind == TLS_FAILURE_LIBRARY || kind == TLS_FAILURE_SYSTEM)
      return Error(Joined("Error establishing SSL connection: ", tls->LastErrorText()));
    if (kind == TLS_FAILURE_CLOSED)
      return Error(String("Error establishing SSL connection: The remote server closed the connection", -1));
    return Error(String("Error establishing SSL connection: Unknown error", -1));
  }
}

// Fetched on first use and kept. The connection owns it, so callers must not free it, and it is
// gone after a new handshake or a disconnect.
x509_st* UNIXNetworkConnection::Server_Certificate() {
  TLSInterface* tls = application_ ? application_->tlsinterface() : nullptr;
  if (handle_ && !server_certificate_ && tls) server_certificate_ = tls->PeerCertificate(handle_);
  return server_certificate_;
}

// Returns as soon as some bytes are there, so the count may be below size; 0 is the end of the
// data and -1 a failure.
int UNIXNetworkConnection::Read(char* buffer, int size, int timeout) {
  if (handle_) return SSL_Read(buffer, size, timeout);
  int seconds = EffectiveTimeout(timeout);
  for (;;) {
    // A negative size would turn into a huge unsigned count, so it is read as 0.
    ssize_t count = read(socket_, buffer, size > 0 ? size : 0);
    if (count >= 0) return static_cast<int>(count);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SystemError("Read Error: ");
      return -1;
    }
    SocketWait wait = WaitForSocket(socket_, false, seconds);
    if (wait == SOCKET_READY) continue;
    WaitFailed(wait, "Read");
    return -1;
  }
}

// Peeks at what has arrived, looks for the newline and then consumes only up to it, so bytes after
// the line stay in the socket for the next call. The line is filled on success alone, and its
// length includes the newline.
int UNIXNetworkConnection::ReadLine(String& line, int timeout, int size, int limit) {
  if (handle_) return SSL_ReadLine(line, timeout, size, limit);
  line.assign(nullptr, 0);
  int seconds = EffectiveTimeout(timeout);
  // At least one byte must be looked at: a peek of 0 bytes returns 0, which would pass for a
  // closed connection.
  int look = size > 0 ? size : 1;
  size_t most = LineLimit(limit);
  char* bytes = new char[look];
  // Collected apart from the String, which would grow by a few bytes at a
  // time: a long line costs linear time.
  std::string collected;
  int result = -1;
  for (;;) {
    // The bytes the limit still allows, newline included. With a limit of 1000, 999 characters and
    // "\n" just fit, while a longer line fails after its first 1000 bytes have been consumed.
    size_t room = most - collected.size();
    if (room == 0) {
      Error(String(kLineTooLong, -1));
      break;
    }
    ssize_t count = recv(socket_, bytes, room < static_cast<size_t>(look) ? room : look, MSG_PEEK);
    if (count > 0) {
      char* end = static_cast<char*>(memchr(bytes, '\n', count));
      // With "two\nlines\n" in view the newline is at index 3, so 4 bytes are taken and "lines\n"
      // stays behind.
      ssize_t take = end ? end - bytes + 1 : count;
      ssize_t taken = read(socket_, bytes, take);
      if (taken < 0) {
        if (errno == EINTR) continue;
        SystemError("Read Error: ");
        break;
      }
      collected.append(bytes, static_cast<size_t>(taken));
      // A read shorter than the peek may stop before the newline, which the next round then finds
      // again.
      if (end && taken == take) {
        line.assign(collected.data(), static_cast<int>(collected.size()));
        result = line.length;
        break;
      }
      continue;
    }
    // A close before the newline is a failure even when part of a line was collected; that part is
    // dropped.
    if (count == 0) {
      Error(String("Read Error: Connection closed by remote host", -1));
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      SystemError("Read Error: ");
      break;
    }
    SocketWait wait = WaitForSocket(socket_, false, seconds);
    if (wait == SOCKET_READY) continue;
    WaitFailed(wait, "Read");
    break;
  }
  delete[] bytes;
  return result;
}

// Reports either the full length or -1. After a failure some of the bytes may already be on their
// way, so the caller cannot simply send the same data again.
int UNIXNetworkConnection::Write(char const* data, int length, int timeout) {
  if (length <= 0) return 0;
  if (handle_) return SSL_Write(data, length, timeout);
  int seconds = EffectiveTimeout(timeout);
  int done = 0;
  while (done < length) {
    // send rather than write: a peer that went away must not raise SIGPIPE
    // in a process that installs no handlers.
    ssize_t count = send(socket_, data + done, length - done, MSG_NOSIGNAL);
    if (count > 0) {
      done += static_cast<int>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      SystemError("Write Error: ");
      return -1;
    }
    // Reached when the send buffer is full; done keeps its value, so the next send goes on from
    // the first unsent byte.
    SocketWait wait = WaitForSocket(socket_, true, seconds);
    if (wait == SOCKET_READY) continue;
    WaitFailed(wait, "Write");
    return -1;
  }
  return length;
}

void UNIXNetworkConnection::WaitFailed(SocketWait wait, char const* what) {
  String text(what, -1);
  if (wait == SOCKET_TIMEOUT || wait == SOCKET_DEADLINE) {
    text += " Timeout";
    Error(text);
  } else if (wait == SOCKET_FAILED) {
    text += " Error: ";
    SystemError(text.buffer);
  } else {
    text += " Error";
    Error(text);
  }
}

// Shared by TLS reads and writes. A 1 means the socket became ready and the same call should be
// repeated; with 0 the error is set and *outcome holds what the caller returns.
int UNIXNetworkConnection::TLSFailure(int result, int seconds, bool reading, int* outcome) {
  TLSInterface* tls = application_->tlsinterface();
  int kind = tls->FailureKind(handle_, result);
  if (kind == TLS_FAILURE_WANT_READ || kind == TLS_FAILURE_WANT_WRITE) {
    // The direction comes from the library and not from the operation, since a TLS read may have
    // to write first and the reverse.
    SocketWait wait = WaitForSocket(socket_, kind == TLS_FAILURE_WANT_WRITE, seconds);
    if (wait == SOCKET_READY) return 1;
    WaitFailed(wait, reading ? "SSL Read" : "Write");
    *outcome = -1;
    return 0;
  }
  // Failures are -1 like those of the plain socket, so that they are never
  // taken for the end of the data; only the peer's orderly close reads as 0.
  *outcome = -1;
  if (kind == TLS_FAILURE_LIBRARY || kind == TLS_FAILURE_SYSTEM) {
    Error(Joined("SSL Read Error: ", tls->LastErrorText()));
  } else if (kind == TLS_FAILURE_CLOSED) {
    Error(String("SSL Read Error: The remote server closed the connection", -1));
    if (reading) *outcome = 0;
  } else {
    Error(String("SSL Read Error: Unknown error", -1));
  }
  return 0;
}

int UNIXNetworkConnection::SSL_Read(char* buffer, int size, int timeout) {
  // Results below 1 are failures in the interface, so an empty request is answered here and never
  // reaches the library.
  if (size < 1) return 0;
  TLSInterface* tls = application_->tlsinterface();
  int seconds = EffectiveTimeout(timeout);
  for (;;) {
    int count = tls->TLSRead(handle_, buffer, size);
    if (count >= 1) return count;
    int outcome = -1;
    if (!TLSFailure(count, seconds, true, &outcome)) return outcome;
  }
}

// Takes single bytes because the interface offers no peek; whatever follows the newline is left
// for later reads. The size hint is therefore unused, and the time-out applies to each byte's wait
// anew.
int UNIXNetworkConnection::SSL_ReadLine(String& line, int timeout, int, int limit) {
  size_t most = LineLimit(limit);
  std::string collected;
  int result = -1;
  for (;;) {
    if (collected.size() >= most) {
      Error(String(kLineTooLong, -1));
      break;
    }
    char byte;
    // Both an orderly close (0) and a failure (-1) end the line without success, with the error
    // already set by SSL_Read.
    if (SSL_Read(&byte, 1, timeout) < 1) break;
    collected += byte;
    if (byte == '\n') {
      result = static_cast<int>(collected.size());
      break;
    }
  }
  // A failure leaves the bytes read so far in the line.
  line.assign(collected.data(), static_cast<int>(collected.size()));
  return result;
}

// done moves only after a successful write, so a retry after a wait offers the same bytes and
// length again.
int UNIXNetworkConnection::SSL_Write(char const* data, int length, int timeout) {
  if (length < 1) return 0;
  TLSInterface* tls = application_->tlsinterface();
  int seconds = EffectiveTimeout(timeout);
  int done = 0;
  while (done < length) {
    int count = tls->TLSWrite(handle_, data + done, length - done);
    if (count >= 1) {
      done += count;
      continue;
    }
    int outcome = -1;
    if (!TLSFailure(count, seconds, false, &outcome)) return outcome;
  }
  return length;
}
