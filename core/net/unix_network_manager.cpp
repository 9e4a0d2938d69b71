/*
 * Turns host names and numeric addresses into text, SOCKS request bytes or open TCP connections,
 * with getaddrinfo as both parser and resolver. The address tests, normalization and IPv6
 * comparison go through Numeric, which does no lookup, while GetHostAddress, GetSOCKS4Address and
 * TCP_Connect may query the resolver. Whichever method receives an address list frees it after its
 * last read of the entries. The SOCKS methods append to out, so a request may already hold its
 * leading bytes there, whereas the text methods assign it.
 */
#include "core/net/unix_network_manager.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/app/oxel_application.h"
#include "core/net/unix_network_connection.h"

namespace {

// The numeric-only resolution of text in a family; null when it is none.
addrinfo* Numeric(char const* text, int family) {
  if (!text) return nullptr;
  addrinfo hints;
  // getaddrinfo requires the hint fields that are not used to be zero.
  memset(&hints, 0, sizeof hints);
  hints.ai_family = family;
  // With this flag a host name fails at once instead of starting a lookup. The caller must free a
  // non-null result with freeaddrinfo.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* result = nullptr;
  if (getaddrinfo(text, nullptr, &hints, &result) != 0) return nullptr;
  return result;
}

// Assigns out only on success, so GetHostAddress can go on to the next entry after a false. Only
// the address bytes are read, not the port.
bool AddressText(addrinfo const* entry, String& out) {
  // The IPv6 maximum, NUL included, also covers the shorter IPv4 texts.
  char text[INET6_ADDRSTRLEN];
  void const* bytes;
  if (entry->ai_family == AF_INET)
    bytes = &reinterpret_cast<sockaddr_in const*>(entry->ai_addr)->sin_addr;
  else if (entry->ai_family == AF_INET6)
    bytes = &reinterpret_cast<sockaddr_in6 const*>(entry->ai_addr)->sin6_addr;
  else
    return false;
  if (!inet_ntop(entry->ai_family, bytes, text, sizeof text)) return false;
  out.assign(text, -1);
  return true;
}

// The prefix must end with the opening quote, since only the closing one is added here. A null
// host leaves nothing between the quotes.
String LookupError(char const* prefix, char const* host) {
  String message(prefix, -1);
  message += host ? host : "";
  message += "'";
  return message;
}

}  // namespace

UNIXNetworkManager::UNIXNetworkManager(OxelApplication* application) : NetworkManager(application) {}

UNIXNetworkManager::~UNIXNetworkManager() = default;

bool UNIXNetworkManager::IsIPAddress(char const* text) {
  addrinfo* result = Numeric(text, AF_UNSPEC);
  if (result) freeaddrinfo(result);
  return result != nullptr;
}

bool UNIXNetworkManager::IsIPv4Address(char const* text) {
  addrinfo* result = Numeric(text, AF_INET);
  if (result) freeaddrinfo(result);
  return result != nullptr;
}

bool UNIXNetworkManager::IsIPv6Address(char const* text) {
  addrinfo* result = Numeric(text, AF_INET6);
  if (result) freeaddrinfo(result);
  return result != nullptr;
}

int UNIXNetworkManager::NormalizeIPAddress(char const* text, String& out) {
  addrinfo* result = Numeric(text, AF_UNSPEC);
  if (!result) return 0;
  bool done = AddressText(result, out);
  freeaddrinfo(result);
  return done ? 1 : 0;
}

int UNIXNetworkManager::GetHostAddress(char const* host, String& out) {
  addrinfo* result = nullptr;
  if (!host || getaddrinfo(host, nullptr, nullptr, &result) != 0) {
    Error(LookupError("Error looking up '", host));
    return -1;
  }
  bool found = false;
  // Takes the first IPv4 or IPv6 entry in the resolver's order and skips other families.
  for (addrinfo* entry = result; entry && !found; entry = entry->ai_next) found = AddressText(entry, out);
  freeaddrinfo(result);
  if (found) return 1;
  String message = LookupError("Error looking up '", host);
  message += ": No supported address families found";
  Error(message);
  return -1;
}

int UNIXNetworkManager::GetSOCKS4Address(char const* host, String& out) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  // A SOCKS4 request has room for a 4-byte IPv4 address only, so the lookup is limited to that
  // family.
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  if (!host || getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
    return Error(LookupError("SOCKS4: Error looking up '", host));
  // sin_addr is already in network byte order, so its bytes go out unchanged.
  out.cat(reinterpret_cast<char const*>(&reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr), 4);
  freeaddrinfo(result);
  return 1;
}

// Appends the address type, then the address: 1 and 4 bytes for IPv4, 4 and 16 bytes for IPv6, or
// 3, a length byte and the name. Names are left for the proxy to resolve: "localhost" becomes 3, 9
// and its nine letters, 11 bytes in all.
int UNIXNetworkManager::GetSOCKS5Address(char const* host, String& out) {
  if (!host) host = "";
  if (!IsIPAddress(host)) {
    size_t length = strlen(host);
    // The request has one byte for the name's length.
    if (length > 255) return Error(String("SOCKS5: Host name must be 255 characters or less", -1));
    out.cat(static_cast<char>(3));
    out.cat(static_cast<char>(length));
    out.cat(host, static_cast<int>(length));
    return 1;
  }
  addrinfo* result = Numeric(host, AF_UNSPEC);
  if (!result) return Error(LookupError("Error looking up '", host));
  int done = 1;
  if (result->ai_family == AF_INET) {
    out.cat(static_cast<char>(1));
    out.cat(reinterpret_cast<char const*>(&reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr), 4);
  } else if (result->ai_family == AF_INET6) {
    out.cat(static_cast<char>(4));
    out.cat(reinterpret_cast<char const*>(&reinterpret_cast<sockaddr_in6*>(result->ai_addr)->sin6_addr), 16);
  } else {
    String message("SOCKS5: Unsupported address family ", -1);
    message += result->ai_family;
    done = Error(message);
  }
  freeaddrinfo(result);
  return done;
}

NetworkConnection* UNIXNetworkManager::TCP_Connect(char const* host, int port, int timeout) {
  // The socket address holds the port in 16 bits, which must not wrap.
  if (!network_port_valid(port)) {
    Error(network_port_error("", port));
    return nullptr;
  }
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list the same address once per type, and the loop below
  // would try it repeatedly.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* result = nullptr;
  // No service is given, so the entries carry no port; it is passed to each connection attempt
  // instead.
  if (!host || getaddrinfo(host, nullptr, &hints, &result) != 0) {
    Error(LookupError("Error looking up '", host));
    return nullptr;
  }
  // One object serves all attempts, and each attempt gets the full timeout.
  UNIXNetworkConnection* connection = new UNIXNetworkConnection(application_);
  for (addrinfo* entry = result; entry; entry = entry->ai_next) {
    if (connection->EstablishTCPConnection(entry, port, timeout)) {
      freeaddrinfo(result);
      return connection;
    }
  }
  freeaddrinfo(result);
  String message("Error connecting to ", -1);
  message += host;
  message += " on port ";
  message += port;
  message += ": ";
  // The connection holds the error text, so the message must be built before the delete.
  message += connection->error();
  Error(message);
  delete connection;
  return nullptr;
}

// Compares the 16 address bytes, so different spellings of one address match. False also when
// either text is not a numeric IPv6 address, IPv4 texts included.
bool UNIXNetworkManager::CompareIPv6Addresses(char const* a, char const* b) {
  addrinfo* first = Numeric(a, AF_INET6);
  addrinfo* second = Numeric(b, AF_INET6);
  bool same = first && second &&
              memcmp(&reinterpret_cast<sockaddr_in6*>(first->ai_addr)->sin6_addr,
                     &reinterpret_cast<sockaddr_in6*>(second->ai_addr)->sin6_addr, 16) == 0;
  if (first) freeaddrinfo(first);
  if (second) freeaddrinfo(second);
  return same;
}

int UNIXNetworkManager::ConvertIPv4ToString(void const* address, char* buffer, int size) {
  // The size is tested before the cast, which would turn a negative value into a huge one. The
  // longest IPv4 text needs 16 bytes with its NUL.
  if (size > 0 && inet_ntop(AF_INET, address, buffer, static_cast<socklen_t>(size))) return 1;
  if (size <= 0) errno = ENOSPC;
  return Error(String(application_ ? application_->lasterror() : strerror(errno), -1));
}

int UNIXNetworkManager::ConvertIPv6ToString(void const* address, char* buffer, int size) {
  if (size > 0 && inet_ntop(AF_INET6, address, buffer, static_cast<socklen_t>(size))) return 1;
  // inet_ntop was not called in this case, so errno is set to what it reports for a buffer that is
  // too small.
  if (size <= 0) errno = ENOSPC;
  return Error(String(application_ ? application_->lasterror() : strerror(errno), -1));
}
