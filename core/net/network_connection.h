#pragma once
// One connection to a peer: reads and writes bounded by time-outs (whole
// seconds; 0 = the configured default, and no limit when that is 0 too),
// line reads, and an optional TLS layer.
#include "core/strings/string.h"

struct x509_st;
struct evp_pkey_st;
class OxelApplication;

// Request flags of the network client.
enum : unsigned int {
  NETWORK_REQUIRE_SECURE = 0x1,  // only a TLS connection will do
  NETWORK_REQUIRE_VERIFY = 0x2,  // verify the server, whatever the configuration
};

class NetworkConnection {
 public:
  explicit NetworkConnection(OxelApplication* application);
  NetworkConnection(NetworkConnection const&) = delete;
  NetworkConnection& operator=(NetworkConnection const&) = delete;
  virtual ~NetworkConnection();

  // Runs the TLS handshake over the connected socket; the certificate and
  // key then belong to the connection. 1, or 0 with the error set.
  virtual int EstablishTLSConnection(char const* server_name, x509_st* certificate, evp_pkey_st* key,
                                     int timeout, unsigned int flags) = 0;
  // The server's certificate after a TLS handshake, else null.
  virtual x509_st* Server_Certificate() = 0;
  // Bytes read, 0 when the peer closed the connection, -1 on failure.
  virtual int Read(char* buffer, int size, int timeout) = 0;
  // The length of the line read through its "\n", -1 on failure; size bounds
  // each look at the incoming bytes, not the line. A limit above 0 is the
  // longest line accepted ("\n" included); a longer one fails with
  // "Read Error: Line too long".
  virtual int ReadLine(String& line, int timeout, int size, int limit = 0) = 0;
  // length when every byte was written, -1 on failure; 0 for length 0.
  virtual int Write(char const* data, int length, int timeout) = 0;
  // The last error text.
  virtual String const& error();
  // Keeps a non-empty text as the error; returns 0.
  virtual int Error(String const& text);
  // The peer's numeric address text; empty until connected.
  virtual String const& ipaddress();

  // Writes the String's bytes.
  int Write(String const& text, int timeout);
  // Formats into 8192 bytes and writes them; true when the text fit and
  // all of it was written.
  bool Write(int timeout, char const* format, ...) __attribute__((format(printf, 3, 4)));

  OxelApplication* application() const { return application_; }

 protected:
  OxelApplication* application_;
  String address_;
  String error_;
};
