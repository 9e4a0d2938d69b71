/*
 * Drives the socket connection through its public methods against loopback servers whose handlers
 * decide what the peer sends, when it stays silent and when it closes. Two fixtures share the
 * work: one for plain TCP, and one that adds a fake TLS interface whose queued failure kinds steer
 * handshakes, reads and writes. Replaced allocation operators count what a single call allocates,
 * which shows how line buffers grow without measuring time. Handlers run beside the test, so Join
 * comes before their results are compared.
 */
#include "core/net/unix_network_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <memory>
#include <netdb.h>

#include "core/net/net_test_support.h"

// Allocations are counted on the thread that asks for it, so that a test can
// tell a buffer that doubles from one that grows by a few bytes at a time.
namespace {
// Kept per thread, so that what the server's thread allocates meanwhile is not counted.
thread_local bool counting_allocations = false;
thread_local long allocations = 0;

void* Allocate(size_t size) {
  if (counting_allocations) allocations++;
  // malloc(0) may return null, which would be mistaken for running out of memory, so at least one
  // byte is requested.
  void* memory = malloc(size ? size : 1);
  if (!memory) throw std::bad_alloc();
  return memory;
}
}  // namespace

// These replace the operators for the whole test program. Each form of new uses malloc and each
// form of delete uses free, so the pairs always match.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, size_t) noexcept { free(memory); }
void operator delete[](void* memory, size_t) noexcept { free(memory); }

namespace {

// The allocations that job makes on this thread.
long AllocationsOf(std::function<void()> job) {
  allocations = 0;
  counting_allocations = true;
  // The std::function was built by the caller before counting began, so its own allocation stays
  // out of the result.
  job();
  counting_allocations = false;
  return allocations;
}

using namespace nettest;

long long Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

class ConnectionTest : public ::testing::Test {
 protected:
  // A helper that returns a value cannot use ASSERT, so a failure is only recorded here and
  // callers check the pointer themselves before using it.
  std::unique_ptr<NetworkConnection> Connect(int port, int timeout = 5) {
    NetworkConnection* connection = app.network.TCP_Connect("127.0.0.1", port, timeout);
    EXPECT_NE(connection, nullptr) << text(app.network.error());
    return std::unique_ptr<NetworkConnection>(connection);
  }

  NetApplication app;
};

TEST_F(ConnectionTest, ReadsWritesAndLinesOverLoopback) {
  std::string received;
  // Longer than the 512 bytes ReadLine looks at, so the line has to be put together from several
  // peeks.
  std::string long_line(600, 'x');
  LoopbackServer server([&](int fd) {
    received = ReadExactly(fd, 5);
    SendAll(fd, long_line + "\ntwo\nlines\n");
    // The one-byte reads are gates: the server holds back its next text until the client has sent
    // a byte, which keeps the phases of the test apart.
    ReadExactly(fd, 1);
    SendAll(fd, "0123456789");
    ReadExactly(fd, 1);
    SendAll(fd, "tail");
  });
  auto connection = Connect(server.port());
  ASSERT_TRUE(connection);
  EXPECT_EQ(text(connection->ipaddress()), "127.0.0.1");
  EXPECT_EQ(connection->Write("hello", 5, 5), 5);
  EXPECT_EQ(connection->Write("", 0, 5), 0);

  String line;
  // 600 characters and the newline make 601.
  EXPECT_EQ(connection->ReadLine(line, 5, 512), 601);
  EXPECT_EQ(text(line), long_line + "\n");
  EXPECT_EQ(connection->ReadLine(line, 5, 512), 4);
  EXPECT_EQ(text(line), "two\n");
  // Looking at 3 bytes at a time, the six of "lines\n" need at least two rounds.
  EXPECT_EQ(connection->ReadLine(line, 5, 3), 6);
  EXPECT_EQ(text(line), "lines\n");

  EXPECT_TRUE(connection->Write(5, "%c", 'g'));
  char buffer[64];
  std::string body;
  // Read may return fewer bytes than asked for, so the ten digits are collected in a loop.
  while (body.size() < 10) {
    int n = connection->Read(buffer, sizeof buffer, 5);
    ASSERT_GT(n, 0) << text(connection->error());
    body.append(buffer, n);
  }
  EXPECT_EQ(body, "0123456789");

  // The peer closes before a newline: the line fails and comes back empty.
  EXPECT_TRUE(connection->Write(String("g", -1), 5) == 1);
  EXPECT_EQ(connection->ReadLine(line, 5, 512), -1);
  EXPECT_EQ(text(line), "");
  EXPECT_EQ(text(connection->error()), "Read Error: Connection closed by remote host");
  // The failed line has already consumed "tail", so only the end of the data is left, which Read
  // reports as 0 and not as a failure.
  EXPECT_EQ(connection->Read(buffer, sizeof buffer, 5), 0);
  server.Join();
  EXPECT_EQ(received, "hello");
}

TEST_F(ConnectionTest, LongLinesTakeLinearTimeAndLimitsHold) {
  // 1,048,576 characters need more than 2,000 rounds at 512 bytes each.
  std::string long_line(1 << 20, 'x');
  LoopbackServer server([&](int fd) {
    SendAll(fd, long_line + "\n" + std::string(999, 'y') + "\n" + std::string(2000, 'z') + "\n");
  });
  auto connection = Connect(server.port());
  ASSERT_TRUE(connection);
  String line;
  int length = 0;
  long count = AllocationsOf([&] { length = connection->ReadLine(line, 5, 512); });
  EXPECT_EQ(length, (1 << 20) + 1);
  EXPECT_EQ(text(line), long_line + "\n");
  // Doubling reaches a million bytes in about twenty steps, while growing by a few bytes at a time
  // would take thousands of allocations.
  EXPECT_LT(count, 100);

  // A limit counts the "\n" too.
  EXPECT_EQ(connection->ReadLine(line, 5, 512, 1000), 1000);
  // The line of 2000 has no newline within its first 1000 bytes, so the room falls to 0 and the
  // call fails. The plain reader fills the line only on success, hence the empty text below.
  EXPECT_EQ(connection->ReadLine(line, 5, 512, 1000), -1);
  EXPECT_EQ(text(connection->error()), "Read Error: Line too long");
  EXPECT_EQ(text(line), "");
}

TEST_F(ConnectionTest, FormattedWriteRefusesATextThatDoesNotFit) {
  std::string received;
  LoopbackServer server([&](int fd) { received = ReadFor(fd, 2000); });
  auto connection = Connect(server.port());
  ASSERT_TRUE(connection);
  std::string big(9000, 'b');
  // The text is refused as a whole: the server ends up with "n=42" alone, without a cut-off piece
  // of this one.
  EXPECT_FALSE(connection->Write(5, "%s", big.c_str()));
  EXPECT_TRUE(connection->Write(5, "n=%d", 42));
  connection.reset();
  server.Join();
  EXPECT_EQ(received, "n=42");
}

TEST_F(ConnectionTest, ConnectFailuresAndTimeouts) {
  int port = ClosedPort();
  EXPECT_EQ(app.network.TCP_Connect("127.0.0.1", port, 5), nullptr);
  EXPECT_EQ(text(app.network.error()),
            "Error connecting to 127.0.0.1 on port " + std::to_string(port) + ": Connection refused");

  // A silent peer: reads time out after the argument's seconds, or after the
  // configured default when the argument is 0.
  LoopbackServer server([&](int fd) { ReadFor(fd, 6000); });
  auto connection = Connect(server.port());
  ASSERT_TRUE(connection);
  char buffer[8];
  // Starts non-empty, so that the empty result below proves that ReadLine clears the line even
  // when no byte arrives.
  String line("stale", -1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connection->Read(buffer, sizeof buffer, 1), -1);
  EXPECT_EQ(text(connection->error()), "Read Timeout");
  // The wait lasts one second; the bound sits a little lower to leave room for clock rounding.
  EXPECT_GE(Milliseconds(start), 900);

  // This is the key EffectiveTimeout looks up, so an argument of 0 now means one second.
  app.configuration.integers[0x1000007] = 1;
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(connection->ReadLine(line, 0, 512), -1);
  EXPECT_EQ(text(line), "");
  EXPECT_EQ(text(connection->error()), "Read Timeout");
  EXPECT_GE(Milliseconds(start), 900);
  EXPECT_LT(Milliseconds(start), 4000);
}

TEST_F(ConnectionTest, ConnectTimesOutWhenTheListenerDoesNotAnswer) {
  // A listener that never accepts: once its queue is full, handshakes go
  // unanswered.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Even a backlog of 0 may let some connections through, which is why several attempts are made
  // below.
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = sizeof address;
  // The address was bound with port 0, so the system chose one, and it has to be asked for.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  // Keeps the accepted connections open, so that they go on filling the queue.
  std::vector<std::unique_ptr<NetworkConnection>> queued;
  NetworkConnection* connection = nullptr;
  for (int i = 0; i < 8 && (connection = app.network.TCP_Connect("127.0.0.1", port, 1)); i++)
    queued.emplace_back(connection);
  close(listener);
  // The pointer is null only if an attempt failed. If all eight connected, there is no time-out to
  // check.
  if (connection) GTEST_SKIP() << "the listener's queue never filled";
  EXPECT_EQ(text(app.network.error()),
            "Error connecting to 127.0.0.1 on port " + std::to_string(port) + ": Connection timed out");
}

TEST_F(ConnectionTest, NoTimeOutAnywhereWaitsAsLongAsItTakes) {
  LoopbackServer server([](int fd) {
    // With 0 as the argument and no configured default the wait has no limit, so 1.5 seconds of
    // silence must not end it.
    usleep(1500 * 1000);
    SendAll(fd, "late\n");
  });
  auto connection = Connect(server.port());
  ASSERT_TRUE(connection);
  String line;
  EXPECT_EQ(connection->ReadLine(line, 0, 512), 5) << text(connection->error());
  EXPECT_EQ(text(line), "late\n");
}

TEST_F(ConnectionTest, AFailedAddressLeavesTheConnectionToTheNext) {
  LoopbackServer server([](int fd) { SendAll(fd, "x"); });
  addrinfo hints{};
  // The addresses are numeric, so no name lookup takes place.
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *six = nullptr, *four = nullptr;
  ASSERT_EQ(getaddrinfo("::1", nullptr, &hints, &six), 0);
  ASSERT_EQ(getaddrinfo("127.0.0.1", nullptr, &hints, &four), 0);
  UNIXNetworkConnection connection(&app);
  EXPECT_EQ(connection.EstablishTCPConnection(six, ClosedPort(), 5), 0);
  // The text is left open because the reason depends on the machine: the port may be refused, or
  // IPv6 may be missing altogether.
  EXPECT_FALSE(text(connection.error()).empty());
  EXPECT_EQ(connection.socket(), -1);
  // Uses the same object again, which works because the failed attempt closed its socket and reset
  // the state.
  EXPECT_EQ(connection.EstablishTCPConnection(four, server.port(), 5), 1) << text(connection.error());
  EXPECT_EQ(text(connection.ipaddress()), "127.0.0.1");
  char byte;
  EXPECT_EQ(connection.Read(&byte, 1, 5), 1);
  freeaddrinfo(six);
  freeaddrinfo(four);
}

TEST_F(ConnectionTest, WritingToAClosedPeerFailsWithoutASignal) {
  LoopbackServer server([&](int) {});
  auto connection = Connect(server.port());
  ASSERT_TRUE(connection);
  // Makes sure that the handler has finished before the first write.
  server.Join();
  std::string chunk(65536, 'w');
  int result = 0;
  // Early chunks may still fit into the kernel's buffers, so writing goes on until it fails. If
  // SIGPIPE were raised, it would end the test process here.
  for (int i = 0; i < 100 && result >= 0; i++) result = connection->Write(chunk.data(), chunk.size(), 2);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(text(connection->error()).rfind("Write Error: ", 0), 0u) << text(connection->error());
}

TEST_F(ConnectionTest, AddressOperations) {
  UNIXNetworkManager& network = app.network;
  struct {
    char const* text;
    bool any, v4, v6;
  } numeric[] = {
      {"127.0.0.1", true, true, false},
      {"::1", true, false, true},
      {"fe80::1:2", true, false, true},
      {"server.test", false, false, false},
      {"", false, false, false},
  };
  for (auto const& c : numeric) {
    EXPECT_EQ(network.IsIPAddress(c.text), c.any) << c.text;
    EXPECT_EQ(network.IsIPv4Address(c.text), c.v4) << c.text;
    EXPECT_EQ(network.IsIPv6Address(c.text), c.v6) << c.text;
  }
  // The qualified call goes past the override to the base class's own check, which accepts the
  // IPv4 text and turns down the IPv6 one.
  EXPECT_TRUE(network.NetworkManager::IsIPAddress("10.0.0.1"));
  EXPECT_FALSE(network.NetworkManager::IsIPAddress("::1"));

  String out;
  EXPECT_EQ(network.NormalizeIPAddress("0:0:0::0:1", out), 1);
  EXPECT_EQ(text(out), "::1");
  EXPECT_EQ(network.NormalizeIPAddress("server.test", out), 0);
  EXPECT_EQ(network.GetHostAddress("127.0.0.1", out), 1);
  EXPECT_EQ(text(out), "127.0.0.1");
  EXPECT_TRUE(network.CompareIPv6Addresses("::1", "0:0:0:0:0:0:0:1"));
  EXPECT_FALSE(network.CompareIPv6Addresses("::1", "::2"));
  // Equal texts are not enough: both sides must be IPv6 addresses.
  EXPECT_FALSE(network.CompareIPv6Addresses("127.0.0.1", "127.0.0.1"));

  // The first byte is the SOCKS5 address type: 1 for IPv4, 4 for IPv6, 3 for a name. A name also
  // carries its length, so "proxy.test" takes 1 + 1 + 10 = 12 bytes.
  struct {
    char const* host;
    std::string bytes;
  } socks5[] = {
      {"10.1.2.3", std::string("\x01\x0a\x01\x02\x03", 5)},
      {"::1", std::string("\x04", 1) + std::string(15, '\0') + "\x01"},
      {"proxy.test", std::string("\x03\x0aproxy.test", 12)},
  };
  for (auto const& c : socks5) {
    String bytes;
    EXPECT_EQ(network.GetSOCKS5Address(c.host, bytes), 1) << c.host;
    EXPECT_EQ(text(bytes), c.bytes) << c.host;
  }
  String bytes;
  // The length has to fit into one byte, so 255 is the longest name and 256 is refused with
  // nothing left in the output.
  EXPECT_EQ(network.GetSOCKS5Address(std::string(256, 'h').c_str(), bytes), 0);
  EXPECT_EQ(bytes.length, 0);
  // The SOCKS4 form is the four address bytes alone, without a type byte.
  EXPECT_EQ(network.GetSOCKS4Address("10.1.2.3", bytes), 1);
  EXPECT_EQ(text(bytes), std::string("\x0a\x01\x02\x03", 4));

  unsigned char v4[4] = {10, 1, 2, 3};
  // The other twelve bytes are zero and shrink to "::" in the text.
  unsigned char v6[16] = {0x20, 0x01, 0x0d, 0xb8};
  char buffer[64];
  EXPECT_EQ(network.ConvertIPv4ToString(v4, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "10.1.2.3");
  EXPECT_EQ(network.ConvertIPv6ToString(v6, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "2001:db8::");
  EXPECT_EQ(network.ConvertIPv4ToString(v4, buffer, 4), 0);
  EXPECT_EQ(text(network.error()), "No space left on device");
}

class TLSConnectionTest : public ConnectionTest {
 protected:
  void SetUp() override { app.SetTLS(&tls, &context); }
  // Runs after the test's local connections are destroyed, so a TLS object still counted here was
  // never freed by its connection.
  void TearDown() override { EXPECT_EQ(tls.live, 0); }

  FakeTLS tls;
  int context = 0;
};

TEST_F(TLSConnectionTest, HandshakeThenReadsAndWritesThroughTheInterface) {
  std::string received;
  LoopbackServer server([&](int fd) {
    received = ReadExactly(fd, 4);
    SendAll(fd, "line one\nrest");
    received += ReadFor(fd, 3000);
  });
  auto connection = Connect(server.port());
  ASSERT_TRUE(connection);
  // Each wish to write is met at once, because a freshly connected socket is writable; the
  // handshake then succeeds on a later step.
  tls.handshake = {TLS_FAILURE_WANT_WRITE, TLS_FAILURE_WANT_WRITE, 0};
  ASSERT_EQ(connection->EstablishTLSConnection("server.test", tls.NewCertificate("c"), tls.NewKey("k"), 5,
                                               NETWORK_REQUIRE_VERIFY),
            1)
      << text(connection->error());
  EXPECT_EQ(tls.verify, 1);
  EXPECT_EQ(tls.server_name, "server.test");
  EXPECT_EQ(tls.used, (std::vector<std::string>{"certificate c", "key k"}));
  x509_st* server_certificate = connection->Server_Certificate();
  ASSERT_NE(server_certificate, nullptr);
  // The same pointer shows that the certificate is kept by the connection and not fetched anew.
  EXPECT_EQ(connection->Server_Certificate(), server_certificate);

  EXPECT_EQ(connection->Write("ping", 4, 5), 4);
  EXPECT_EQ(connection->Write("", 0, 5), 0);
  String line;
  EXPECT_EQ(connection->ReadLine(line, 5, 512), 9);
  EXPECT_EQ(text(line), "line one\n");
  tls.read_kinds = {TLS_FAILURE_LIBRARY};
  EXPECT_EQ(connection->ReadLine(line, 5, 512), -1);
  EXPECT_EQ(text(connection->error()), "SSL Read Error: fake library error");

  // Failures are -1; only the peer's orderly close reads as the end.
  char buffer[16];
  // The last entry's kind matches none of the named failure kinds, so it ends in the branch for
  // unknown errors.
  struct {
    int kind;
    int result;
    char const* message;
  } failures[] = {
      {TLS_FAILURE_LIBRARY, -1, "SSL Read Error: fake library error"},
      {TLS_FAILURE_SYSTEM, -1, "SSL Read Error: fake library error"},
      {TLS_FAILURE_CLOSED, 0, "SSL Read Error: The remote server closed the connection"},
      {4, -1, "SSL Read Error: Unknown error"},
  };
  for (auto const& f : failures) {
    tls.read_kinds = {f.kind};
    EXPECT_EQ(connection->Read(buffer, sizeof buffer, 5), f.result) << f.kind;
    EXPECT_EQ(text(connection->error()), f.message);
    tls.write_kinds = {f.kind};
    // Writes fail with -1 for every kind, the peer's close included, since only a read can report
    // the end as 0.
    EXPECT_EQ(connection->Write("x", 1, 5), -1);
    EXPECT_EQ(text(connection->error()), f.message);
  }
  // A wish to read waits for the socket: bytes that are there end the wait,
  // none run into the time-out.
  tls.read_kinds = {TLS_FAILURE_WANT_READ};
  // "rest" was sent together with the first line and is still unread, so the wait ends at once.
  EXPECT_EQ(connection->Read(buffer, sizeof buffer, 5), 4);
  EXPECT_EQ(std::string(buffer, 4), "rest");
  tls.read_kinds = {TLS_FAILURE_WANT_READ};
  // Now nothing is left to read, and the wait runs into its one second.
  EXPECT_EQ(connection->Read(buffer, sizeof buffer, 1), -1);
  EXPECT_EQ(text(connection->error()), "SSL Read Timeout");

  // The failures above were staged by the fake and the socket was never closed, so the connection
  // still carries data.
  EXPECT_EQ(connection->Write("done", 4, 5), 4);
  connection.reset();
  server.Join();
  EXPECT_EQ(received, "pingdone");
}

TEST_F(TLSConnectionTest, LongLinesTakeLinearTimeAndLimitsHold) {
  std::string long_line(1 << 16, 'x');
  LoopbackServer server([&](int fd) {
    SendAll(fd, long_line + "\n" + std::string(200, 'z') + "\n");
    ReadFor(fd, 3000);
  });
  auto connection = Connect(server.port());
  ASSERT_TRUE(connection);
  ASSERT_EQ(connection->EstablishTLSConnection(nullptr, nullptr, nullptr, 5, 0), 1);
  String line;
  int length = 0;
  long count = AllocationsOf([&] { length = connection->ReadLine(line, 5, 512); });
  EXPECT_EQ(length, (1 << 16) + 1);
  EXPECT_EQ(text(line), long_line + "\n");
  // The TLS reader takes 65,537 single bytes here, so the low count shows that they are gathered
  // in a buffer that grows by multiples.
  EXPECT_LT(count, 100);

  // The bytes read before the limit stay in the line, as with other failures.
  EXPECT_EQ(connection->ReadLine(line, 5, 512, 100), -1);
  EXPECT_EQ(text(connection->error()), "Read Error: Line too long");
  // Exactly the limit's 100 bytes were read and kept, unlike the plain reader, which hands back an
  // empty line.
  EXPECT_EQ(text(line), std::string(100, 'z'));
}

TEST_F(TLSConnectionTest, HandshakeFailures) {
  struct {
    std::vector<int> kinds;
    char const* message;
  } cases[] = {
      {{TLS_FAILURE_LIBRARY}, "Error establishing SSL connection: fake library error"},
      {{TLS_FAILURE_WANT_WRITE, TLS_FAILURE_SYSTEM}, "Error establishing SSL connection: fake library error"},
      {{TLS_FAILURE_CLOSED}, "Error establishing SSL connection: The remote server closed the connection"},
      {{9}, "Error establishing SSL connection: Unknown error"},
      {{TLS_FAILURE_WANT_READ}, "Error establishing SSL connection: Connection timed out"},
  };
  LoopbackServer server([&](int fd) { ReadFor(fd, 8000); });
  auto connection = Connect(server.port());
  ASSERT_TRUE(connection);
  // All cases use one connection: a failed handshake leaves the socket open, and the next call
  // frees the handle it left behind.
  for (auto const& c : cases) {
    tls.handshake = c.kinds;
    EXPECT_EQ(connection->EstablishTLSConnection(nullptr, nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(text(connection->error()), c.message);
  }
  tls.used.clear();
  // The certificate and key belong to the connection even though the call fails; TearDown's count
  // would show them if they were lost.
  EXPECT_EQ(connection->EstablishTLSConnection(nullptr, tls.NewCertificate("bad"), tls.NewKey("k"), 1, 0), 0);
  EXPECT_EQ(text(connection->error()), "Error assigning client certificate: fake library error");
  EXPECT_EQ(connection->EstablishTLSConnection(nullptr, tls.NewCertificate("c"), tls.NewKey("bad"), 1, 0), 0);
  EXPECT_EQ(text(connection->error()), "Error assigning client key: fake library error");
  tls.fail_handle = true;
  EXPECT_EQ(connection->EstablishTLSConnection(nullptr, nullptr, nullptr, 1, 0), 0);
  EXPECT_EQ(text(connection->error()), "Error allocating SSL handle: fake library error");
  // Every call above passed a null name and no flags, so neither setting may have reached the
  // interface.
  EXPECT_EQ(tls.server_name, "");
  EXPECT_EQ(tls.verify, 0);
  connection.reset();

  // Without a socket the handshake is refused and the certificate and key
  // are not lost.
  UNIXNetworkConnection unconnected(&app);
  // With no socket the call frees both objects at once, before any handle is made.
  EXPECT_EQ(unconnected.EstablishTLSConnection("h", tls.NewCertificate("c"), tls.NewKey("k"), 1, 0), 0);
  EXPECT_EQ(text(unconnected.error()), "TCP connection not established");
}

}  // namespace
