#pragma once
// The TLS services a hosting application lends the network client. The
// application implements them over its TLS library and keeps the object, with
// the library context, in its TLS interface field; the client only calls.
// Handles, contexts, readers and digests are the library's own objects.

struct x509_st;     // a certificate
struct evp_pkey_st; // a private key
class NetworkManager;

// Failure kinds of FailureKind.
enum : int {
  TLS_FAILURE_LIBRARY = 1,
  TLS_FAILURE_WANT_READ = 2,
  TLS_FAILURE_WANT_WRITE = 3,
  TLS_FAILURE_SYSTEM = 5,
  TLS_FAILURE_CLOSED = 6,
};

// Control command that sets the server name sent in the handshake.
enum : int { TLS_CONTROL_SERVER_NAME = 55 };
// ControlReader command that rewinds a memory reader.
enum : int { TLS_READER_REWIND = 1 };

// Fills buffer with at most size password bytes; returns the count.
typedef int (*TLSPasswordCallback)(char* buffer, int size, int flag, void* password);

class TLSInterface {
 public:
  virtual ~TLSInterface() = default;

  // Whether the certificate matches the host name (nonzero = yes).
  virtual int CheckHostName(x509_st* certificate, char const* host) = 0;
  // Whether the certificate matches the numeric address (nonzero = yes).
  virtual int CheckIPAddress(NetworkManager* manager, x509_st* certificate, char const* address) = 0;
  // Version number of the library.
  virtual unsigned long LibraryVersion() = 0;
  // The peer's certificate (the caller frees it), or null.
  virtual x509_st* PeerCertificate(void* handle) = 0;
  // A new handle in the context, or null.
  virtual void* NewHandle(void* context) = 0;
  // Lets the handle talk over the socket.
  virtual int AttachSocket(void* handle, int socket) = 0;
  // Requires peer verification (mode 1).
  virtual void SetVerify(void* handle, int mode, void* callback) = 0;
  // One handshake step; 1 when connected.
  virtual int Handshake(void* handle) = 0;
  // At least 1 byte read, or a failure result for FailureKind.
  virtual int TLSRead(void* handle, void* buffer, int size) = 0;
  // At least 1 byte written, or a failure result for FailureKind.
  virtual int TLSWrite(void* handle, void const* data, int size) = 0;
  // The kind of a failure result (TLS_FAILURE_...).
  virtual int FailureKind(void* handle, int result) = 0;
  virtual long Control(void* handle, int command, long number, void* pointer) = 0;
  virtual void FreeHandle(void* handle) = 0;
  // Use a client certificate / key in the handle; 0 on failure.
  virtual int UseCertificate(void* handle, x509_st* certificate) = 0;
  virtual int UsePrivateKey(void* handle, evp_pkey_st* key) = 0;
  // A reader over length bytes at data, or null.
  virtual void* NewMemoryReader(void const* data, int length) = 0;
  virtual long ControlReader(void* reader, int command, long number, void* pointer) = 0;
  virtual int FreeReader(void* reader) = 0;
  // Read a certificate or key from a reader; null on failure.
  virtual x509_st* ReadPEMCertificate(void* reader, x509_st** out, TLSPasswordCallback callback, void* password) = 0;
  virtual evp_pkey_st* ReadPEMPrivateKey(void* reader, evp_pkey_st** out, TLSPasswordCallback callback,
                                         void* password) = 0;
  virtual x509_st* ReadDERCertificate(void* reader, x509_st** out) = 0;
  virtual evp_pkey_st* ReadDERPrivateKey(void* reader, evp_pkey_st** out) = 0;
  // Writes the certificate's digest to out (room for 64 bytes) and its
  // length to *length; nonzero on success.
  virtual int CertificateDigest(x509_st* certificate, void const* digest, unsigned char* out,
                                unsigned int* length) = 0;
  virtual void FreeCertificate(x509_st* certificate) = 0;
  virtual void FreePrivateKey(evp_pkey_st* key) = 0;
  // A digest by name, or null.
  virtual void const* DigestByName(char const* name) = 0;
  // The text of the library's last error.
  virtual char const* LastErrorText() = 0;
};
