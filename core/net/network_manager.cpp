/*
 * Opens outgoing connections and sends HTTP requests over them. OpenURL splits the URL, has
 * OpenURL_Connect reach the host and, for https, run TLS, then writes the request and returns the
 * connection with the response still unread. Connect goes straight to the host, or to the
 * configured proxy, which must first accept a SOCKS request. With https, a client certificate is
 * loaded before the handshake, and the server's identity and pinned digest are checked after it,
 * before the request goes out. Failures are reported through the shared error_.
 */
#include "core/net/network_manager.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/app/oxel_application.h"
#include "core/files/file.h"
#include "core/files/file_manager.h"
#include "core/net/network_connection.h"
#include "core/net/tls_interface.h"

namespace {

String Joined(char const* prefix, String const& text) {
  String joined(prefix, -1);
  joined += text;
  return joined;
}

String Joined(char const* prefix, char const* text) {
  String joined(prefix, -1);
  joined += text ? text : "";
  return joined;
}

// Reads exactly length bytes unless the peer closes or a read fails; the
// count read. A reply may arrive in more than one segment. A short reply
// leaves its cause in *cause: the read's error, or the peer's close.
int ReadFully(NetworkConnection* connection, char* buffer, int length, int timeout, String* cause) {
  int done = 0;
  while (done < length) {
    // The time-out covers each read, not the whole reply. Asking for no more than length - done
    // bytes leaves whatever follows the reply on the connection.
    int count = connection->Read(buffer + done, length - done, timeout);
    if (count <= 0) {
      *cause = count == 0 ? String("Connection closed by remote host", -1) : connection->error();
      break;
    }
    done += count;
  }
  return done;
}

bool Present(char const* text) { return text && *text; }

// The number of a URL's port text, decimal or 0x-hexadecimal as the
// conversions read it; false for text that is no number or lies outside
// 0-65535 (the conversion itself wraps at 32 bits, so the digits are
// counted too).
bool URLPort(char const* text, int length, int* port) {
  int error = 0;
  int value = OxelApplication::stoi(text, length, &error);
  if (error || length <= 0 || text[0] == '-') return false;
  bool hex = length > 2 && (text[1] == 'x' || text[1] == 'X');
  int start = hex ? 2 : 0;
  while (start < length - 1 && text[start] == '0') start++;
  // Five decimal or four hexadecimal digits are the most a port needs. 4294967376 is 2^32 + 80 and
  // would wrap to 80, but its ten digits fail the count; 99999 passes the count and fails the
  // range check.
  if (length - start > (hex ? 4 : 5) || !network_port_valid(value)) return false;
  *port = value;
  return true;
}


}  // namespace

// Used while an encrypted PEM certificate or key is read; password is the pointer that
// Populate_Client_Certificate passed along, null when none was given. A password longer than size
// is cut.
extern "C" int Load_Client_Certificate_Password_Callback(char* buffer, int size, int, void* password) {
  if (!password || size <= 0) return 0;
  char const* text = static_cast<char const*>(password);
  int length = static_cast<int>(strlen(text));
  if (length > size) length = size;
  memcpy(buffer, text, length);
  return length;
}

String network_port_error(char const* prefix, int port) {
  String message(prefix, -1);
  message += "Invalid port ";
  message += port;
  return message;
}

NetworkManager::NetworkManager(OxelApplication* application) : application_(application) {}

NetworkManager::~NetworkManager() = default;

String const& NetworkManager::error() { return error_; }

// Returning 0 lets a bool method fail with "return Error(...)". An empty text leaves the previous
// error standing, and nothing here clears error_ on success, so the text has a meaning only after
// a failure.
int NetworkManager::Error(String const& text) {
  if (text.length > 0) error_.assign(text.buffer, text.length);
  return 0;
}

// A missing configuration reads as 0, which the callers take as a setting: no server name is sent,
// host names are checked, and numeric addresses are checked only if the caller requires it.
int NetworkManager::ConfigInteger(unsigned int key) {
  Configuration* config = application_ ? application_->config() : nullptr;
  return config ? config->Integer(key) : 0;
}

char const* NetworkManager::ConfigText(unsigned int key) {
  Configuration* config = application_ ? application_->config() : nullptr;
  char const* text = config ? config->Text(key) : nullptr;
  return text ? text : "";
}

bool NetworkManager::IsIPAddress(char const* text) {
  if (!text || !*text) return false;
  for (char const* p = text; *p; p++)
    if (!isdigit(static_cast<unsigned char>(*p)) && *p != '.') return false;
  return true;
}

// With a proxy, TCP_Connect goes to the proxy's own host and port, and the SOCKS exchange then
// asks it for the real ones. Each step gets the full time-out anew, so the whole call can take
// longer.
NetworkConnection* NetworkManager::Connect(char const* host, int port, int timeout) {
  char const* proxy = ConfigText(CONFIG_NETWORK_PROXY_HOST);
  if (!*proxy) return TCP_Connect(host, port, timeout);
  NetworkConnection* connection = TCP_Connect(proxy, ConfigInteger(CONFIG_NETWORK_PROXY_PORT), timeout);
  if (!connection) return nullptr;
  bool connected = false;
  switch (ConfigInteger(CONFIG_NETWORK_SOCKS_VERSION)) {
    case 4:
      connected = SOCKS4_Connect(connection, host, port, timeout);
      break;
    case 5:
      connected = SOCKS5_Connect(connection, host, port, timeout);
      break;
    default:
      Error(String("Unsupported SOCKS version", -1));
      break;
  }
  if (connected) return connection;
  delete connection;
  return nullptr;
}

bool NetworkManager::SOCKS4_Connect(NetworkConnection* connection, char const* host, int port, int timeout) {
  // The request holds the port in two bytes, which must not wrap.
  if (!network_port_valid(port)) return Error(network_port_error("SOCKS4: ", port));
  String address;
  if (!GetSOCKS4Address(host, address)) return false;
  String request;
  request.cat(static_cast<char>(4));
  request.cat(static_cast<char>(1));
  // High byte first: port 443 is 0x01bb and goes out as 1 and 187.
  request.cat(static_cast<char>((port >> 8) & 0xff));
  request.cat(static_cast<char>(port & 0xff));
  request.cat(address.buffer, address.length);
  request.cat(ConfigText(CONFIG_NETWORK_SOCKS_USER), -1);
  request.cat('\0');
  if (connection->Write(request, timeout) != request.length)
    return Error(Joined("SOCKS4: Connect error: ", connection->error()));
  // All eight bytes are read though only two are looked at; the other six would otherwise be taken
  // for the first bytes from the host.
  char reply[8];
  String cause;
  if (ReadFully(connection, reply, 8, timeout, &cause) < 8)
    return Error(Joined("SOCKS4: Connect read error: ", cause.buffer));
  if (reply[0] != 0) return Error(String("SOCKS4: Unexpected version", -1));
  if (reply[1] != 90) {
    String message("SOCKS4: Failed to connect to host (", -1);
    message += static_cast<int>(static_cast<signed char>(reply[1]));
    message += ")";
    return Error(message);
  }
  return true;
}

// Runs up to three exchanges: the greeting offers login methods, a user and password follow if the
// proxy picks method 2, and then the connect request goes out. Each reply is checked before the
// next message is written.
bool NetworkManager::SOCKS5_Connect(NetworkConnection* connection, char const* host, int port, int timeout) {
  char const* user = ConfigText(CONFIG_NETWORK_SOCKS_USER);
  char const* password = ConfigText(CONFIG_NETWORK_SOCKS_PASSWORD);
  size_t user_length = strlen(user);
  size_t password_length = strlen(password);
  // Each length travels in one byte, where 256 would wrap to 0.
  if (user_length > 255 || password_length > 255)
    return Error(String("SOCKS5: Username / password must be 255 characters or less", -1));
  if (!network_port_valid(port)) return Error(network_port_error("SOCKS5: ", port));
  String address;
  if (!GetSOCKS5Address(host, address)) return false;

  // Method 0 is no login, method 2 a user and password. The latter is offered only when both texts
  // are set, so the greeting is 5, 2, 0, 2 with them and 5, 1, 0 without; its second byte counts
  // the methods.
  bool authenticate = user_length > 0 && password_length > 0;
  String greeting;
  greeting.cat(static_cast<char>(5));
  if (authenticate) {
    greeting.cat(static_cast<char>(2));
    greeting.cat(static_cast<char>(0));
    greeting.cat(static_cast<char>(2));
  } else {
    greeting.cat(static_cast<char>(1));
    greeting.cat(static_cast<char>(0));
  }
  if (connection->Write(greeting, timeout) != greeting.length)
    return Error(Joined("SOCKS5: Greeting write error: ", connection->error()));
  char reply[16];
  String cause;
  if (ReadFully(connection, reply, 2, timeout, &cause) < 2)
    return Error(Joined("SOCKS5: Greeting read error: ", cause.buffer));
  if (reply[0] != 5) return Error(String("SOCKS5: Unexpected version", -1));
  if (reply[1] == 2) {
    String login;
    login.cat(static_cast<char>(1));
    login.cat(static_cast<char>(user_length));
    login.cat(user, static_cast<int>(user_length));
    login.cat(static_cast<char>(password_length));
    login.cat(password, static_cast<int>(password_length));
    if (connection->Write(login, timeout) != login.length)
      return Error(Joined("SOCKS5: Client authentication write error: ", connection->error()));
    if (ReadFully(connection, reply, 2, timeout, &cause) < 2)
      return Error(Joined("SOCKS5: Client authentication read error: ", cause.buffer));
    if (reply[0] != 1) return Error(String("SOCKS5: Unexpected version", -1));
    if (reply[1] != 0) return Error(String("SOCKS5: Authentication failed", -1));
  } else if (reply[1] != 0) {
    return Error(String("SOCKS5: No acceptable authentication methods", -1));
  }

  String request;
  request.cat(static_cast<char>(5));
  request.cat(static_cast<char>(1));
  request.cat(static_cast<char>(0));
  // Nothing here writes the address type byte that SOCKS 5 puts before the address, so
  // GetSOCKS5Address has to supply both.
  request.cat(address.buffer, address.length);
  request.cat(static_cast<char>((port >> 8) & 0xff));
  request.cat(static_cast<char>(port & 0xff));
  if (connection->Write(request, timeout) != request.length)
    return Error(Joined("SOCKS5: Client connection request error: ", connection->error()));
  if (ReadFully(connection, reply, 4, timeout, &cause) != 4)
    return Error(Joined("SOCKS5: Client connection response error: ", cause.buffer));
  if (reply[0] != 5) return Error(String("SOCKS5: Unexpected version", -1));
  if (reply[1] == 2) return Error(String("SOCKS5: Connection not allowed by ruleset", -1));
  if (reply[1] == 4) return Error(String("SOCKS5: Host unreachable", -1));
  if (reply[1] != 0) {
    String message("SOCKS5: Failed to connect to host (", -1);
    message += static_cast<int>(static_cast<signed char>(reply[1]));
    message += ")";
    return Error(message);
  }
  if (reply[2] != 0) return Error(String("SOCKS5: Unexpected response packet", -1));
  int bound;
  if (reply[3] == 1)
    bound = 4;
  else if (reply[3] == 4)
    bound = 16;
  else
    return Error(String("SOCKS5: Unexpected address type", -1));
  // The address and port the proxy reports are not used, but they must come off the connection:
  // left there, they would be read as the start of the host's answer.
  if (ReadFully(connection, reply, bound, timeout, &cause) != bound ||
      ReadFully(connection, reply, 2, timeout, &cause) != 2)
    return Error(String("SOCKS5: Client connection response error", -1));
  return true;
}

int NetworkManager::SplitURL(char const* url, int length, char const** scheme, int* scheme_length,
                             char const** host, int* host_length, char const** port, int* port_length,
                             char const** path, int* path_length) {
  *scheme = *host = *port = *path = nullptr;
  *scheme_length = *host_length = *port_length = *path_length = 0;
  // The outputs are cleared before this test, so a null url leaves all parts absent. A later
  // failure can leave scheme, host or port already set, so callers must go by the return value.
  if (!url) return 0;
  if (length < 0) length = static_cast<int>(strlen(url));
  // No URL holds a control byte, a space or DEL: written into the request,
  // one would end the request line and begin a header of the URL's making.
  for (int i = 0; i < length; i++)
    if (static_cast<unsigned char>(url[i]) < 0x21 || url[i] == 0x7f) return 0;
  char const* end = url + length;
  char const* p = static_cast<char const*>(memchr(url, ':', length));
  // The length test comes first so that p[1] and p[2] lie inside the given length. A URL that ends
  // right after "//" still passes, with an empty host.
  if (!p || end - p < 3 || p[1] != '/' || p[2] != '/') return 0;
  *scheme = url;
  *scheme_length = static_cast<int>(p - url);
  p += 3;

  char const* start = p;
  // Inside brackets a colon is part of an IPv6 address, so the port is looked for only after the
  // "]". The brackets stay in the host.
  if (p < end && *p == '[') {
    while (p < end && *p != ']') p++;
    if (p < end) p++;
  } else {
    // A query may follow the host directly ("http://host?q").
    while (p < end && *p != '/' && *p != ':' && *p != '?') p++;
  }
  *host = start;
  *host_length = static_cast<int>(p - start);

  if (p < end && *p == ':') {
    start = ++p;
    while (p < end && *p != '/' && *p != '?') p++;
    if (p > start) {
      *port = start;
      *port_length = static_cast<int>(p - start);
      int number;
      if (!URLPort(*port, *port_length, &number)) return 0;
    }
  }

  // The slash is left out of the path, since OpenURL_SendRequest writes one itself: "/a" gives
  // "a", while "?q" directly after the host stays whole and is sent as "/?q".
  if (p == end || *p == '?') {
    *path = p;
    *path_length = static_cast<int>(end - p);
  } else if (*p == '/') {
    *path = p + 1;
    *path_length = static_cast<int>(end - p - 1);
  } else {
    return 0;
  }
  return 1;
}

NetworkConnection* NetworkManager::OpenURL(char const* method, char const* url, char const* body,
                                           char const* content_type, int body_length,
                                           char const* certificate_file, char const* certificate_value,
                                           char const* certificate_type, char const* certificate_password,
                                           char const* pinning_algorithm, char const* pinning_digest,
                                           char const* headers, int headers_length, double version, int timeout,
                                           unsigned int flags) {
  char const *scheme, *host, *port, *path;
  int scheme_length, host_length, port_length, path_length;
  if (!SplitURL(url, -1, &scheme, &scheme_length, &host, &host_length, &port, &port_length, &path, &path_length)) {
    Error(String("Malformed URL", -1));
    return nullptr;
  }
  NetworkConnection* connection =
      OpenURL_Connect(scheme, scheme_length, host, host_length, port, port_length, certificate_file,
                      certificate_value, certificate_type, certificate_password, pinning_algorithm, pinning_digest,
                      timeout, flags);
  if (!connection) return nullptr;
  // OpenURL_Connect has already deleted its connection when it returns null, so only a failed send
  // needs a delete here.
  if (!OpenURL_SendRequest(connection, method, host, host_length, port, port_length, path, path_length, body,
                           content_type, body_length, headers, headers_length, version, timeout)) {
    delete connection;
    return nullptr;
  }
  return connection;
}

NetworkConnection* NetworkManager::OpenURL_Connect(char const* scheme, int scheme_length, char const* host,
                                                   int host_length, char const* port, int port_length,
                                                   char const* certificate_file, char const* certificate_value,
                                                   char const* certificate_type, char const* certificate_password,
                                                   char const* pinning_algorithm, char const* pinning_digest,
                                                   int timeout, unsigned int flags) {
  bool secure;
  if (scheme_length == 4 && strncasecmp(scheme, "http", 4) == 0) {
    if (flags & NETWORK_REQUIRE_SECURE) {
      Error(String("Request requires a secure connection", -1));
      return nullptr;
    }
    // Plain HTTP shows no certificate to compare, so a pinned request is refused before
    // connecting, not carried out without the check.
    if (Present(pinning_algorithm) && Present(pinning_digest)) {
      Error(String("Certificate pinning requested for non-secure connection", -1));
      return nullptr;
    }
    secure = false;
  } else if (scheme_length == 5 && strncasecmp(scheme, "https", 5) == 0) {
    secure = true;
  } else {
    String message("Unsupported protocol '", -1);
    message.cat(scheme, scheme_length);
    message += "'";
    Error(message);
    return nullptr;
  }

  // The copy gives the name an end of its own and loses the brackets, which belong to the URL and
  // not to the address itself. The Host header still uses the bracketed text.
  String name(host, host_length);
  if (name.length > 0 && name.buffer[0] == '[') {
    int last = name.length - 1;
    name = name.at(1, name.buffer[last] == ']' ? last : name.length);
  }
  int number = secure ? 443 : 80;
  if (port_length > 0 && !URLPort(port, port_length, &number)) {
    Error(String("Malformed URL", -1));
    return nullptr;
  }

  NetworkConnection* connection = Connect(name.buffer, number, timeout);
  if (!connection) return nullptr;
  if (secure && !SSL_Connect(connection, name.buffer, certificate_file, certificate_value, certificate_type,
                             certificate_password, pinning_algorithm, pinning_digest, timeout, flags)) {
    delete connection;
    return nullptr;
  }
  return connection;
}

bool NetworkManager::OpenURL_SendRequest(NetworkConnection* connection, char const* method, char const* host,
                                         int host_length, char const* port, int port_length, char const* path,
                                         int path_length, char const* body, char const* content_type,
                                         int body_length, char const* headers, int headers_length, double version,
                                         int timeout) {
  // The version text must be exactly three characters: 9 gives "9.0", while 10 would give "10.0".
  // The negated comparison also turns NaN into 1.0, since NaN >= 0 is false.
  if (version > 9)
    version = 1.1;
  else if (!(version >= 0))
    version = 1.0;
  char version_text[32];
  snprintf(version_text, sizeof version_text, "%.1f", version);
  if (!body) body_length = 0;
  if (body_length == -1) body_length = static_cast<int>(strlen(body));

  String head(method ? method : "", -1);
  head += " /";
  head.cat(path ? path : "", path ? path_length : 0);
  head += " HTTP/";
  head.cat(version_text, 3);
  head += "\r\n";
  if (version >= 1.0) {
    head += "Host: ";
    head.cat(host ? host : "", host ? host_length : 0);
    if (port && port_length > 0) {
      head += ":";
      // The port is written as a decimal number, whatever its form in the URL: "0x50" goes out as
      // 80.
      head += OxelApplication::stoi(port, port_length, nullptr);
    }
    head += "\r\n";
  }
  if (body_length > 0) {
    head += "Content-Type: ";
    head += content_type ? content_type : "";
    head += "\r\nContent-Length: ";
    head += body_length;
    head += "\r\n";
  }
  // The caller's headers are copied as they stand, so their last line must end with "\r\n" or the
  // next text runs into it. A length of -1 takes them up to the NUL.
  if (headers && headers_length != 0) head.cat(headers, headers_length);
  // HTTP/1.1 keeps a connection open unless told otherwise; with close, the caller can read the
  // response until the peer ends it. The empty line ends the head.
  head += version >= 1.1 ? "Connection: close\r\n\r\n" : "\r\n";

  if (connection->Write(head, timeout) != head.length) return Error(connection->error());
  if (body_length > 0 && connection->Write(body, body_length, timeout) != body_length)
    return Error(connection->error());
  return true;
}

// Loads the client certificate, runs the handshake, then checks the server's certificate by name
// or address and, if asked, by digest. On failure the connection stays with the caller, who must
// delete it.
bool NetworkManager::SSL_Connect(NetworkConnection* connection, char const* host, char const* certificate_file,
                                 char const* certificate_value, char const* certificate_type,
                                 char const* certificate_password, char const* pinning_algorithm,
                                 char const* pinning_digest, int timeout, unsigned int flags) {
  String failure;
  if (!application_) return false;
  if (!application_->SSL_Available(&failure)) return Error(failure);
  TLSInterface* tls = application_->tlsinterface();

  x509_st* certificate = nullptr;
  evp_pkey_st* key = nullptr;
  if (certificate_type) {
    if (certificate_file &&
        !Load_Client_Certificate(certificate_file, certificate_type, certificate_password, &certificate, &key))
      return false;
    if (certificate_value) {
      // The value's certificate wins; the file's must not be lost.
      if (tls && certificate) tls->FreeCertificate(certificate);
      if (tls && key) tls->FreePrivateKey(key);
      certificate = nullptr;
      key = nullptr;
      if (!Populate_Client_Certificate(certificate_value, static_cast<int>(strlen(certificate_value)),
                                       certificate_type, certificate_password, &certificate, &key))
        return false;
    }
  }

  char const* server_name = nullptr;
  bool numeric = IsIPAddress(host);
  // A numeric address is never sent as the server name, since TLS allows only host names there.
  // For a name, a setting of 1 sends it, 0 does not, and another value such as 2 needs a
  // LibraryVersion() of at least 0x10000000.
  if (!numeric) {
    int sending = ConfigInteger(CONFIG_NETWORK_SERVER_NAME);
    if (sending == 1 || (sending != 0 && tls && tls->LibraryVersion() >= 0x10000000)) server_name = host;
  }

  if (!connection->EstablishTLSConnection(server_name, certificate, key, timeout, flags))
    return Error(connection->error());

  x509_st* server = connection->Server_Certificate();
  bool verified = numeric ? Verify_Certificate_IP(server, host, flags) : Verify_Certificate_Hostname(server, host, flags);
  if (!verified) return Error(String("Unable to verify server identity", -1));
  // Pinning adds to the identity check and does not replace it; an algorithm without a digest, or
  // the reverse, asks for none.
  if (Present(pinning_algorithm) && Present(pinning_digest))
    return Verify_Certificate_Pinning(server, pinning_algorithm, pinning_digest);
  return true;
}

bool NetworkManager::Verify_Certificate_Hostname(x509_st* certificate, char const* host, unsigned int flags) {
  // Host names are checked by default: 0x2000 in the configuration turns the check off, and
  // NETWORK_REQUIRE_VERIFY overrides that bit.
  if (!(flags & NETWORK_REQUIRE_VERIFY) && (ConfigInteger(CONFIG_NETWORK_VERIFY) & NETWORK_SKIP_HOSTNAME_CHECK))
    return true;
  TLSInterface* tls = application_ ? application_->tlsinterface() : nullptr;
  if (!certificate || !tls) return false;
  return tls->CheckHostName(certificate, host) != 0;
}

bool NetworkManager::Verify_Certificate_IP(x509_st* certificate, char const* address, unsigned int flags) {
  // This bit works the other way round: an address is checked only when 0x4000 is set or the
  // caller requires it. With a setting of 0 and no flags the result is true, even for a null
  // certificate.
  if (!(flags & NETWORK_REQUIRE_VERIFY) && !(ConfigInteger(CONFIG_NETWORK_VERIFY) & NETWORK_CHECK_IP_ADDRESS))
    return true;
  TLSInterface* tls = application_ ? application_->tlsinterface() : nullptr;
  if (!certificate || !tls) return false;
  return tls->CheckIPAddress(this, certificate, address) != 0;
}

bool NetworkManager::Verify_Certificate_Pinning(x509_st* certificate, char const* algorithm, char const* digest) {
  TLSInterface* tls = application_ ? application_->tlsinterface() : nullptr;
  void const* method = tls ? tls->DigestByName(algorithm) : nullptr;
  // method is null whenever tls is, so this return also covers a missing TLS interface and the
  // calls below can use tls.
  if (!method) return Error(String("Unsupported certificate pinning algorithm", -1));
  unsigned char actual[64];
  unsigned int length = 0;
  size_t expected = strlen(digest);
  if (!certificate || !tls->CertificateDigest(certificate, method, actual, &length) || length > sizeof actual ||
      length != expected || memcmp(actual, digest, length) != 0)
    return Error(String("Certificate does not match expected fingerprint", -1));
  return true;
}

bool NetworkManager::Load_Client_Certificate(char const* path, char const* type, char const* password,
                                             x509_st** certificate, evp_pkey_st** key) {
  FileManager* files = application_ ? application_->filemanager() : nullptr;
  File* file = files ? files->Open(OXEL_PATH_DATA, path, FILE_MODE_READ) : nullptr;
  if (!file) return Error(Joined("Unable to load client certificate: ", files ? files->error() : String()));
  void* bytes = file->Map(0, -1);
  if (!bytes) {
    Error(Joined("Unable to read from client certificate file: ", file->error()));
    delete file;
    return false;
  }
  long length = file->Length();
  // Populate_Client_Certificate takes an int and reads a negative length as "up to the NUL", which
  // mapped bytes need not have, so a length outside 0 to 2147483647 must not reach it.
  bool loaded = length >= 0 && length <= 0x7fffffff &&
                Populate_Client_Certificate(static_cast<char const*>(bytes), static_cast<int>(length), type,
                                            password, certificate, key);
  file->Release();
  delete file;
  return loaded;
}

bool NetworkManager::Populate_Client_Certificate(char const* data, int length, char const* type,
                                                 char const* password, x509_st** certificate, evp_pkey_st** key) {
  TLSInterface* tls = application_ ? application_->tlsinterface() : nullptr;
  if (!tls) return Error(String("Unable to read from client certificate buffer: ", -1));
  if (length < 0) length = static_cast<int>(strlen(data));
  void* reader = tls->NewMemoryReader(data, length);
  if (!reader) return Error(Joined("Unable to read from client certificate buffer: ", tls->LastErrorText()));

  // Only the first letter of the type counts, in either case: "a" reads DER, "p" or an empty type
  // reads PEM, and another letter is an error.
  char kind = type ? static_cast<char>(tolower(static_cast<unsigned char>(type[0]))) : 0;
  x509_st* read_certificate = nullptr;
  evp_pkey_st* read_key = nullptr;
  bool loaded = false;
  if (kind == 0 || kind == 'p' || kind == 'a') {
    void* secret = const_cast<char*>(password);
    read_certificate = kind == 'a' ? tls->ReadDERCertificate(reader, nullptr)
                                   : tls->ReadPEMCertificate(reader, nullptr,
                                                             Load_Client_Certificate_Password_Callback, secret);
    if (!read_certificate) {
      Error(Joined("Error reading client certificate: ", tls->LastErrorText()));
    } else {
      // Reading the certificate moved the reader on. From the start again, the key is found in a
      // PEM text whether it stands before or after the certificate.
      tls->ControlReader(reader, TLS_READER_REWIND, 0, nullptr);
      read_key = kind == 'a' ? tls->ReadDERPrivateKey(reader, nullptr)
                             : tls->ReadPEMPrivateKey(reader, nullptr, Load_Client_Certificate_Password_Callback,
                                                      secret);
      if (!read_key) {
        Error(Joined("Error reading client key: ", tls->LastErrorText()));
        tls->FreeCertificate(read_certificate);
      } else {
        loaded = true;
      }
    }
  } else {
    String message("Unsupported certificate type '", -1);
    message += type;
    message += "'";
    Error(message);
  }
  tls->FreeReader(reader);
  // The outputs are written only when both were read; on failure they keep the caller's values,
  // which are null in SSL_Connect.
  if (loaded) {
    *certificate = read_certificate;
    *key = read_key;
  }
  return loaded;
}
