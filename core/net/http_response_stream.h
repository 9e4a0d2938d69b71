#pragma once
// Reads an HTTP response from a connection: the status line and headers,
// then the body by Content-Length, to the end, or in chunks.
#include "core/containers/list.h"
#include "core/strings/string.h"

class NetworkConnection;

// One response header line, split at its first ':' and trimmed.
class HTTPResponseStream_Header {
 public:
  explicit HTTPResponseStream_Header(String const& line);
  virtual ~HTTPResponseStream_Header();

  String line;
  String name;
  String value;
};

class HTTPResponseStream {
 public:
  // Reads over the connection (not owned; see Close) with a time-out for
  // every read (0 = the connection's default).
  HTTPResponseStream(NetworkConnection* connection, int timeout);
  HTTPResponseStream(HTTPResponseStream const&) = delete;
  HTTPResponseStream& operator=(HTTPResponseStream const&) = delete;
  virtual ~HTTPResponseStream();

  // Reads the status line and headers (and the first chunk size of a chunked
  // body); 1, or 0 with the error set.
  int Read_Headers();
  // Body bytes read into buffer, 0 at the end of the body, negative on failure.
  int Read(char* buffer, int size);
  // Deletes the connection.
  void Close();

  int status() const { return status_; }
  // -1 when the response gave none (or is chunked).
  int contentlength() const { return content_length_; }
  bool chunked() const { return chunked_; }
  long bodyread() const { return body_read_; }
  // The status line first, then the headers in arrival order.
  List<HTTPResponseStream_Header>& headers() { return headers_; }
  String const& error() const { return error_; }
  // Keeps a non-empty text as the error; returns 0.
  int Error(String const& text);

 private:
  // Reads a chunk-size line into chunk_size_; 1, or 0 with the error.
  int Read_ChunkSize();
  // Reads the CRLF after a chunk's data; 1, or 0 with the error.
  int Read_ChunkEnd();
  // Reads and drops the trailer lines after the last chunk, through the
  // empty line that ends the body; 1, or 0 with the error.
  int Read_Trailers();
  // A Content-Length value of size bytes: its decimal digits as a length
  // that fits an int, or -1.
  static long Length(char const* text, int size);
  // The size on a chunk-size line of length bytes (its line end included):
  // hexadecimal digits, then only blanks or a ";" extension; -1 for any
  // other line or a size beyond the int range.
  static long ChunkSize(char const* text, int length);

  List<HTTPResponseStream_Header> headers_;
  int status_ = -1;
  int content_length_ = -1;
  NetworkConnection* connection_;
  int timeout_;
  bool chunked_ = false;
  int chunk_size_ = 0;
  int chunk_read_ = 0;
  long body_read_ = 0;
  // The body's framing failed after bytes already delivered: every further
  // Read fails.
  bool failed_ = false;
  String error_;
};
