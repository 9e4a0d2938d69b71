/*
 * Passes buffered page bytes to a connection through DoWrite, while headers and error text go
 * straight to a wrapped output; either target may be null.
 */
#include "core/net/network_output.h"

#include "core/net/network_connection.h"

NetworkOutput::NetworkOutput(Output* wrapped, NetworkConnection* connection, int size, int timeout)
    : BufferedOutput(size), wrapped_(wrapped), timeout_(timeout), connection_(connection) {}

// Flushed here because DoWrite no longer resolves to this class once the base destructor runs. The
// connection must still exist.
NetworkOutput::~NetworkOutput() { Flush(); }

long NetworkOutput::Write_Error(char const* data, int length) {
  return wrapped_ ? wrapped_->Write_Error(data, length) : 0;
}

int NetworkOutput::Header(char const* name, char const* value) { return Header(name, -1, 0, value, -1, 0); }

int NetworkOutput::Header(char const* name, int name_length, int take_name, char const* value, int value_length,
                          int take_value) {
  if (!wrapped_) return Output::Header(name, name_length, take_name, value, value_length, take_value);
  return wrapped_->Header(name, name_length, take_name, value, value_length, take_value);
}

String const& NetworkOutput::error() {
  // Static, so the returned reference stays valid.
  static String const none;
  return connection_ ? connection_->error() : none;
}

int NetworkOutput::DoWrite(char const* data, int length) {
  return connection_ ? connection_->Write(data, length, timeout_) : -1;
}
