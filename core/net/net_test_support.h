/*
 * Lets network tests run client and server in one process. LoopbackServer accepts a connection in
 * its own thread and gives the socket to the test's handler, which talks through the read and send
 * helpers, while the test drives the client through NetApplication. FakeTLS takes its behaviour
 * from public fields that a test sets beforehand, and records calls and live objects for checks
 * afterwards. What a handler writes for the test should be read only after Join, because the two
 * run in different threads.
 */
#pragma once
// Test helpers of the network client: an application with a configuration,
// loopback servers on 127.0.0.1, and a TLS interface that passes bytes
// through the socket unchanged.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/app/console_application.h"
#include "core/files/unix_file_manager.h"
#include "core/net/tls_interface.h"
#include "core/net/unix_network_manager.h"

// A certificate is no more than its subject and a key no more than its id. Both stand at global
// scope under the names used in the TLS interface's signatures, so another definition of either
// type in the same program would clash.
struct x509_st {
  std::string subject;
};
struct evp_pkey_st {
  std::string id;
};

namespace nettest {

// The null check is needed because std::string cannot be built from a null pointer. Passing the
// length keeps zero bytes inside the text.
inline std::string text(String const& s) { return s.buffer ? std::string(s.buffer, s.length) : std::string(); }

// A test fills the maps by key. A missing integer reads as 0 and a missing text as null, so an
// unset text differs from an empty one.
class TestConfiguration : public Configuration {
 public:
  int Integer(unsigned int key) override {
    auto found = integers.find(key);
    return found == integers.end() ? 0 : found->second;
  }
  char const* Text(unsigned int key) override {
    auto found = texts.find(key);
    // The pointer belongs to the map entry and is invalid once that text is changed or erased.
    return found == texts.end() ? nullptr : found->second.c_str();
  }
  std::map<unsigned int, int> integers;
  std::map<unsigned int, std::string> texts;
};

class NetApplication : public ConsoleApplication {
 public:
  NetApplication() : ConsoleApplication(0, nullptr) {}
  bool CommandLine_Requires_Argument(char) override { return false; }
  bool CommandLine_Requires_Argument(char const*) override { return false; }
  bool CommandLine_Process_Option(char, char const*) override { return true; }
  bool CommandLine_Process_Option_Long(char const*, char const*) override { return true; }
  // Describes errno at the moment of the call, so another library call in between can change the
  // answer.
  char const* lasterror() override { return strerror(errno); }
  Configuration* config() override { return &configuration; }
  NetworkManager* networkmanager() override { return &network; }
  FileManager* filemanager() override { return &files; }
  int SSL_Initialize(String* error) override {
    if (error) error->assign("TLS library not loaded", -1);
    return 0;
  }

  // Declared before the managers, so it is built before them and destroyed after them.
  TestConfiguration configuration;
  UNIXNetworkManager network{this};
  UNIXFileManager files{this};
};

// Reads what arrives within the time limit, up to the peer's close.
inline std::string ReadFor(int fd, int milliseconds, size_t limit = 1 << 20) {
  std::string data;
  char buffer[4096];
  // The size is checked before each recv, so the result can exceed limit by up to 4095 bytes.
  while (data.size() < limit) {
    pollfd entry{fd, POLLIN, 0};
    // The time limit starts again for every wait: with 100 ms, a peer sending one byte every 50 ms
    // keeps the loop going.
    if (poll(&entry, 1, milliseconds) <= 0) break;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, n);
  }
  return data;
}

// Reads exactly n bytes unless the peer closes or 5 seconds pass.
inline std::string ReadExactly(int fd, size_t n) {
  std::string data;
  char buffer[4096];
  while (data.size() < n) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 5000) <= 0) break;
    // Asks for no more than is still wanted, so bytes of a later message stay in the socket. For n
    // = 5000 the first request is 4096 bytes and, if that is filled, the next is 904.
    ssize_t got = recv(fd, buffer, std::min(sizeof buffer, n - data.size()), 0);
    if (got <= 0) break;
    data.append(buffer, got);
  }
  return data;
}

// Reads a request head (through the blank line) and a body of the
// Content-Length it names.
inline std::string ReadRequest(int fd) {
  std::string data;
  while (data.find("\r\n\r\n") == std::string::npos) {
    // Single bytes make the loop stop exactly at the blank line, which leaves the whole body for
    // the counted read below.
    std::string more = ReadExactly(fd, 1);
    // A close, an error or a time-out ends the request early, and the caller gets the incomplete
    // head.
    if (more.empty()) return data;
    data += more;
  }
  size_t at = data.find("Content-Length: ");
  // 16 is the length of the searched text, so the number starts there and std::stoul stops at the
  // CR. The value must begin with a number, since std::stoul throws otherwise. The search is
  // case-sensitive.
  if (at != std::string::npos) data += ReadExactly(fd, std::stoul(data.substr(at + 16)));
  return data;
}

inline void SendAll(int fd, std::string const& data) {
  size_t done = 0;
  while (done < data.size()) {
    // send may take only part of the data, so the loop continues at done. MSG_NOSIGNAL makes a
    // closed peer an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += n;
  }
}

// A port on 127.0.0.1 where nothing listens.
inline int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads. Once the socket is
  // closed, connections are refused as long as nothing else takes the port.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Accepts connections on 127.0.0.1 and runs a handler for each, one after
// the other, in a thread of its own; every wait is bounded.
class LoopbackServer {
 public:
  // family AF_INET6 listens on ::1; ok() tells whether listening worked.
  explicit LoopbackServer(std::function<void(int)> handler, int connections = 1, int family = AF_INET) {
    listener_ = socket(family, SOCK_STREAM, 0);
    sockaddr_storage storage{};
    socklen_t length;
    if (family == AF_INET6) {
      sockaddr_in6* address = reinterpret_cast<sockaddr_in6*>(&storage);
      address->sin6_family = AF_INET6;
      address->sin6_addr = in6addr_loopback;
      length = sizeof *address;
    } else {
      sockaddr_in* address = reinterpret_cast<sockaddr_in*>(&storage);
      address->sin_family = AF_INET;
      address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *address;
    }
    // Listening starts before the constructor returns, so a client may connect at once and wait in
    // the backlog until the thread accepts it. getsockname replaces the port 0 in storage with the
    // one the system chose.
    ok_ = listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&storage), length) == 0 &&
          listen(listener_, 8) == 0 && getsockname(listener_, reinterpret_cast<sockaddr*>(&storage), &length) == 0;
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    // No thread starts without a listener, and Join then has at most the socket to close.
    if (!ok_) return;
    // The thread has its own copy of handler, but whatever the handler captures by reference must
    // live until Join returns.
    thread_ = std::thread([this, handler, connections] {
      for (int i = 0; i < connections; i++) {
        pollfd entry{listener_, POLLIN, 0};
        // Five seconds without a client end the thread and skip the remaining connections, so Join
        // does not wait for a client that never comes.
        if (poll(&entry, 1, 5000) <= 0) return;
        int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        handler(client);
        // The handler must leave the socket open, because closing it is done here.
        close(client);
      }
    });
  }
  ~LoopbackServer() { Join(); }
  // The thread polls the listener, so it has to finish before the listener is closed. Both steps
  // are guarded, so the destructor does nothing more after an explicit call.
  void Join() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }
  int port() const { return port_; }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A TLS interface whose "TLS" is the plain byte stream of the socket, with
// knobs for the handshake and records of what the client asked for.
class FakeTLS : public TLSInterface {
 public:
  // A failing call leaves its reason in last_kind, where FailureKind finds it, since the return
  // value does not carry it.
  struct Handle {
    int fd = -1;
    int last_kind = 0;
  };
  struct Reader {
    std::string data;
    // Parsing clears this flag and needs it set, so the client has to rewind between taking the
    // certificate and the key from one reader.
    bool rewound = true;
  };

  int CheckHostName(x509_st* certificate, char const* host) override {
    checked.push_back(std::string("host ") + host);
    // Compares exactly, with no wildcards and no case folding.
    return certificate->subject == host;
  }
  int CheckIPAddress(NetworkManager*, x509_st* certificate, char const* address) override {
    checked.push_back(std::string("ip ") + address);
    return certificate->subject == address;
  }
  unsigned long LibraryVersion() override { return version; }
  // Each call makes a new object that the client must return through FreeCertificate. An empty
  // peer means the server shows no certificate.
  x509_st* PeerCertificate(void*) override {
    if (peer.empty()) return nullptr;
    live++;
    return new x509_st{peer};
  }
  void* NewHandle(void* context) override {
    if (!context || fail_handle) return nullptr;
    live++;
    return new Handle;
  }
  int AttachSocket(void* handle, int socket) override {
    static_cast<Handle*>(handle)->fd = socket;
    return 1;
  }
  void SetVerify(void*, int mode, void*) override { verify = mode; }
  int Handshake(void* handle) override {
    Handle* h = static_cast<Handle*>(handle);
    // Each call uses up one entry. With {k, 0}, k being a failure kind, the first call returns -1
    // and the second 1; an empty list succeeds as well.
    if (handshake.empty()) return 1;
    int kind = handshake.front();
    handshake.erase(handshake.begin());
    if (kind == 0) return 1;
    h->last_kind = kind;
    return -1;
  }
  int TLSRead(void* handle, void* buffer, int size) override {
    Handle* h = static_cast<Handle*>(handle);
    // A forced failure does not touch the socket, so waiting bytes are still there for the next
    // call.
    if (!read_kinds.empty()) {
      h->last_kind = read_kinds.front();
      read_kinds.erase(read_kinds.begin());
      return -1;
    }
    ssize_t n = recv(h->fd, buffer, size, 0);
    if (n > 0) return static_cast<int>(n);
    // errno counts only when recv returned a negative number; 0 is the peer's close. EAGAIN means
    // a non-blocking socket has nothing yet, so the client should wait and retry.
    h->last_kind = n == 0 ? TLS_FAILURE_CLOSED : (errno == EAGAIN ? TLS_FAILURE_WANT_READ : TLS_FAILURE_SYSTEM);
    return n == 0 ? 0 : -1;
  }
  int TLSWrite(void* handle, void const* data, int size) override {
    Handle* h = static_cast<Handle*>(handle);
    if (!write_kinds.empty()) {
      h->last_kind = write_kinds.front();
      write_kinds.erase(write_kinds.begin());
      return -1;
    }
    ssize_t n = send(h->fd, data, size, MSG_NOSIGNAL);
    if (n > 0) return static_cast<int>(n);
    h->last_kind = errno == EAGAIN ? TLS_FAILURE_WANT_WRITE : TLS_FAILURE_SYSTEM;
    return -1;
  }
  int FailureKind(void* handle, int) override { return static_cast<Handle*>(handle)->last_kind; }
  long Control(void*, int command, long, void* pointer) override {
    if (command == TLS_CONTROL_SERVER_NAME) server_name = static_cast<char const*>(pointer);
    return 1;
  }
  // The attached socket stays open, because the handle does not own it.
  void FreeHandle(void* handle) override {
    live--;
    delete static_cast<Handle*>(handle);
  }
  // The subject "bad" forces a failure, recorded like any other use. Ownership does not pass, so
  // the client still has to free the certificate.
  int UseCertificate(void*, x509_st* certificate) override {
    used.push_back("certificate " + certificate->subject);
    return certificate->subject != "bad";
  }
  int UsePrivateKey(void*, evp_pkey_st* key) override {
    used.push_back("key " + key->id);
    return key->id != "bad";
  }
  void* NewMemoryReader(void const* data, int length) override {
    // Empty data gives no reader and is not counted in live.
    if (length == 0) return nullptr;
    live++;
    return new Reader{std::string(static_cast<char const*>(data), length)};
  }
  long ControlReader(void* reader, int command, long, void*) override {
    if (command == TLS_READER_REWIND) static_cast<Reader*>(reader)->rewound = true;
    return 1;
  }
  int FreeReader(void* reader) override {
    live--;
    delete static_cast<Reader*>(reader);
    return 1;
  }
  // Reader texts: "<form> cert=<subject> key=<id> [pass=<password>]".
  x509_st* ReadPEMCertificate(void* reader, x509_st**, TLSPasswordCallback callback, void* password) override {
    return Certificate(reader, "PEM", callback, password);
  }
  evp_pkey_st* ReadPEMPrivateKey(void* reader, evp_pkey_st**, TLSPasswordCallback callback,
                                 void* password) override {
    return Key(reader, "PEM", callback, password);
  }
  x509_st* ReadDERCertificate(void* reader, x509_st**) override { return Certificate(reader, "DER", nullptr, nullptr); }
  evp_pkey_st* ReadDERPrivateKey(void* reader, evp_pkey_st**) override { return Key(reader, "DER", nullptr, nullptr); }
  // Writes readable text in place of a hash: subject "a" gives the 8 bytes "sha256:a", without a
  // closing zero. The buffer needs room for the subject plus 7 bytes.
  int CertificateDigest(x509_st* certificate, void const*, unsigned char* out, unsigned int* length) override {
    std::string digest = "sha256:" + certificate->subject;
    memcpy(out, digest.data(), digest.size());
    *length = static_cast<unsigned int>(digest.size());
    return 1;
  }
  void FreeCertificate(x509_st* certificate) override {
    live--;
    delete certificate;
  }
  void FreePrivateKey(evp_pkey_st* key) override {
    live--;
    delete key;
  }
  // The client only needs a non-null pointer for a known digest, and CertificateDigest ignores it,
  // so this object's own address will do.
  void const* DigestByName(char const* name) override { return strcmp(name, "sha256") == 0 ? this : nullptr; }
  char const* LastErrorText() override { return "fake library error"; }

  x509_st* NewCertificate(std::string const& subject) {
    live++;
    return new x509_st{subject};
  }
  evp_pkey_st* NewKey(std::string const& id) {
    live++;
    return new evp_pkey_st{id};
  }

  unsigned long version = 0x30000000;
  std::string peer = "server.test";  // subject of the server's certificate
  std::vector<int> handshake;        // failure kinds before success (0 = success)
  std::vector<int> read_kinds;       // failure kinds forced on reads
  std::vector<int> write_kinds;
  bool fail_handle = false;
  int verify = 0;
  std::string server_name;
  // Holds the checks in call order as "host <name>" or "ip <address>"; used does the same with
  // "certificate <subject>" and "key <id>".
  std::vector<std::string> checked;
  std::vector<std::string> used;
  int live = 0;  // objects handed out and not yet freed

 private:
  // The leading space in the search keeps a name from matching inside a longer one. In "PEM cert=a
  // key=b", "cert" is found at 3, its value starts at 3 + 4 + 2 = 9 and ends before the space at
  // 10. The last value runs to the end of the text.
  static std::string Field(std::string const& data, std::string const& name) {
    size_t at = data.find(" " + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return data.substr(at, data.find(' ', at) - at);
  }
  bool Unlocked(std::string const& data, TLSPasswordCallback callback, void* password) {
    std::string wanted = Field(data, "pass");
    if (wanted.empty()) return true;
    char buffer[8];
    // The callback must return how many bytes it wrote, 0 to 8, so a longer password cannot match.
    // Without a callback the count is 0 and a text with a password is refused, as it is for the
    // DER readers.
    int n = callback ? callback(buffer, sizeof buffer, 0, password) : 0;
    return std::string(buffer, n) == wanted;
  }
  x509_st* Certificate(void* handle, char const* form, TLSPasswordCallback callback, void* password) {
    Reader* reader = static_cast<Reader*>(handle);
    // A wrong form is refused before the flag is cleared, so a client can try PEM and then DER
    // without a rewind.
    if (!reader->rewound || reader->data.compare(0, 3, form) != 0) return nullptr;
    reader->rewound = false;
    std::string subject = Field(reader->data, "cert");
    if (subject.empty() || !Unlocked(reader->data, callback, password)) return nullptr;
    return NewCertificate(subject);
  }
  evp_pkey_st* Key(void* handle, char const* form, TLSPasswordCallback callback, void* password) {
    Reader* reader = static_cast<Reader*>(handle);
    if (!reader->rewound || reader->data.compare(0, 3, form) != 0) return nullptr;
    // Cleared before the id and password are checked, so a failed attempt also requires a rewind.
    reader->rewound = false;
    std::string id = Field(reader->data, "key");
    if (id.empty() || !Unlocked(reader->data, callback, password)) return nullptr;
    return NewKey(id);
  }
};

}  // namespace nettest
