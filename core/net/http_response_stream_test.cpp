#include "core/net/http_response_stream.h"

#include <gtest/gtest.h>

#include "core/net/net_test_support.h"
#include "core/net/network_connection.h"

namespace {

using namespace nettest;

struct Reading {
  int headers = 0;  // Read_Headers' result
  int status = 0;
  int length = 0;
  bool chunked = false;
  std::vector<std::string> names, values;
  std::string body;
  int last = 0;  // the Read result that ended the body
  std::string error;
};

// Serves the bytes of a response and reads it back through a stream, in
// pieces of the given size.
Reading Read(std::string const& response, int piece = 7) {
  LoopbackServer server([&](int fd) { SendAll(fd, response); });
  NetApplication app;
  Reading r;
  NetworkConnection* connection = app.network.TCP_Connect("127.0.0.1", server.port(), 5);
  if (!connection) return r;
  HTTPResponseStream stream(connection, 2);
  r.headers = stream.Read_Headers();
  r.status = stream.status();
  r.length = stream.contentlength();
  r.chunked = stream.chunked();
  for (HTTPResponseStream_Header* h = stream.headers().First(); h; h = stream.headers().Next()) {
    r.names.push_back(text(h->name));
    r.values.push_back(text(h->value));
  }
  if (r.headers) {
    char buffer[64];
    int n;
    while ((n = stream.Read(buffer, piece)) > 0) r.body.append(buffer, n);
    r.last = n;
  }
  r.error = text(stream.error());
  stream.Close();
  return r;
}

TEST(HTTPResponseStreamTest, HeadersAndLengthDelimitedBody) {
  Reading r = Read("HTTP/1.1 404 Not Found\r\n  Content-Type :  text/html \r\nX-Empty:\r\nno colon\r\n"
                   "content-length: 11\r\n\r\nhello worldTRAILING");
  EXPECT_EQ(r.headers, 1);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.length, 11);
  EXPECT_FALSE(r.chunked);
  EXPECT_EQ(r.names,
            (std::vector<std::string>{"HTTP/1.1 404 Not Found", "Content-Type", "X-Empty", "no colon", "content-length"}));
  EXPECT_EQ(r.values, (std::vector<std::string>{"", "text/html", "", "", "11"}));
  EXPECT_EQ(r.body, "hello world");
  EXPECT_EQ(r.last, 0);

  // Without a length the body runs to the close; bare LF line ends work too.
  r = Read("HTTP/1.0 200 OK\nServer: t\n\nall of it");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.length, -1);
  EXPECT_EQ(r.body, "all of it");
  EXPECT_EQ(r.last, 0);
}

TEST(HTTPResponseStreamTest, ChunkedBodies) {
  // Chunk extensions are ignored; chunked wins over a Content-Length given
  // before or after it.
  char const* bodies[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: Chunked\r\n\r\n"
      "5;name=value\r\nhello\r\n1A\r\n abcdefghijklmnopqrstuvwxy\r\n0\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
      "5\r\nhello\r\n1a\r\n abcdefghijklmnopqrstuvwxy\r\n0\r\n\r\n",
  };
  for (char const* body : bodies) {
    for (int piece : {1, 4, 64}) {
      Reading r = Read(body, piece);
      EXPECT_EQ(r.headers, 1);
      EXPECT_TRUE(r.chunked);
      EXPECT_EQ(r.length, -1);
      EXPECT_EQ(r.body, "hello abcdefghijklmnopqrstuvwxy") << piece;
      EXPECT_EQ(r.last, 0) << r.error;
    }
  }
  Reading empty = Read("HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n");
  EXPECT_EQ(empty.headers, 1);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(empty.last, 0);
}

TEST(HTTPResponseStreamTest, TrailersAfterTheLastChunkAreReadAndDropped) {
  std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  char const* bodies[] = {
      "5\r\nhello\r\n3\r\nabc\r\n0\r\nExpires: never\r\nX-Sum: 12\r\n\r\n",
      "5\r\nhello\r\n3\r\nabc\r\n0;last\n\tfolded\nX: y\n\n",
  };
  for (char const* body : bodies) {
    for (int piece : {1, 3, 64}) {
      Reading r = Read(head + body, piece);
      EXPECT_EQ(r.headers, 1);
      EXPECT_EQ(r.body, "helloabc") << piece;
      EXPECT_EQ(r.last, 0) << r.error;
      EXPECT_EQ(r.names.size(), 2u);  // the trailers are no headers
    }
  }
  Reading empty = Read(head + "0\r\nX-Sum: 0\r\n\r\n");
  EXPECT_EQ(empty.headers, 1);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(empty.last, 0) << empty.error;

  // A chunked body wins over a malformed Content-Length given before it.
  Reading r = Read("HTTP/1.1 200 OK\r\nContent-Length: -5\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n");
  EXPECT_EQ(r.headers, 1) << r.error;
  EXPECT_EQ(r.body, "ok");
  EXPECT_EQ(r.last, 0);
}

TEST(HTTPResponseStreamTest, Failures) {
  std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Header lines end within 64 KiB, the headers within 1 MiB.
  std::string many = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 1100; i++) many += "X-" + std::to_string(i) + ": " + std::string(1000, 'c') + "\r\n";
  struct {
    std::string response;
    int headers;
    std::string body;
    std::string error;
  } cases[] = {
      {head + "-5\r\nhello\r\n0\r\n\r\n", 0, "", "Invalid chunk size"},
      {head + "80000000\r\nhello", 0, "", "Invalid chunk size"},
      // The read that completes a chunk delivers its bytes; the next read
      // reports the failure of what follows them.
      {head + "5\r\nhelloXY3\r\nabc\r\n0\r\n\r\n", 1, "hello", "Invalid chunk terminator"},
      {head + "5\r\nhello\r\n3\r\nabcXY", 1, "helloabc", "Invalid chunk terminator"},
      // Trailers that never end.
      {head + "5\r\nhello\r\n3\r\nabc\r\n0\r\nX\r\n", 1, "helloabc", "Read Error: Connection closed by remote host"},
      {head + "0\r\nX: 1\r\n", 1, "", "Read Error: Connection closed by remote host"},
      // A chunk-size line without hex digits is no last chunk.
      {head + "zz\r\nhello\r\n0\r\n\r\n", 0, "", "Invalid chunk size"},
      {head + "\r\n\r\n", 0, "", "Invalid chunk size"},
      {head + "5\r\nhello\r\nzz\r\n\r\n", 1, "hello", "Invalid chunk size"},
      {head + "5\r\nhello\r\n\r\n\r\n", 1, "hello", "Invalid chunk size"},
      {head + "5\r\nhello\r\n;x\r\n\r\n", 1, "hello", "Invalid chunk size"},
      // A Content-Length that is negative, does not fit or is no number.
      {"HTTP/1.1 200 OK\r\nContent-Length: -4294967286\r\n\r\n0123456789ABCDEF", 0, "", "Invalid content length"},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", 0, "", "Invalid content length"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nabc", 0, "", "Invalid content length"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc", 0, "", "Invalid content length"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc", 0, "", "Invalid content length"},
      {"HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\nabc", 0, "", "Invalid content length"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: -3\r\n\r\nabc", 0, "", "Invalid content length"},
      // A body cut off inside a chunk is a failure, not its end.
      {head + "10\r\nhello", 1, "hello", "Read Error: Connection closed by remote host"},
      // So is a body cut off before its Content-Length.
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 1, "abc", "Read Error: Connection closed by remote host"},
      // A server that never ends a line or its headers.
      {"HTTP/1.1 200 OK\r\nX-Long: " + std::string(2 << 20, 'a'), 0, "", "Read Error: Line too long"},
      {std::string(70000, 'H') + "\r\n\r\n", 0, "", "Read Error: Line too long"},
      {head.substr(0, head.size() - 2) + std::string(70000, '0') + "5\r\nhello\r\n0\r\n\r\n", 0, "",
       "Read Error: Line too long"},
      {many + "\r\n", 0, "", "Read Error: Response headers too long"},
      {"HTTP/1.1 200 OK\r\nServer: t\r\n", 0, "", "Read Error: Connection closed by remote host"},
      {"", 0, "", "Read Error: Connection closed by remote host"},
  };
  for (auto const& c : cases) {
    std::string shown = c.response.substr(0, 80);
    Reading r = Read(c.response, 64);
    EXPECT_EQ(r.headers, c.headers) << shown;
    EXPECT_EQ(r.body, c.body) << shown;
    if (c.headers) {
      EXPECT_LT(r.last, 0) << shown;
    }
    EXPECT_EQ(r.error, c.error) << shown;
  }

  // A chunk size is hex digits, then only blanks or an extension: no sign,
  // no base prefix, nothing else after it, first or later.
  for (std::string size : {"-0", "+0", "0x", "0z", "0 0", "0x3", "+3", "3x", " 3", "3\v"}) {
    Reading first = Read(head + size + "\r\nabc\r\n0\r\n\r\n", 64);
    EXPECT_EQ(first.headers, 0) << size;
    EXPECT_EQ(first.error, "Invalid chunk size") << size;
    Reading later = Read(head + "2\r\nhi\r\n" + size + "\r\nabc\r\n0\r\n\r\n", 64);
    EXPECT_EQ(later.body, "hi") << size;
    EXPECT_LT(later.last, 0) << size;
    EXPECT_EQ(later.error, "Invalid chunk size") << size;
  }
  Reading sized = Read(head + "3 \t\r\nabc\r\n2 ;a=b\r\nde\r\n0;last\r\n\r\n", 64);
  EXPECT_EQ(sized.body, "abcde") << sized.error;
  EXPECT_EQ(sized.last, 0);

  // Lengths that disagree leave the end unknown; lengths that agree do not.
  Reading twice = Read("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", 64);
  EXPECT_EQ(twice.headers, 0);
  EXPECT_EQ(twice.error, "Invalid content length");
  twice = Read("HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabcde", 64);
  EXPECT_EQ(twice.body, "abc") << twice.error;

  // The longest header line accepted is 64 KiB with its line end.
  std::string longest = "X: " + std::string(65536 - 5, 'b') + "\r\n";
  Reading r = Read("HTTP/1.1 200 OK\r\n" + longest + "Content-Length: 2\r\n\r\nok");
  EXPECT_EQ(r.headers, 1) << r.error;
  EXPECT_EQ(r.body, "ok");
}

}  // namespace
