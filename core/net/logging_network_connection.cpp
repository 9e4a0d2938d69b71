/*
 * Reads and writes run on the wrapped connection first. The sign of the result then picks the data
 * hook, the failure hook or, at zero, neither, and the caller gets that result unchanged. Error
 * texts are set and read on the wrapped connection too.
 */
#include "core/net/logging_network_connection.h"

LoggingNetworkConnection::LoggingNetworkConnection(OxelApplication* application, char const* name, int length,
                                                   int value, NetworkConnection* wrapped)
    : NetworkConnection(application), name_(name, length), value_(value), wrapped_(wrapped) {}

// A pointer obtained from wrapped() dies with this object.
LoggingNetworkConnection::~LoggingNetworkConnection() { delete wrapped_; }

int LoggingNetworkConnection::EstablishTLSConnection(char const* server_name, x509_st* certificate,
                                                     evp_pkey_st* key, int timeout, unsigned int flags) {
  return wrapped_->EstablishTLSConnection(server_name, certificate, key, timeout, flags);
}

x509_st* LoggingNetworkConnection::Server_Certificate() { return wrapped_->Server_Certificate(); }

int LoggingNetworkConnection::Read(char* buffer, int size, int timeout) {
  int result = wrapped_->Read(buffer, size, timeout);
  // Only the first result bytes of buffer were filled, so the hook gets that count and not size.
  if (result > 0)
    Data_Read(buffer, result);
  else if (result < 0)
    Read_Failed();
  return result;
}

int LoggingNetworkConnection::ReadLine(String& line, int timeout, int size, int limit) {
  int result = wrapped_->ReadLine(line, timeout, size, limit);
  // Unlike in Read, the hook gets the whole line as it now stands, whatever positive number came
  // back.
  if (result > 0)
    Data_Read(line.buffer, line.length);
  else if (result < 0)
    Read_Failed();
  return result;
}

int LoggingNetworkConnection::Write(char const* data, int length, int timeout) {
  int result = wrapped_->Write(data, length, timeout);
  // After a short write only the accepted bytes are reported, so the rest can be resent without
  // being reported twice.
  if (result > 0)
    Data_Written(data, result);
  else if (result < 0)
    Write_Failed();
  return result;
}

String const& LoggingNetworkConnection::error() { return wrapped_->error(); }

int LoggingNetworkConnection::Error(String const& text) { return wrapped_->Error(text); }
