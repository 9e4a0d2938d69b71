#pragma once
// The network service of a hosting application: connections to a host and
// port, directly or through the configured SOCKS 4 or 5 proxy; HTTP and HTTPS
// requests from a URL with client certificates, server identity checks and
// certificate pinning. The platform operations are UNIXNetworkManager's.
#include "core/strings/string.h"

struct x509_st;
struct evp_pkey_st;
class NetworkConnection;
class OxelApplication;

// Configuration keys of the network client (kind in the top byte).
enum : unsigned int {
  CONFIG_NETWORK_TIMEOUT = 0x1000007,       // integer: default time-out, seconds
  CONFIG_NETWORK_VERIFY = 0x1000018,        // integer: verification bits
  CONFIG_NETWORK_SERVER_NAME = 0x1000029,   // integer: 0 never, 1 always, else by library version
  CONFIG_NETWORK_SOCKS_VERSION = 0x1000038, // integer: 4 or 5
  CONFIG_NETWORK_PROXY_HOST = 0x2000039,    // text: empty = no proxy
  CONFIG_NETWORK_PROXY_PORT = 0x100003a,    // integer
  CONFIG_NETWORK_SOCKS_USER = 0x200003b,    // text
  CONFIG_NETWORK_SOCKS_PASSWORD = 0x200003c,// text
};

// Bits of CONFIG_NETWORK_VERIFY, honoured when the caller does not require
// verification.
enum : int {
  NETWORK_SKIP_HOSTNAME_CHECK = 0x2000,
  NETWORK_CHECK_IP_ADDRESS = 0x4000,
};

// Whether a number fits a TCP port (0-65535).
inline bool network_port_valid(long port) { return port >= 0 && port <= 65535; }
// The error of a port outside that range: prefix + "Invalid port " + port.
String network_port_error(char const* prefix, int port);

// Copies at most size bytes of the password (no NUL); the count.
extern "C" int Load_Client_Certificate_Password_Callback(char* buffer, int size, int flag, void* password);

class NetworkManager {
 public:
  explicit NetworkManager(OxelApplication* application);
  NetworkManager(NetworkManager const&) = delete;
  NetworkManager& operator=(NetworkManager const&) = delete;
  virtual ~NetworkManager();

  // Whether the text is a numeric address; here: only digits and dots.
  virtual bool IsIPAddress(char const* text);
  virtual bool IsIPv4Address(char const* text) = 0;
  virtual bool IsIPv6Address(char const* text) = 0;
  // The canonical text of a numeric address: 1, else 0.
  virtual int NormalizeIPAddress(char const* text, String& out) = 0;
  // The numeric text of the host's first address: 1, else -1 with the error.
  virtual int GetHostAddress(char const* host, String& out) = 0;
  // Appends the address bytes of a SOCKS 4 / SOCKS 5 request: 1, else 0.
  virtual int GetSOCKS4Address(char const* host, String& out) = 0;
  virtual int GetSOCKS5Address(char const* host, String& out) = 0;
  // A connected connection (the caller owns it), or null with the error.
  virtual NetworkConnection* Connect(char const* host, int port, int timeout);
  // A direct TCP connection, or null with the error.
  virtual NetworkConnection* TCP_Connect(char const* host, int port, int timeout) = 0;
  // TLS over a connected connection, with the identity checks and pinning.
  virtual bool SSL_Connect(NetworkConnection* connection, char const* host, char const* certificate_file,
                           char const* certificate_value, char const* certificate_type,
                           char const* certificate_password, char const* pinning_algorithm,
                           char const* pinning_digest, int timeout, unsigned int flags);
  // Asks a connected proxy for a connection to host and port.
  virtual bool SOCKS4_Connect(NetworkConnection* connection, char const* host, int port, int timeout);
  virtual bool SOCKS5_Connect(NetworkConnection* connection, char const* host, int port, int timeout);
  // Sends a request for the URL; the connection at the response (the caller
  // owns it), or null with the error.
  virtual NetworkConnection* OpenURL(char const* method, char const* url, char const* body,
                                     char const* content_type, int body_length, char const* certificate_file,
                                     char const* certificate_value, char const* certificate_type,
                                     char const* certificate_password, char const* pinning_algorithm,
                                     char const* pinning_digest, char const* headers, int headers_length,
                                     double version, int timeout, unsigned int flags);
  // Connects for the parts of a URL (TLS for https).
  virtual NetworkConnection* OpenURL_Connect(char const* scheme, int scheme_length, char const* host,
                                             int host_length, char const* port, int port_length,
                                             char const* certificate_file, char const* certificate_value,
                                             char const* certificate_type, char const* certificate_password,
                                             char const* pinning_algorithm, char const* pinning_digest,
                                             int timeout, unsigned int flags);
  // Writes the request head and body.
  virtual bool OpenURL_SendRequest(NetworkConnection* connection, char const* method, char const* host,
                                   int host_length, char const* port, int port_length, char const* path,
                                   int path_length, char const* body, char const* content_type, int body_length,
                                   char const* headers, int headers_length, double version, int timeout);
  // Reads a client certificate and key from bytes; both handed out on success.
  virtual bool Populate_Client_Certificate(char const* data, int length, char const* type, char const* password,
                                           x509_st** certificate, evp_pkey_st** key);
  // The same from a file.
  virtual bool Load_Client_Certificate(char const* path, char const* type, char const* password,
                                       x509_st** certificate, evp_pkey_st** key);
  // Identity checks of the server certificate.
  virtual bool Verify_Certificate_Hostname(x509_st* certificate, char const* host, unsigned int flags);
  virtual bool Verify_Certificate_IP(x509_st* certificate, char const* address, unsigned int flags);
  virtual bool Verify_Certificate_Pinning(x509_st* certificate, char const* algorithm, char const* digest);
  // Whether both are numeric IPv6 addresses with the same bytes.
  virtual bool CompareIPv6Addresses(char const* a, char const* b) = 0;
  // The numeric text of a binary address (4 / 16 bytes): 1, else 0.
  virtual int ConvertIPv4ToString(void const* address, char* buffer, int size) = 0;
  virtual int ConvertIPv6ToString(void const* address, char* buffer, int size) = 0;
  // Splits a URL (length -1: up to the NUL) into pointers and lengths (null
  // and 0 for absent parts); 1 when it has the accepted form, else 0.
  virtual int SplitURL(char const* url, int length, char const** scheme, int* scheme_length, char const** host,
                       int* host_length, char const** port, int* port_length, char const** path,
                       int* path_length);
  // The last error text.
  virtual String const& error();
  // Keeps a non-empty text as the error; returns 0.
  virtual int Error(String const& text);

  OxelApplication* application() const { return application_; }

 protected:
  // Configuration values; 0 / "" without a configuration object.
  int ConfigInteger(unsigned int key);
  char const* ConfigText(unsigned int key);

  OxelApplication* application_;
  String error_;
};
