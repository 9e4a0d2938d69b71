/*
 * Drives URL splitting, request heads, SOCKS handshakes, TLS identity checks and client
 * certificates of the network manager against scripted loopback peers. Most tests walk a table:
 * each row becomes a Request, Open hands it to OpenURL, and the result is compared with the
 * manager's error text and with what the peer recorded. HTTPServer and Proxy fill their records
 * from a connection handler, so tests call Join before reading them. The SOCKS and HTTPS fixtures
 * share one application among the rows of a test, so settings and recordings left by one row must
 * be overwritten or cleared for the next.
 */
#include "core/net/network_manager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>

#include "core/net/net_test_support.h"
#include "core/net/network_connection.h"

namespace {

using namespace nettest;

// The arguments of OpenURL, with the usual defaults.
struct Request {
  // The tables fill this aggregate by position, as in {url, 1.1, "POST", body, type, -1, headers},
  // so moving or inserting a field shifts the values of the rows.
  std::string url;
  double version = 1.1;
  char const* method = "GET";
  char const* body = nullptr;
  char const* content_type = nullptr;
  // With -1 the body is measured, so "a=b&c=d" yields Content-Length 7. With 0 no body is sent,
  // even when the body pointer is set.
  int body_length = 0;
  // Complete lines, each with its CRLF, since they are placed in the head as they stand.
  char const* headers = nullptr;
  unsigned int flags = 0;
  char const* pinning_algorithm = nullptr;
  char const* pinning_digest = nullptr;
  char const* certificate_file = nullptr;
  char const* certificate_value = nullptr;
  char const* certificate_type = nullptr;
  char const* certificate_password = nullptr;
};

// The unique_ptr takes ownership of the returned connection, so a refused request tests false and
// a connection opened in a loop is deleted before the next row starts. Header length is measured
// here, with 0 for null headers, whereas body_length passes through unchanged, -1 included.
std::unique_ptr<NetworkConnection> Open(NetApplication& app, Request const& r) {
  return std::unique_ptr<NetworkConnection>(app.network.OpenURL(
      r.method, r.url.c_str(), r.body, r.content_type, r.body_length, r.certificate_file, r.certificate_value,
      r.certificate_type, r.certificate_password, r.pinning_algorithm, r.pinning_digest, r.headers,
      r.headers ? static_cast<int>(strlen(r.headers)) : 0, r.version, 5, r.flags));
}

// Serves n HTTP requests, keeping each one.
class HTTPServer {
 public:
  // The handler captures this, so the object has to stay where it was built. The count n covers
  // connections that deliver no request as well: the identity test sizes its server for refused
  // rows too.
  explicit HTTPServer(int n)
      : server_([this](int fd) {
          requests.push_back(ReadRequest(fd));
          SendAll(fd, "HTTP/1.0 200 OK\r\n\r\n");
        }, n) {}
  int port() const { return server_.port(); }
  void Join() { server_.Join(); }
  // Declared before server_, so it is constructed before the handler can run and is destroyed
  // after server_.
  std::vector<std::string> requests;

 private:
  LoopbackServer server_;
};

TEST(SplitURLTest, Parts) {
  // Several refused ports would look valid after truncation: 4294967376 is 2^32 + 80 and 0x10050
  // is 65536 + 80, so both would turn into 80 if the range were tested after narrowing.
  struct {
    char const* url;
    int ok;
    char const *scheme, *host, *port, *path;  // "-" = absent
  } cases[] = {
      {"http://host/path?q=1", 1, "http", "host", "-", "path?q=1"},
      {"HTTPS://host:8443/a/b", 1, "HTTPS", "host", "8443", "a/b"},
      {"http://host", 1, "http", "host", "-", ""},
      {"http://host/", 1, "http", "host", "-", ""},
      {"http://host:81?x=1", 1, "http", "host", "81", "?x=1"},
      {"http://host?x=1", 1, "http", "host", "-", "?x=1"},
      {"http://host:/p", 1, "http", "host", "-", "p"},
      {"https://[::1]:443/x", 1, "https", "[::1]", "443", "x"},
      {"https://[::1]", 1, "https", "[::1]", "-", ""},
      {"http://[::1", 1, "http", "[::1", "-", ""},
      {"http://[::1]x", 0, "-", "-", "-", "-"},
      // A port is a number from 0 to 65535, decimal or hexadecimal.
      {"http://host:65535/x", 1, "http", "host", "65535", "x"},
      {"http://host:0x50/", 1, "http", "host", "0x50", ""},
      {"http://host:000080/", 1, "http", "host", "000080", ""},
      {"http://host:65536/", 0, "-", "-", "-", "-"},
      {"http://host:105241/", 0, "-", "-", "-", "-"},
      {"http://host:4294967376/", 0, "-", "-", "-", "-"},
      {"http://host:0x10050/", 0, "-", "-", "-", "-"},
      {"http://host:-1/", 0, "-", "-", "-", "-"},
      {"http://host:8o/", 0, "-", "-", "-", "-"},
      {"http:/host", 0, "-", "-", "-", "-"},
      {"http:", 0, "-", "-", "-", "-"},
      {"host/path", 0, "-", "-", "-", "-"},
  };
  NetApplication app;
  // The null test has to come first, as building a string from a null pointer is undefined; the
  // dash then stands for an absent part.
  auto part = [](char const* p, int n) { return p ? std::string(p, n) : std::string("-"); };
  for (auto const& c : cases) {
    char const *scheme, *host, *port, *path;
    int scheme_length, host_length, port_length, path_length;
    // Length -1 asks for the terminated string to be measured; the calls after the loop pass
    // explicit lengths instead.
    int ok = app.network.SplitURL(c.url, -1, &scheme, &scheme_length, &host, &host_length, &port, &port_length,
                                  &path, &path_length);
    EXPECT_EQ(ok, c.ok) << c.url;
    // The output variables start uninitialised, so nothing may be read from them after a refusal.
    // The dashes in the refused rows are never compared.
    if (!ok) continue;
    EXPECT_EQ(part(scheme, scheme_length), c.scheme) << c.url;
    EXPECT_EQ(part(host, host_length), c.host) << c.url;
    EXPECT_EQ(part(port, port_length), c.port) << c.url;
    EXPECT_EQ(part(path, path_length), c.path) << c.url;
  }
  char const *scheme, *host, *port, *path;
  int scheme_length, host_length, port_length, path_length;
  // A NUL within the given length is no more part of a URL than other control bytes.
  EXPECT_EQ(app.network.SplitURL("http://a/b\0c", 12, &scheme, &scheme_length, &host, &host_length, &port,
                                 &port_length, &path, &path_length),
            0);
  ASSERT_EQ(app.network.SplitURL("http://a/b?c", 10, &scheme, &scheme_length, &host, &host_length, &port,
                                 &port_length, &path, &path_length),
            1);
  EXPECT_EQ(std::string(path, path_length), "b");
}

// Version numbers are brought into a known form: 12 is sent as 1.1 and -3 as 1.0. A 0.9 request is
// the bare request line without Host, 1.0 adds Host, and 1.1 adds "Connection: close" as well. A
// URL with a query but no path gets a slash, so "?q=2" is requested as "/?q=2".
TEST(OpenURLTest, RequestHeads) {
  // Must equal the number of rows below, since each row opens one connection.
  HTTPServer server(7);
  // The HEAD row puts a zero before this text; the port must still be read as decimal, so "040001"
  // would connect to 40001 and Host would show 40001.
  std::string p = std::to_string(server.port());
  std::string at = "http://127.0.0.1:" + p;
  std::string host = "Host: 127.0.0.1:" + p + "\r\n";
  struct {
    Request request;
    std::string expected;
  } cases[] = {
      {{at + "/index.html?a=1"}, "GET /index.html?a=1 HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"},
      {{at + "?q=2", 1.0}, "GET /?q=2 HTTP/1.0\r\n" + host + "\r\n"},
      {{at + "/old", 0.9}, "GET /old HTTP/0.9\r\n\r\n"},
      {{at + "/", 12}, "GET / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"},
      {{at + "/", -3}, "GET / HTTP/1.0\r\n" + host + "\r\n"},
      // The Host header carries the port number, not the text.
      {{"http://127.0.0.1:0" + p + "/z", 1.0, "HEAD"}, "HEAD /z HTTP/1.0\r\n" + host + "\r\n"},
      {{at + "/form", 1.1, "POST", "a=b&c=d", "text/plain", -1, "X-One: 1\r\nX-Two: 2\r\n"},
       "POST /form HTTP/1.1\r\n" + host +
           "Content-Type: text/plain\r\nContent-Length: 7\r\nX-One: 1\r\nX-Two: 2\r\nConnection: close\r\n\r\n"
           "a=b&c=d"},
  };
  NetApplication app;
  for (auto const& c : cases) {
    auto connection = Open(app, c.request);
    EXPECT_TRUE(connection) << c.request.url << ": " << text(app.network.error());
  }
  server.Join();
  // An assertion that stops the test, because the loop below indexes requests by row and would run
  // past the end if one were missing. Rows run one after another, so the recorded order is the
  // table order.
  ASSERT_EQ(server.requests.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(server.requests[i], cases[i].expected);
}

// A URL holding a control byte, a space or DEL anywhere is refused before
// anything is sent: written into the head, it would end the request line and
// add headers of the URL's making. The peer sees only the sound request.
TEST(OpenURLTest, URLsWithControlBytesAreRefused) {
  // Room for a single connection: a refused URL that reached the network would take the place of
  // the sound one and show up as requests[0].
  HTTPServer server(1);
  std::string at = "127.0.0.1:" + std::to_string(server.port());
  NetApplication app;
  // The bad bytes sit in the path, the query, the host, behind the port and in the scheme, so a
  // check limited to one part would let some of them through.
  for (std::string const& url : {
           "http://" + at + "/echo HTTP/1.1\r\nX-Injected: yes\r\nX-Pad: x",
           "http://" + at + "/a\nb",
           "http://" + at + "/a b",
           "http://" + at + "/a\tb",
           "http://" + at + "/a\x7f",
           "http://" + at + "?q=\r\nX-Injected: yes",
           "http://127.0.0.1\r\nX-Injected: yes\r\n:" + std::to_string(server.port()) + "/",
           "http://" + at + "\x01/",
           "http\x1f://" + at + "/",
       }) {
    EXPECT_FALSE(Open(app, {url})) << url;
    EXPECT_EQ(text(app.network.error()), "Malformed URL") << url;
  }
  // The tilde is 0x7e, one below DEL, which makes it the last byte accepted from ASCII. The %20
  // must arrive as written, neither decoded nor encoded again.
  EXPECT_TRUE(Open(app, {"http://" + at + "/echo%20x~", 1.0})) << text(app.network.error());
  server.Join();
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0], "GET /echo%20x~ HTTP/1.0\r\nHost: " + at + "\r\n\r\n");
}

TEST(OpenURLTest, EmptyBodySendsNoContentHeaders) {
  HTTPServer server(1);
  NetApplication app;
  // Body and content type are both set, so it is the zero length alone that keeps Content-Type and
  // Content-Length out of the head.
  Request request{"http://127.0.0.1:" + std::to_string(server.port()) + "/e", 1.0, "PUT", "unused", "text/plain", 0};
  EXPECT_TRUE(Open(app, request));
  server.Join();
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0], "PUT /e HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n");
}

TEST(OpenURLTest, RefusedRequests) {
  NetApplication app;
  // A port where connecting fails, which lets the last two rows show that http and https report a
  // failed connection in the same words.
  int closed = ClosedPort();
  Request pinned{"http://127.0.0.1/"};
  pinned.pinning_algorithm = "sha256";
  pinned.pinning_digest = "x";
  // The upper-case scheme must still be recognised as plain HTTP. Otherwise this row would report
  // an unsupported protocol instead of the missing secure connection.
  Request secure{"HTTP://127.0.0.1/"};
  secure.flags = NETWORK_REQUIRE_SECURE;
  // "httpx" begins with a known scheme and "htxp" has the length of one, so the scheme has to be
  // compared as a whole, not by prefix or by length.
  struct {
    Request request;
    std::string message;
  } cases[] = {
      {{"http:/127.0.0.1/"}, "Malformed URL"},
      {{"http://[::1]junk"}, "Malformed URL"},
      {{"http://127.0.0.1:105241/"}, "Malformed URL"},
      {{"ftp://127.0.0.1/"}, "Unsupported protocol 'ftp'"},
      {{"httpx://127.0.0.1/"}, "Unsupported protocol 'httpx'"},
      {{"htxp://127.0.0.1/"}, "Unsupported protocol 'htxp'"},
      {secure, "Request requires a secure connection"},
      {pinned, "Certificate pinning requested for non-secure connection"},
      {{"http://127.0.0.1:" + std::to_string(closed) + "/"},
       "Error connecting to 127.0.0.1 on port " + std::to_string(closed) + ": Connection refused"},
      {{"https://127.0.0.1:" + std::to_string(closed) + "/"},
       "Error connecting to 127.0.0.1 on port " + std::to_string(closed) + ": Connection refused"},
  };
  for (auto const& c : cases) {
    EXPECT_FALSE(Open(app, c.request)) << c.request.url;
    EXPECT_EQ(text(app.network.error()), c.message) << c.request.url;
  }
}

// A SOCKS proxy stand-in: for each step reads a number of bytes (0: up to a
// NUL), keeps them, and answers; then serves one HTTP request when asked.
struct ProxyStep {
  size_t read;
  std::string reply;
};

class Proxy {
 public:
  // The steps are captured by value, so the script outlives the constructor's argument. Capturing
  // this means the proxy must not move while it serves.
  Proxy(std::vector<ProxyStep> steps, bool http)
      : server_([this, steps, http](int fd) {
          for (auto const& step : steps) {
            if (step.read) {
              seen += ReadExactly(fd, step.read);
            } else {
              std::string byte;
              // Reading one byte at a time stops exactly behind the NUL, so bytes of the next
              // message stay in the socket. A short read, when the client has closed, ends the
              // loop too.
              while ((byte = ReadExactly(fd, 1)).size() == 1) {
                seen += byte;
                if (byte[0] == 0) break;
              }
            }
            SendAll(fd, step.reply);
          }
          if (http) {
            request = ReadRequest(fd);
            SendAll(fd, "HTTP/1.0 200 OK\r\n\r\n");
          }
        }) {}
  int port() const { return server_.port(); }
  void Join() { server_.Join(); }
  // Collects the bytes of all steps in one string, so a test can compare the whole handshake at
  // once. The tunnelled HTTP request is kept apart in request.
  std::string seen;
  std::string request;

 private:
  LoopbackServer server_;
};

// Builds strings that may hold zero bytes and values above 127. A plain literal converted to a
// string would end at its first NUL, and SOCKS messages are full of them.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

class SOCKSTest : public ::testing::Test {
 protected:
  // Sets the proxy's address, port and version but leaves the credentials alone, so a user name or
  // password set earlier in a test stays in force for the next proxy.
  void UseProxy(Proxy const& proxy, int version) {
    app.configuration.texts[0x2000039] = "127.0.0.1";
    app.configuration.integers[0x100003a] = proxy.port();
    app.configuration.integers[0x1000038] = version;
  }
  NetApplication app;
};

TEST_F(SOCKSTest, Version4AsksForTheResolvedAddressWithTheUserId) {
  // The first 8 bytes are read by count because the port 80 is sent as 0, 80, and that zero would
  // end a read up to NUL too soon. The second step then takes the user id with its terminator, and
  // 90 in the reply grants the request.
  Proxy proxy({{8, ""}, {0, Bytes({0, 90, 0, 0, 0, 0, 0, 0})}}, true);
  UseProxy(proxy, 4);
  app.configuration.texts[0x200003b] = "alice";
  // No port in the URL: 80. The address is numeric, so nothing is looked up.
  EXPECT_TRUE(Open(app, {"http://10.9.8.7/x", 1.0})) << text(app.network.error());
  proxy.Join();
  EXPECT_EQ(proxy.seen, Bytes({4, 1, 0, 80, 10, 9, 8, 7}) + "alice" + Bytes({0}));
  EXPECT_EQ(proxy.request, "GET /x HTTP/1.0\r\nHost: 10.9.8.7\r\n\r\n");
}

TEST_F(SOCKSTest, Version5NamesTheHostAndAuthenticatesOnlyWithBothCredentials) {
  // Type 3 sends the name itself, preceded by its length 9, so the proxy does the lookup. The port
  // goes high byte first: 0x1f90 is 8080.
  std::string request = Bytes({5, 1, 0, 3, 9}) + "name.test" + Bytes({0x1f, 0x90});
  // Four head bytes, a 4-byte bound address and a 2-byte port. The client has to consume all 10,
  // or the remainder would be taken for the start of the HTTP response.
  std::string granted = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x12, 0x34});
  {
    // A 3-byte greeting offers one method, 0 for no authentication; the request follows as soon as
    // the proxy accepts it.
    Proxy proxy({{3, Bytes({5, 0})}, {request.size(), granted}}, true);
    UseProxy(proxy, 5);
    app.configuration.texts[0x200003b] = "alice";  // a user name alone offers no authentication
    EXPECT_TRUE(Open(app, {"http://name.test:8080/"})) << text(app.network.error());
    proxy.Join();
    EXPECT_EQ(proxy.seen, Bytes({5, 1, 0}) + request);
  }
  {
    // The user name is still set from the block above, so adding a password makes the greeting 4
    // bytes with methods 0 and 2. The login message has 14 bytes: 1 for the version, 1 + 5 for
    // "alice" and 1 + 6 for "secret".
    Proxy proxy({{4, Bytes({5, 2})}, {14, Bytes({1, 0})}, {request.size(), granted}}, true);
    UseProxy(proxy, 5);
    app.configuration.texts[0x200003c] = "secret";
    EXPECT_TRUE(Open(app, {"http://name.test:8080/"})) << text(app.network.error());
    proxy.Join();
    EXPECT_EQ(proxy.seen, Bytes({5, 2, 0, 2, 1, 5}) + "alice" + Bytes({6}) + "secret" + request);
    EXPECT_EQ(proxy.request, "GET / HTTP/1.1\r\nHost: name.test:8080\r\nConnection: close\r\n\r\n");
  }
  {
    // An IPv6 literal goes as 16 address bytes; the bound address may be IPv6 too.
    std::string v6 = Bytes({5, 1, 0, 4}) + std::string(15, '\0') + Bytes({1, 0, 80});
    // Both credentials are still set and offered, but the proxy picks method 0, so the request
    // must follow without a login message. The 18 zeros in the reply are a 16-byte address and a
    // 2-byte port.
    Proxy proxy({{4, Bytes({5, 0})}, {v6.size(), Bytes({5, 0, 0, 4}) + std::string(18, '\0')}}, true);
    UseProxy(proxy, 5);
    EXPECT_TRUE(Open(app, {"http://[::1]/six"})) << text(app.network.error());
    proxy.Join();
    EXPECT_EQ(proxy.seen, Bytes({5, 2, 0, 2}) + v6);
  }
}

// Each script plays the handshake up to the reply under test. Refusals such as status 2 or 4 must
// be reported from the first four reply bytes, with no address following. An unknown status is
// printed as a signed byte, so 0x85 (133) reads -123. The reply ending in 1, 2, 3, 4, 5 is one
// byte short of its port.
TEST_F(SOCKSTest, ProxyFailures) {
  std::string hello = Bytes({5, 0});
  size_t request = 16;  // 5 1 0 3 9 "name.test" port
  struct {
    int version;
    std::vector<ProxyStep> steps;
    std::string message;
  } cases[] = {
      {4, {{8, ""}, {0, Bytes({0, 91, 0, 0, 0, 0, 0, 0})}}, "SOCKS4: Failed to connect to host (91)"},
      {4, {{8, ""}, {0, Bytes({1, 90, 0, 0, 0, 0, 0, 0})}}, "SOCKS4: Unexpected version"},
      {4, {{8, ""}, {0, Bytes({0, 90, 0})}}, "SOCKS4: Connect read error: Connection closed by remote host"},
      {5, {{3, Bytes({4, 0})}}, "SOCKS5: Unexpected version"},
      {5, {{3, Bytes({5, 0xff})}}, "SOCKS5: No acceptable authentication methods"},
      {5, {{3, ""}}, "SOCKS5: Greeting read error: Connection closed by remote host"},
      {5, {{4, Bytes({5, 2})}, {5, Bytes({1, 1})}}, "SOCKS5: Authentication failed"},
      {5, {{4, Bytes({5, 2})}, {5, Bytes({5, 0})}}, "SOCKS5: Unexpected version"},
      // Replies cut short name their cause.
      {5, {{4, Bytes({5, 2})}, {5, Bytes({1})}}, "SOCKS5: Client authentication read error: Connection closed by remote host"},
      {5, {{3, hello}, {request, Bytes({5, 2, 0, 1})}}, "SOCKS5: Connection not allowed by ruleset"},
      {5, {{3, hello}, {request, Bytes({5, 4, 0, 1})}}, "SOCKS5: Host unreachable"},
      {5, {{3, hello}, {request, Bytes({5, 0x85, 0, 1})}}, "SOCKS5: Failed to connect to host (-123)"},
      {5, {{3, hello}, {request, Bytes({5, 0, 1, 1})}}, "SOCKS5: Unexpected response packet"},
      {5, {{3, hello}, {request, Bytes({5, 0, 0, 3})}}, "SOCKS5: Unexpected address type"},
      {5, {{3, hello}, {request, Bytes({4, 0, 0, 1})}}, "SOCKS5: Unexpected version"},
      {5, {{3, hello}, {request, Bytes({5, 0})}}, "SOCKS5: Client connection response error: Connection closed by remote host"},
      {5, {{3, hello}, {request, Bytes({5, 0, 0, 1, 1, 2, 3, 4, 5})}}, "SOCKS5: Client connection response error"},
      {6, {}, "Unsupported SOCKS version"},
  };
  for (auto const& c : cases) {
    Proxy proxy(c.steps, false);
    UseProxy(proxy, c.version);
    // Only the authentication cases (a 4-byte greeting) offer credentials.
    bool login = c.version == 5 && c.steps[0].read == 4;
    // Written for each row because the application is shared: a login kept from an earlier row
    // would lengthen the greeting from 3 to 4 bytes. The version is tested before steps[0] since
    // the version 6 row has no steps. With "u" and "p" the login message is 5 bytes.
    app.configuration.texts[0x200003b] = login ? "u" : "";
    app.configuration.texts[0x200003c] = login ? "p" : "";
    // Version 4 sends an IPv4 address, so its rows use a numeric host and need no lookup. Version
    // 5 passes the name on to the proxy.
    std::unique_ptr<NetworkConnection> connection(app.network.Connect(c.version == 4 ? "10.1.1.1" : "name.test", 8080, 5));
    EXPECT_FALSE(connection) << c.message;
    EXPECT_EQ(text(app.network.error()), c.message);
    proxy.Join();
  }
  app.configuration.texts[0x2000039] = "127.0.0.1";
  app.configuration.integers[0x1000038] = 5;
  // One more than the longest allowed. The length travels in a single byte, where 256 would become
  // 0.
  app.configuration.texts[0x200003b] = std::string(256, 'u');
  Proxy proxy({}, false);
  app.configuration.integers[0x100003a] = proxy.port();
  EXPECT_EQ(app.network.Connect("name.test", 80, 5), nullptr);
  EXPECT_EQ(text(app.network.error()), "SOCKS5: Username / password must be 255 characters or less");
}

TEST_F(SOCKSTest, PortsOutsideTheRangeAreRefusedBeforeAnyRequest) {
  for (int version : {4, 5}) {
    // The step asks for as many bytes as the client's first message has, 8 or 3, so a request sent
    // in spite of the bad port would appear in seen.
    Proxy proxy({{version == 4 ? 8u : 3u, ""}}, false);
    UseProxy(proxy, version);
    // This is 65616, whose low 16 bits are 80: without a range check the proxy would be asked for
    // port 80.
    std::unique_ptr<NetworkConnection> connection(app.network.Connect("10.1.1.1", 65536 + 80, 5));
    EXPECT_FALSE(connection);
    EXPECT_EQ(text(app.network.error()), "SOCKS" + std::to_string(version) + ": Invalid port 65616");
    proxy.Join();
    EXPECT_EQ(proxy.seen, "");
  }
  // Without a proxy the socket address would wrap the same way.
  app.configuration.texts[0x2000039] = "";
  // As an unsigned 16-bit number -1 would become 65535, a valid port.
  EXPECT_EQ(app.network.Connect("127.0.0.1", -1, 5), nullptr);
  EXPECT_EQ(text(app.network.error()), "Invalid port -1");
}

class HTTPSTest : public ::testing::Test {
 protected:
  void SetUp() override { app.SetTLS(&tls, &context); }
  // Objects handed out by the fake library must all be released by now. Connections are locals of
  // the test body, so they are gone before this runs.
  void TearDown() override { EXPECT_EQ(tls.live, 0); }

  NetApplication app;
  FakeTLS tls;
  // Its address serves as a non-null context; a null one makes HTTPS requests fail with "TLS
  // library not loaded".
  int context = 0;
};

TEST_F(HTTPSTest, ServerNameAndIdentityChecks) {
  struct {
    std::string host;
    int send_name;          // configuration: 0 never, 1 always, other by library version
    // The two values used with setting 2 lie on either side of the switch: 0x30000000 sends the
    // name, 0x0fffffff does not. A numeric address is not sent as a server name even with setting
    // 1.
    unsigned long version;  // of the TLS library
    // Host names are checked unless 0x2000 is set, addresses are checked when 0x4000 is set, and
    // NETWORK_REQUIRE_VERIFY in the flags forces the check for both whatever these bits say.
    int verify_bits;        // configuration
    unsigned int flags;
    std::string peer;       // the server certificate's subject
    std::string server_name;
    std::string check;      // the identity check made, "" for none
    bool ok;
  } cases[] = {
      {"localhost", 2, 0x30000000, 0, 0, "localhost", "localhost", "host localhost", true},
      {"localhost", 2, 0x0fffffff, 0, 0, "localhost", "", "host localhost", true},
      {"localhost", 1, 0x0fffffff, 0, 0, "localhost", "localhost", "host localhost", true},
      {"localhost", 0, 0x30000000, 0, 0, "localhost", "", "host localhost", true},
      {"localhost", 0, 0, 0, 0, "other.test", "", "host localhost", false},
      {"localhost", 0, 0, 0x2000, 0, "other.test", "", "", true},
      {"localhost", 0, 0, 0x2000, NETWORK_REQUIRE_VERIFY, "other.test", "", "host localhost", false},
      {"127.0.0.1", 1, 0x30000000, 0, 0, "other.test", "", "", true},
      {"127.0.0.1", 1, 0x30000000, 0x4000, 0, "other.test", "", "ip 127.0.0.1", false},
      {"127.0.0.1", 1, 0x30000000, 0, NETWORK_REQUIRE_VERIFY, "127.0.0.1", "", "ip 127.0.0.1", true},
  };
  HTTPServer server(static_cast<int>(std::size(cases)));
  for (auto const& c : cases) {
    app.configuration.integers[0x1000029] = c.send_name;
    app.configuration.integers[0x1000018] = c.verify_bits;
    tls.version = c.version;
    tls.peer = c.peer;
    // The fake keeps its recordings between connections, so they are reset here; otherwise a row
    // without a check would be compared with the one before.
    tls.server_name.clear();
    tls.checked.clear();
    tls.verify = 0;
    Request request{"https://" + c.host + ":" + std::to_string(server.port()) + "/s"};
    request.flags = c.flags;
    auto connection = Open(app, request);
    std::string label = c.host + " " + std::to_string(c.send_name) + " " + std::to_string(c.verify_bits);
    EXPECT_EQ(static_cast<bool>(connection), c.ok) << label << ": " << text(app.network.error());
    if (!c.ok) {
      EXPECT_EQ(text(app.network.error()), "Unable to verify server identity") << label;
    }
    EXPECT_EQ(tls.server_name, c.server_name) << label;
    EXPECT_EQ(tls.checked, c.check.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.check})
        << label;
    // The library's own verification follows the request flag alone; the configured bits leave it
    // at 0.
    EXPECT_EQ(tls.verify, c.flags & NETWORK_REQUIRE_VERIFY ? 1 : 0) << label;
  }
  server.Join();
  // Refused rows connect as well, so the number of connections proves nothing. Counting recorded
  // request heads shows that those rows failed before any request was sent: 7 of the 10 rows
  // expect success.
  int sent = 0;
  for (auto const& r : server.requests)
    if (r.rfind("GET /s HTTP/1.1\r\nHost: ", 0) == 0) sent++;
  int expected = 0;
  for (auto const& c : cases) expected += c.ok;
  EXPECT_EQ(sent, expected);
}

TEST_F(HTTPSTest, BracketedAddressLosesItsBrackets) {
  // This peer sends no reply, yet a connection is expected, so success of OpenURL does not depend
  // on a response.
  LoopbackServer six([&](int fd) { ReadRequest(fd); }, 1, AF_INET6);
  if (!six.ok()) GTEST_SKIP() << "no IPv6 loopback";
  // Setting 1 would send a server name for a host name, so the empty name expected below is due to
  // the host being an address.
  app.configuration.integers[0x1000029] = 1;
  Request request{"https://[::1]:" + std::to_string(six.port()) + "/v6"};
  auto connection = Open(app, request);
  EXPECT_TRUE(connection) << text(app.network.error());
  EXPECT_EQ(tls.server_name, "");
  // The expectation above does not stop the test, so a failed request must not be dereferenced
  // here.
  if (connection) {
    EXPECT_EQ(text(connection->ipaddress()), "::1");
  }
  connection.reset();
  six.Join();
}

TEST_F(HTTPSTest, PinningAndAvailability) {
  // The fake's digest is the algorithm, a colon and the peer name. One row differs in the case of
  // its last letter and one is a 12-byte prefix of the 16-byte digest, so both content and length
  // have to match.
  struct {
    char const* algorithm;
    char const* digest;
    char const* message;  // null: success
  } cases[] = {
      {"sha256", "sha256:localhost", nullptr},
      {"sha256", "sha256:localhosT", "Certificate does not match expected fingerprint"},
      {"sha256", "sha256:local", "Certificate does not match expected fingerprint"},
      {"md4", "sha256:localhost", "Unsupported certificate pinning algorithm"},
  };
  HTTPServer server(static_cast<int>(std::size(cases)) + 1);
  tls.peer = "localhost";
  std::string url = "https://localhost:" + std::to_string(server.port()) + "/";
  for (auto const& c : cases) {
    Request request{url};
    request.pinning_algorithm = c.algorithm;
    request.pinning_digest = c.digest;
    auto connection = Open(app, request);
    EXPECT_EQ(static_cast<bool>(connection), c.message == nullptr) << c.digest;
    if (c.message) {
      EXPECT_EQ(text(app.network.error()), c.message);
    }
  }
  app.SetTLS(&tls, nullptr);
  EXPECT_FALSE(Open(app, {url}));
  EXPECT_EQ(text(app.network.error()), "TLS library not loaded");
  // Restoring the context has to be enough for the same URL to work again; the earlier failure
  // must leave nothing behind in the manager.
  app.SetTLS(&tls, &context);
  EXPECT_TRUE(Open(app, {url}));
  server.Join();
}

// Certificate and key are read from the same buffer, in that order, so data with a certificate
// alone fails at the key. Type names are matched loosely: "p" here and "pem" further down both
// select PEM, and "ASN1" selects DER.
TEST_F(HTTPSTest, ClientCertificates) {
  struct {
    char const* data;
    char const* type;
    char const* password;
    char const* message;  // null: success
  } cases[] = {
      {"PEM cert=me key=mine", "PEM", nullptr, nullptr},
      {"PEM cert=me key=mine", "", nullptr, nullptr},
      {"PEM cert=me key=mine pass=pw", "p", "pw", nullptr},
      {"PEM cert=me key=mine pass=pw", "PEM", "px", "Error reading client certificate: fake library error"},
      {"PEM cert=me key=mine pass=pw", "PEM", nullptr, "Error reading client certificate: fake library error"},
      {"DER cert=me key=mine", "ASN1", nullptr, nullptr},
      {"DER cert=me key=mine", "PEM", nullptr, "Error reading client certificate: fake library error"},
      {"PEM cert=me", "PEM", nullptr, "Error reading client key: fake library error"},
      {"PEM cert=me key=mine", "x509", nullptr, "Unsupported certificate type 'x509'"},
      {"", "PEM", nullptr, "Unable to read from client certificate buffer: fake library error"},
  };
  for (auto const& c : cases) {
    x509_st* certificate = nullptr;
    evp_pkey_st* key = nullptr;
    bool ok = app.network.Populate_Client_Certificate(c.data, static_cast<int>(strlen(c.data)), c.type, c.password,
                                                      &certificate, &key);
    EXPECT_EQ(ok, c.message == nullptr) << c.data << " / " << c.type;
    if (ok) {
      EXPECT_EQ(certificate->subject, "me");
      EXPECT_EQ(key->id, "mine");
      // On success the caller owns both objects and has to free them.
      tls.FreeCertificate(certificate);
      tls.FreePrivateKey(key);
    } else {
      EXPECT_EQ(text(app.network.error()), c.message);
      // When the key fails, the certificate has already been read. It must be released and the
      // pointer left null, or the caller would hold a dangling one; the live count below confirms
      // the release.
      EXPECT_EQ(certificate, nullptr);
    }
    EXPECT_EQ(tls.live, 0) << c.data;
  }

  char buffer[4];
  char password[] = "longer";
  // The copy is cut to the buffer size and not terminated: "longer" gives the 4 bytes "long" and
  // the result 4. That is why the string is built with an explicit length. A null password gives
  // 0.
  EXPECT_EQ(Load_Client_Certificate_Password_Callback(buffer, 4, 0, password), 4);
  EXPECT_EQ(std::string(buffer, 4), "long");
  EXPECT_EQ(Load_Client_Certificate_Password_Callback(buffer, 4, 0, nullptr), 0);

  // From a file in the data directory, and from a value that overrides the file's.
  char directory[] = "/tmp/oxel_data.XXXXXX";
  // mkdtemp replaces the X characters in place, so the template has to be a writable array.
  ASSERT_NE(mkdtemp(directory), nullptr);
  ASSERT_EQ(app.files.InitializeDataDirectory(directory), 1) << text(app.files.error());
  std::string path = std::string(directory) + "/client.pem";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::string content = "PEM cert=filecert key=filekey";
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  HTTPServer server(2);
  // An address rather than a name, so by default no identity check gets in the way of the
  // certificate steps.
  std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  Request request{url};
  request.certificate_file = "client.pem";
  request.certificate_type = "pem";
  EXPECT_TRUE(Open(app, request)) << text(app.network.error());
  EXPECT_EQ(tls.used, (std::vector<std::string>{"certificate filecert", "key filekey"}));
  // The list of used certificates and keys grows with each request and would still hold the file's
  // entries.
  tls.used.clear();
  // certificate_file stays set, which shows that the value wins when both are given.
  request.certificate_value = "PEM cert=value key=valuekey";
  EXPECT_TRUE(Open(app, request)) << text(app.network.error());
  EXPECT_EQ(tls.used, (std::vector<std::string>{"certificate value", "key valuekey"}));
  unlink(path.c_str());
  // Without the value the request falls back to the file, which has just been removed, so the
  // system's error text must come through.
  request.certificate_value = nullptr;
  EXPECT_FALSE(Open(app, request));
  EXPECT_EQ(text(app.network.error()), "Unable to load client certificate: No such file or directory");
  server.Join();
  // Removes an empty directory only, which is why the file was unlinked first.
  rmdir(directory);
}

}  // namespace
