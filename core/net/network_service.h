#pragma once
// Base of protocol clients that talk to one server: connects through the
// application's network manager and then starts the protocol.
#include "core/strings/string.h"

class NetworkConnection;
class OxelApplication;

class NetworkService {
 public:
  // The host text is copied, or adopted (an array-new buffer of size bytes)
  // when *adopt is set, which then clears *adopt.
  NetworkService(OxelApplication* application, char const* host, int length, int size, int* adopt, int port,
                 int timeout);
  NetworkService(NetworkService const&) = delete;
  NetworkService& operator=(NetworkService const&) = delete;
  virtual ~NetworkService();

  // The current connection (owned), or null.
  virtual NetworkConnection* Connection();
  // The protocol's opening, run after a successful connect; its result is
  // Connect's.
  virtual int Protocol_Start() = 0;
  // Drops any earlier connection and connects anew; Protocol_Start's result,
  // or 0 with the error set.
  virtual int Connect();
  // The last error text.
  virtual String const& error();
  // Keeps a non-empty text as the error; returns 0.
  virtual int Error(String const& text);

  String const& host() const { return host_; }
  int port() const { return port_; }
  int timeout() const { return timeout_; }

 protected:
  OxelApplication* application_;
  NetworkConnection* connection_ = nullptr;
  String host_;
  int port_;
  int timeout_;
  String error_;
};
