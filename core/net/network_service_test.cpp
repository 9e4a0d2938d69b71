/*
 * Runs the connecting side of the network code against real loopback servers: a minimal protocol
 * client that reads one greeting, a logging wrapper around a connection, and an output that
 * buffers page bytes for a connection. The small recording subclasses only collect what reaches
 * them, so each test can compare the whole sequence at its end. What the server handler received
 * is compared after Join, because the handler runs beside the test and fills a local variable of
 * it.
 */
#include "core/net/network_service.h"

#include <gtest/gtest.h>

#include "core/net/logging_network_connection.h"
#include "core/net/net_test_support.h"
#include "core/net/network_output.h"

namespace {

using namespace nettest;

// A protocol whose opening reads the server's greeting line.
class GreetingService : public NetworkService {
 public:
  using NetworkService::NetworkService;
  // Connect runs this after the TCP connect and returns its result, so passing on Error's 0 makes
  // the whole Connect fail with the connection's own text.
  int Protocol_Start() override {
    String line;
    if (Connection()->ReadLine(line, 5, 512) < 0) return Error(Connection()->error());
    greeting = text(line);
    return 1;
  }
  std::string greeting;
};

TEST(NetworkServiceTest, ConnectsAndStartsTheProtocol) {
  LoopbackServer server([](int fd) { SendAll(fd, "220 ready\r\n"); }, 2);
  NetApplication app;
  int adopt = 0;
  GreetingService service(&app, "127.0.0.1xyz", 9, 0, &adopt, server.port(), 5);
  EXPECT_EQ(text(service.host()), "127.0.0.1");
  EXPECT_EQ(service.Connect(), 1) << text(service.error());
  EXPECT_EQ(service.greeting, "220 ready\r\n");
  NetworkConnection* first = service.Connection();
  // A second Connect drops the first connection, so the pointer taken before it must not be used
  // any more.
  EXPECT_EQ(service.Connect(), 1);
  EXPECT_NE(service.Connection(), nullptr);
  (void)first;
  server.Join();

  int closed = ClosedPort();
  // Must come from array new, because the service adopts the buffer; the test does not free it and
  // later finds the same pointer in host().
  char* host = new char[16];
  strcpy(host, "127.0.0.1");
  adopt = 1;
  GreetingService refused(&app, host, 9, 16, &adopt, closed, 5);
  EXPECT_EQ(adopt, 0);
  EXPECT_EQ(refused.host().buffer, host);
  EXPECT_EQ(refused.Connect(), 0);
  // Two layers add their prefix: the service puts the quoted host before the network manager's
  // text, which already names host and port.
  EXPECT_EQ(text(refused.error()), "Error connecting to '127.0.0.1': Error connecting to 127.0.0.1 on port " +
                                       std::to_string(closed) + ": Connection refused");
  EXPECT_EQ(refused.Connection(), nullptr);
}

class RecordingConnection : public LoggingNetworkConnection {
 public:
  using LoggingNetworkConnection::LoggingNetworkConnection;
  void Data_Read(char const* data, int length) override { log += "read " + std::string(data, length) + "|"; }
  void Read_Failed() override { log += "read failed|"; }
  void Data_Written(char const* data, int length) override { log += "wrote " + std::string(data, length) + "|"; }
  void Write_Failed() override { log += "write failed|"; }
  std::string log;
};

TEST(LoggingNetworkConnectionTest, ReportsEveryTransfer) {
  std::string received;
  LoopbackServer server([&](int fd) {
    received = ReadExactly(fd, 3);
    SendAll(fd, "line\nab");
  });
  NetApplication app;
  NetworkConnection* inner = app.network.TCP_Connect("127.0.0.1", server.port(), 5);
  ASSERT_NE(inner, nullptr);
  RecordingConnection logging(&app, "peer", 4, 7, inner);
  EXPECT_EQ(text(logging.name()), "peer");
  EXPECT_EQ(logging.value(), 7);
  EXPECT_EQ(logging.Write("abc", 3, 5), 3);
  // An empty write succeeds with 0 and leaves no entry in the log compared below.
  EXPECT_EQ(logging.Write("", 0, 5), 0);
  String line;
  EXPECT_EQ(logging.ReadLine(line, 5, 512), 5);
  char buffer[8];
  int n = logging.Read(buffer, 2, 5);
  EXPECT_EQ(n, 2);
  // The 0 at the end of the data and the failed line after it leave a single "read failed" entry
  // between them.
  EXPECT_EQ(logging.Read(buffer, 8, 5), 0);
  EXPECT_EQ(logging.ReadLine(line, 5, 512), -1);
  EXPECT_EQ(text(logging.error()), "Read Error: Connection closed by remote host");
  EXPECT_EQ(logging.Server_Certificate(), nullptr);
  // This application was given no TLS interface, so no handle can be made and nothing follows the
  // prefix.
  EXPECT_EQ(logging.EstablishTLSConnection(nullptr, nullptr, nullptr, 1, 0), 0);
  EXPECT_EQ(text(logging.error()), "Error allocating SSL handle: ");
  server.Join();
  EXPECT_EQ(received, "abc");
  EXPECT_EQ(logging.log, "wrote abc|read line\n|read ab|read failed|");
}

// Keeps what reaches it: page bytes, errors and headers.
class RecordingOutput : public Output {
 public:
  long Write(char const* data, int length) override {
    bytes.append(data, length);
    return length;
  }
  long Write_Error(char const* data, int length) override {
    // A negative length stands for zero-terminated text that still has to be measured.
    errors.append(data, length < 0 ? strlen(data) : length);
    return length;
  }
  int Header(char const* name, int, int take_name, char const* value, int, int take_value) override {
    headers += std::string(name) + "=" + value + ";";
    // A set take flag hands over the array-new buffer, so it is freed here once its text has been
    // copied.
    if (take_name) delete[] name;
    if (take_value) delete[] value;
    return 1;
  }
  using Output::Header;
  int Flush() override { return 0; }
  int type() override { return 0; }
  std::string bytes, errors, headers;
};

TEST(NetworkOutputTest, PageToTheConnectionHeadersAndErrorsToTheWrappedOutput) {
  std::string received;
  LoopbackServer server([&](int fd) { received = ReadFor(fd, 3000); });
  NetApplication app;
  NetworkConnection* connection = app.network.TCP_Connect("127.0.0.1", server.port(), 5);
  ASSERT_NE(connection, nullptr);
  RecordingOutput wrapped;
  {
    NetworkOutput output(&wrapped, connection, 4, 5);
    EXPECT_EQ(output.Write("0123456789", 10), 10);
    // Ten bytes through a buffer of 4 send two full buffers, 8 bytes, and leave 10 - 8 = 2
    // waiting.
    EXPECT_EQ(output.pending(), 2);
    output.Write_Error("oops", -1);
    output.Header("Content-Type", "text/plain");
    char* name = oxel_strdup("X-Taken");
    char* value = oxel_strdup("yes");
    output.Header(name, -1, 1, value, -1, 1);
    output.SetFlags(OUTPUT_COMPRESS_FULL);
    // Each run of blanks shrinks to one, so "  a   b" arrives as " a b".
    output.Write_Compressed("  a   b", -1);
  }
  // The output writes through this connection, so the inner scope has to end it first.
  delete connection;
  server.Join();
  EXPECT_EQ(received, "0123456789 a b");
  EXPECT_EQ(wrapped.bytes, "");
  EXPECT_EQ(wrapped.errors, "oops");
  EXPECT_EQ(wrapped.headers, "Content-Type=text/plain;X-Taken=yes;");
}

TEST(NetworkOutputTest, ExposesTheConnectionsWriteError) {
  LoopbackServer server([](int) {});
  NetApplication app;
  NetworkConnection* connection = app.network.TCP_Connect("127.0.0.1", server.port(), 5);
  ASSERT_NE(connection, nullptr);
  // Waits until the server side is done, so that the writes below meet a peer that has gone.
  server.Join();
  RecordingOutput wrapped;
  {
    NetworkOutput output(&wrapped, connection, 65536, 2);
    std::string chunk(65536, 'n');
    // The kernel may still accept the first chunks after the peer closed, so the loop goes on
    // until an error shows.
    for (int i = 0; i < 50 && text(output.error()).empty(); i++) output.Write(chunk.data(), chunk.size());
    EXPECT_EQ(text(output.error()).rfind("Write Error: ", 0), 0u) << text(output.error());
    EXPECT_EQ(output.write_error(), 1);
  }
  delete connection;
}

}  // namespace
