/*
 * Holds the part every connection shares: the error text, the peer's address and two convenience
 * writes, both of which end in the three-argument Write that a derived class supplies.
 */
#include "core/net/network_connection.h"

#include <cstdarg>
#include <cstdio>

NetworkConnection::NetworkConnection(OxelApplication* application) : application_(application) {}

NetworkConnection::~NetworkConnection() = default;

String const& NetworkConnection::error() { return error_; }

int NetworkConnection::Error(String const& text) {
  if (text.length > 0) error_.assign(text.buffer, text.length);
  return 0;
}

String const& NetworkConnection::ipaddress() { return address_; }

int NetworkConnection::Write(String const& text, int timeout) {
  return Write(text.buffer ? text.buffer : "", text.length, timeout);
}

bool NetworkConnection::Write(int timeout, char const* format, ...) {
  char buffer[8192];
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf returns the length the full text needs without its NUL, so 8191 still fits and 8192
  // fails.
  int length = vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  // A text cut short would reach the peer as something else.
  if (length < 0 || length >= static_cast<int>(sizeof buffer)) return false;
  return Write(buffer, length, timeout) == length;
}
