#pragma once
// Page output of a hosting engine to a network connection: buffered bytes
// go to the connection, headers and errors to a wrapped output.
#include "core/app/output.h"
#include "core/strings/string.h"

class NetworkConnection;

class NetworkOutput : public BufferedOutput {
 public:
  // Neither the wrapped output nor the connection is owned.
  NetworkOutput(Output* wrapped, NetworkConnection* connection, int size, int timeout);
  // Flushes, then frees the buffer.
  ~NetworkOutput() override;

  // To the wrapped output.
  long Write_Error(char const* data, int length) override;
  int Header(char const* name, char const* value) override;
  int Header(char const* name, int name_length, int take_name, char const* value, int value_length,
             int take_value) override;
  // The connection's last error text.
  String const& error();

 protected:
  // The connection's Write with the output's time-out.
  int DoWrite(char const* data, int length) override;

  Output* wrapped_;
  int timeout_;
  NetworkConnection* connection_;
};
