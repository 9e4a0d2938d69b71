#pragma once
// A POSIX socket connection: non-blocking connect, reads and writes that
// wait with poll up to their time-out, and TLS through the application's
// TLS interface.
#include "core/net/network_connection.h"
#include "core/net/socket_wait.h"

struct addrinfo;

class UNIXNetworkConnection : public NetworkConnection {
 public:
  explicit UNIXNetworkConnection(OxelApplication* application);
  ~UNIXNetworkConnection() override;

  int EstablishTLSConnection(char const* server_name, x509_st* certificate, evp_pkey_st* key, int timeout,
                             unsigned int flags) override;
  x509_st* Server_Certificate() override;
  int Read(char* buffer, int size, int timeout) override;
  int ReadLine(String& line, int timeout, int size, int limit = 0) override;
  int Write(char const* data, int length, int timeout) override;
  using NetworkConnection::Write;

  // Connects a new socket to the address and port; 1, or 0 with the error.
  virtual int EstablishTCPConnection(addrinfo* address, int port, int timeout);
  // The TLS forms of Read, ReadLine and Write.
  virtual int SSL_Read(char* buffer, int size, int timeout);
  virtual int SSL_ReadLine(String& line, int timeout, int size, int limit = 0);
  virtual int SSL_Write(char const* data, int length, int timeout);

  int socket() const { return socket_; }

 private:
  // Frees the TLS state and closes the socket.
  void Disconnect();
  // The time-out in force: the argument, else the configured default.
  int EffectiveTimeout(int timeout);
  // Sets "prefix + the system error text"; keeps errno.
  int SystemError(char const* prefix);
  // Sets the error of a wait that did not end ready: what + " Timeout",
  // " Error: " and the system text, or " Error".
  void WaitFailed(SocketWait wait, char const* what);
  // Reacts to a failed TLS read or write; 1 to try again, else the result to
  // return (error set).
  int TLSFailure(int result, int timeout, bool reading, int* outcome);

  int socket_ = -1;
  void* handle_ = nullptr;
  x509_st* server_certificate_ = nullptr;
  x509_st* client_certificate_ = nullptr;
  evp_pkey_st* client_key_ = nullptr;
};
