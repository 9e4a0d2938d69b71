#pragma once
// Base of every application object: settings, time-outs, the error path,
// log categories and the log filter, plus the number conversions and text
// encoders as static members. One instance exists per process.
#include <mpdecimal.h>

#include "core/containers/list.h"
#include "core/files/path_type.h"
#include "core/strings/string.h"

class CommerceManager;
class DatabaseManager;
class ExternalLibraryManager;
class FileManager;
class LinkBuffer;
class LogParameter;
class NetworkManager;
class OxelVM;
class Output;
class SystemLibraryManager;
class TLSInterface;

// A hosting engine's configuration, read by 32-bit key (kind in the top byte:
// 1 integer, 2 text).
class Configuration {
 public:
  virtual ~Configuration() = default;
  // The integer value of a key; 0 when it is not set.
  virtual int Integer(unsigned int key) = 0;
  // The text value of a key; null when it is not set.
  virtual char const* Text(unsigned int key) = 0;
};

// Configuration keys read here.
enum : unsigned int {
  CONFIG_GLOBAL_TIMEOUT = 0x1000007,  // seconds, 0 = none
  CONFIG_POST_TIMEOUT = 0x1000026,    // seconds, 0 = none
};

// One bit per kind of run-time log entry.
enum LogCategory : unsigned int {
  LOG_FUNCTION_CALL = 0x10,
  LOG_FUNCTION_PARAMETER = 0x20,
  LOG_FUNCTION_RETURN_VALUE = 0x40,
  LOG_FUNCTION_RETURN = 0x80,
  LOG_EXTERNAL_FUNCTION_CALL = 0x100,
  LOG_EXTERNAL_FUNCTION_PARAMETER = 0x200,
  LOG_EXTERNAL_FUNCTION_RETURN_VALUE = 0x400,
  LOG_EXTERNAL_FUNCTION_RETURN = 0x800,
  LOG_ZTDO_ENTER = 0x1000,
  LOG_ZTDO_EXIT = 0x2000,
  LOG_ZTCALL = 0x100000,
  LOG_ZTSMTP = 0x200000,
  LOG_APPLICATION_TIMED_OUT = 0x8000000,
  LOG_RUNTIME_ERROR = 0x10000000,
  LOG_FATAL_ERROR = 0x20000000,
  LOG_TRACE = 0x40000000,
};

// The text of every LogCategory bit, as written into the run-time log.
struct LogCategoryText {
  unsigned int bit;
  char const* text;
};
extern LogCategoryText const kLogCategories[16];

// One item of the log filter: a name and a number range.
class LogFilterEntry {
 public:
  LogFilterEntry(char const* name, int length, int first, int last);
  LogFilterEntry(LogFilterEntry const&) = delete;
  LogFilterEntry& operator=(LogFilterEntry const&) = delete;
  virtual ~LogFilterEntry();

  char* name;  // array new, exactly length bytes, no NUL
  int length;
  int first;
  int last;
};

class OxelApplication {
 public:
  OxelApplication();
  OxelApplication(OxelApplication const&) = delete;
  OxelApplication& operator=(OxelApplication const&) = delete;
  virtual ~OxelApplication();

  virtual NetworkManager* networkmanager() = 0;
  virtual FileManager* filemanager() = 0;
  virtual ExternalLibraryManager* librarymanager() = 0;
  virtual CommerceManager* commercemanager();
  virtual DatabaseManager* databasemanager();
  virtual SystemLibraryManager* systemlibrarymanager();
  virtual Configuration* config() = 0;
  // The program's name without its directory.
  virtual char const* basename() = 0;
  virtual char const* hostname() = 0;
  // Text of the last system error.
  virtual char const* lasterror() = 0;
  virtual Output* output() = 0;
  // Installs a new output and hands back the previous one to the caller.
  virtual Output* SetOutput(Output* output) = 0;
  virtual char* Crypt(char const* text, int length, char const* salt, int* out_length, int* out_size) = 0;
  virtual char* MakeSessionID(int* length) = 0;
  // Arms the global time-out from the configuration (0 or none: no time-out).
  virtual void ResetGlobalTimeout();
  // Arms the POST time-out from the configuration.
  virtual void ResetPOSTTimeout();
  virtual void ClearPOSTTimeout();
  // Whether the global time-out has passed (set by Heartbeat).
  virtual int cancelled();
  virtual int processid() = 0;
  virtual int threadid() = 0;
  virtual char const* lockhostname() = 0;
  virtual int lockexpiration() = 0;
  // Reports a text on the output's error channel as given; returns 0.
  virtual int Error(String const& text);
  virtual int Error(char const* text);
  virtual int Error(char const* text, int length);
  virtual int OutputError(char const* text, int length);
  virtual void Sleep(int milliseconds) = 0;
  virtual int GetUserID() = 0;
  virtual int BeginAsynchronousTask(OxelVM* program, unsigned int task);
  virtual void AsynchronousSleep(long milliseconds, Oxel_PathType type, char const* path);
  // Counts a beat and sets the timed-out flags whose deadline lies before now.
  virtual void Heartbeat(long now);
  // Seconds until the global deadline: -1 without one, 0 once it passed.
  virtual int TimeRemaining();
  virtual String const& language();
  virtual int languagecount();
  virtual String const& defaultlanguage();
  virtual int defaultlanguagecount();
  virtual String const& defaultdatabase();
  virtual int defaultdatabasecount();
  // Each setter assigns the text (-1: up to the NUL) and raises its count.
  virtual void SetLanguage(char const* text, int length);
  virtual void SetDefaultLanguage(char const* text, int length);
  virtual void SetDefaultDatabase(char const* text, int length);
  virtual String const& charset();
  virtual int charsetcount();
  // Also sets the UTF-8 flag: whether the text is "utf-8" ignoring case.
  virtual void SetCharacterSet(char const* text, int length);
  virtual char const* GetCharacterSet();
  virtual bool CharacterSetIsUTF8();
  // 1 when a TLS context is set, else SSL_Initialize's result.
  virtual int SSL_Available(String* error);
  virtual int SSL_Initialize(String* error) = 0;
  virtual void* SSL_GetFunction(char const* name) = 0;
  // Replaces the filter lists with the items of a comma-separated text.
  virtual void ParseLogFilter(char const* text);
  virtual void Log(unsigned int category, LogParameter* parameter);
  // The text of one LogCategory bit; "Unknown" for anything else.
  virtual char const* Log_Description(unsigned int category);
  virtual int Notify_InputError(String const& text);
  virtual int Notify_FatalError(String const& text);
  virtual int Notify_TimeoutError(String const& text);
  // Reports the text only when report is set.
  virtual int Notify_RuntimeError(int code, String const& text, bool report);
  virtual void ResolveErrorSyslog();
  virtual void Notify_Syslog(String const& text);
  virtual char const* process_name();
  virtual void SetProcessName(char const* name, int length);

  // Number conversions. Text results are array-new buffers with their length
  // and size; decimals use Oxel_MPD_Context and a null target makes a new one.
  // Error flags (may be null) are 0, or 1 for text that is not a number.
  static char* itos(int value, int* length, int* size);
  // Shortest positional text that reads back as the same double.
  static char* dtos(double value, int* length, int* size);
  // Fixed-point text of the reduced decimal.
  static char* mpdtos(mpd_t* value, int* length, int* size);
  // Decimal or 0x-hexadecimal text; unsigned 32-bit wrap.
  static int stoi(char const* text, int length, int* error);
  // size is the number of readable bytes at text.
  static double stod(char const* text, int length, int size, int* error);
  static mpd_t* stompd(mpd_t* target, char const* text, int length, int size, int* error);
  static mpd_t* itompd(mpd_t* target, int value);
  // Through the double's shortest text.
  static mpd_t* dtompd(mpd_t* target, double value);
  static mpd_t* mpdtompd(mpd_t* target, mpd_t* source);
  // Truncated toward zero; saturates outside the 32-bit range.
  static int mpdtoi(mpd_t* value);
  static double mpdtod(mpd_t* value);
  // Digit and fraction-digit counts of the reduced decimal.
  static void mpdsize(mpd_t* value, int* digits, int* fraction_digits);

  // Text encoders; results as for the conversions.
  // URL-style: keeps * - . 0-9 @ A-Z _ a-z, space as '+', else %XX.
  static char* EncodeAttribute(char const* text, int length, int* out_length, int* size);
  static char* DecodeAttribute(char const* text, int length, int* out_length, int* size);
  // Escapes " & ( ) < > as HTML entities.
  static char* EncodeEntities(char const* text, int length, int* out_length, int* size);
  static String EncodeEntities(String const& text);
  static char* DecodeEntities(char const* text, int length, int* out_length, int* size);
  static char* StripNULLs(char const* text, int length, int* out_length, int* size);
  // JavaScript string-literal body; UTF-8 sequences become \u escapes when
  // the character set is UTF-8. Appends to buffer (a new one when null).
  LinkBuffer* EncodeJavaScriptString(char const* text, int length, LinkBuffer* buffer);
  char* EncodeJavaScriptString(char const* text, int length, int* out_length, int* size);

  // The log filter lists, as parsed.
  List<LogFilterEntry>& includefilter() { return include_filter_; }
  List<LogFilterEntry>& excludefilter() { return exclude_filter_; }
  int heartbeats() const { return heartbeat_count_; }
  int posttimedout() const { return post_timed_out_; }
  TLSInterface* tlsinterface() const { return tls_interface_; }
  void* tlscontext() const { return tls_context_; }
  // Installs a hosting application's TLS interface and context.
  void SetTLS(TLSInterface* interface, void* context) {
    tls_interface_ = interface;
    tls_context_ = context;
  }

 protected:
  TLSInterface* tls_interface_ = nullptr;
  void* tls_context_ = nullptr;
  int heartbeat_count_ = 0;
  int global_timed_out_ = 0;
  int post_timed_out_ = 0;
  long global_deadline_ = 0;
  long post_deadline_ = 0;
  List<LogFilterEntry> include_filter_;
  List<LogFilterEntry> exclude_filter_;
  String language_;
  int language_count_ = 1;
  String default_language_;
  int default_language_count_ = 1;
  String default_database_;
  int default_database_count_ = 1;
  String charset_;
  int charset_count_ = 1;
  bool utf8_ = true;
};
