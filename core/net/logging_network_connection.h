#pragma once
// A connection that hands every read and write to a wrapped connection and
// reports the bytes, or the failure, to hooks of its own.
#include "core/net/network_connection.h"

class LoggingNetworkConnection : public NetworkConnection {
 public:
  // Takes over the wrapped connection.
  LoggingNetworkConnection(OxelApplication* application, char const* name, int length, int value,
                           NetworkConnection* wrapped);
  ~LoggingNetworkConnection() override;

  int EstablishTLSConnection(char const* server_name, x509_st* certificate, evp_pkey_st* key, int timeout,
                             unsigned int flags) override;
  x509_st* Server_Certificate() override;
  int Read(char* buffer, int size, int timeout) override;
  int ReadLine(String& line, int timeout, int size, int limit = 0) override;
  int Write(char const* data, int length, int timeout) override;
  using NetworkConnection::Write;
  String const& error() override;
  int Error(String const& text) override;

  // Hooks: bytes read (after a positive result), a failed read, bytes
  // written, a failed write.
  virtual void Data_Read(char const* data, int length) = 0;
  virtual void Read_Failed() = 0;
  virtual void Data_Written(char const* data, int length) = 0;
  virtual void Write_Failed() = 0;

  String const& name() const { return name_; }
  int value() const { return value_; }
  NetworkConnection* wrapped() const { return wrapped_; }

 protected:
  String name_;
  int value_;
  NetworkConnection* wrapped_;
};
