#include "core/net/http_response_stream.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/net/network_connection.h"

namespace {

// Line reads look at 512 bytes at a time.
constexpr int kLineLook = 512;
// A server that never ends a line, or never ends its headers, must not
// exhaust memory: the longest status, header or chunk-size line ("\n"
// included) and the most header bytes in all.
constexpr int kLineLimit = 64 * 1024;
constexpr long kHeadersLimit = 1024 * 1024;

char const kCutOff[] = "Read Error: Connection closed by remote host";

String Trimmed(char const* text, int length) {
  while (length > 0 && isspace(static_cast<unsigned char>(*text))) {
    text++;
    length--;
  }
  while (length > 0 && isspace(static_cast<unsigned char>(text[length - 1]))) length--;
  return String(text, length);
}

}  // namespace

HTTPResponseStream_Header::HTTPResponseStream_Header(String const& text) : line(text) {
  char const* bytes = line.buffer ? line.buffer : "";
  char const* colon = static_cast<char const*>(memchr(bytes, ':', line.length));
  if (colon) {
    int at = static_cast<int>(colon - bytes);
    name = Trimmed(bytes, at);
    value = Trimmed(colon + 1, line.length - at - 1);
  } else {
    name = Trimmed(bytes, line.length);
    value.assign(nullptr, 0);
  }
}

HTTPResponseStream_Header::~HTTPResponseStream_Header() = default;

HTTPResponseStream::HTTPResponseStream(NetworkConnection* connection, int timeout)
    : headers_(1), connection_(connection), timeout_(timeout) {}

HTTPResponseStream::~HTTPResponseStream() = default;

int HTTPResponseStream::Error(String const& text) {
  if (text.length > 0) error_.assign(text.buffer, text.length);
  return 0;
}

void HTTPResponseStream::Close() {
  delete connection_;
  connection_ = nullptr;
}

int HTTPResponseStream::Read_Headers() {
  headers_.Dump();
  status_ = -1;
  content_length_ = -1;
  chunked_ = false;
  chunk_size_ = chunk_read_ = 0;
  body_read_ = 0;
  failed_ = false;
  if (!connection_) return Error(String("Read Error", -1));

  String line;
  if (connection_->ReadLine(line, timeout_, kLineLook, kLineLimit) < 0) return Error(connection_->error());
  String status = Trimmed(line.buffer, line.length);
  char const* space = status.buffer ? static_cast<char const*>(memchr(status.buffer, ' ', status.length)) : nullptr;
  if (space) status_ = static_cast<int>(strtol(space + 1, nullptr, 10));
  headers_.Insert(new HTTPResponseStream_Header(status), LIST_LAST);

  long total = line.length;
  // A Content-Length that is no length leaves the body's end unknown; a
  // chunked body does not need it.
  bool bad_length = false;
  for (;;) {
    if (connection_->ReadLine(line, timeout_, kLineLook, kLineLimit) < 0) return Error(connection_->error());
    total += line.length;
    if (total > kHeadersLimit) return Error(String("Read Error: Response headers too long", -1));
    if ((line.length == 2 && line.buffer[0] == '\r' && line.buffer[1] == '\n') ||
        (line.length == 1 && line.buffer[0] == '\n'))
      break;
    HTTPResponseStream_Header* header = new HTTPResponseStream_Header(Trimmed(line.buffer, line.length));
    headers_.Insert(header, LIST_LAST);
    char const* name = header->name.buffer ? header->name.buffer : "";
    char const* value = header->value.buffer ? header->value.buffer : "";
    if (strcasecmp(name, "Transfer-Encoding") == 0) {
      if (strcasecmp(value, "chunked") == 0) {
        chunked_ = true;
        content_length_ = -1;
      }
    } else if (strcasecmp(name, "Content-Length") == 0 && !chunked_) {
      long length = Length(value, header->value.length);
      // Two lengths that disagree leave the body's end unknown too.
      if (length < 0 || (content_length_ >= 0 && length != content_length_))
        bad_length = true;
      else
        content_length_ = static_cast<int>(length);
    }
  }
  if (!chunked_ && bad_length) return Error(String("Invalid content length", -1));
  if (chunked_ && !Read_ChunkSize()) return 0;
  // An empty body's trailers: a failure there is the first Read's.
  if (chunked_ && chunk_size_ == 0 && !Read_Trailers()) failed_ = true;
  return 1;
}

long HTTPResponseStream::Length(char const* text, int size) {
  if (size <= 0) return -1;
  long length = 0;
  for (int i = 0; i < size; i++) {
    if (text[i] < '0' || text[i] > '9') return -1;
    length = length * 10 + (text[i] - '0');
    if (length > INT_MAX) return -1;
  }
  return length;
}

long HTTPResponseStream::ChunkSize(char const* text, int length) {
  if (!text) return -1;
  // The line's end is no part of it.
  if (length > 0 && text[length - 1] == '\n') length--;
  if (length > 0 && text[length - 1] == '\r') length--;
  long size = 0;
  int i = 0;
  for (; i < length && isxdigit(static_cast<unsigned char>(text[i])); i++) {
    size = size * 16 + (isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
    // Beyond the int range the count would wrap.
    if (size > INT_MAX) return -1;
  }
  // Without digits a line is no last chunk; after them only blanks or an
  // extension may follow.
  if (i == 0) return -1;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) i++;
  if (i < length && text[i] != ';') return -1;
  return size;
}

int HTTPResponseStream::Read_ChunkSize() {
  String line;
  if (connection_->ReadLine(line, timeout_, kLineLook, kLineLimit) < 0) return Error(connection_->error());
  long size = ChunkSize(line.buffer, line.length);
  if (size < 0) return Error(String("Invalid chunk size", -1));
  chunk_size_ = static_cast<int>(size);
  chunk_read_ = 0;
  return 1;
}

int HTTPResponseStream::Read_ChunkEnd() {
  char end[2];
  int count = connection_->Read(end, 2, timeout_);
  if (count == 1 && end[0] == '\r') {
    count = connection_->Read(end + 1, 1, timeout_);
    if (count == 1) count = 2;
  }
  if (count != 2 || end[0] != '\r' || end[1] != '\n') return Error(String("Invalid chunk terminator", -1));
  return 1;
}

int HTTPResponseStream::Read_Trailers() {
  String line;
  long total = 0;
  for (;;) {
    if (connection_->ReadLine(line, timeout_, kLineLook, kLineLimit) < 0) return Error(connection_->error());
    if ((line.length == 2 && line.buffer[0] == '\r' && line.buffer[1] == '\n') ||
        (line.length == 1 && line.buffer[0] == '\n'))
      return 1;
    total += line.length;
    if (total > kHeadersLimit) return Error(String("Read Error: Response headers too long", -1));
  }
}

int HTTPResponseStream::Read(char* buffer, int size) {
  if (!connection_) return -1;
  if (size <= 0) return 0;
  if (!chunked_) {
    if (content_length_ >= 0) {
      long missing = content_length_ - body_read_;
      if (missing <= 0) return 0;
      if (size > missing) size = static_cast<int>(missing);
    }
    int count = connection_->Read(buffer, size, timeout_);
    if (count < 0) return Error(connection_->error()) - 1;
    // A body cut off before its length must not read as complete.
    if (count == 0 && content_length_ >= 0) return Error(String(kCutOff, -1)) - 1;
    body_read_ += count;
    return count;
  }

  if (failed_) return -1;
  if (chunk_size_ == 0) return 0;
  int rest = chunk_size_ - chunk_read_;
  if (size > rest) size = rest;
  int count = connection_->Read(buffer, size, timeout_);
  if (count < 0) return Error(connection_->error()) - 1;
  // A body cut off inside a chunk must not read as complete.
  if (count == 0) return Error(String(kCutOff, -1)) - 1;
  chunk_read_ += count;
  body_read_ += count;
  // The bytes read are delivered; a failure after them is the next Read's.
  if (chunk_read_ == chunk_size_ &&
      (!Read_ChunkEnd() || !Read_ChunkSize() || (chunk_size_ == 0 && !Read_Trailers())))
    failed_ = true;
  return count;
}
