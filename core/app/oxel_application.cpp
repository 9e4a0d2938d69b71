/*
 * Supplies the default behaviour of an application: deadlines, language and character set
 * settings, log filters and error reporting. The Reset methods turn configured seconds into
 * absolute deadlines, Heartbeat compares them with the time it is given and sets flags, and
 * cancelled reads the global one. The Notify methods for errors end in OutputError, which writes
 * to the current output if there is one. Several other methods are empty or return a fixed value.
 */
#include "core/app/oxel_application.h"

#include <cctype>
#include <cstring>
#include <ctime>

#include "core/app/output.h"
#include "core/strings/hashing.h"

// Copies the bytes without a terminator, so name has to be read together with length. An empty
// name still gets an array of one byte, which keeps the pointer non-null.
LogFilterEntry::LogFilterEntry(char const* text, int length, int first, int last)
    : name(new char[length > 0 ? length : 1]), length(length), first(first), last(last) {
  if (length > 0) memcpy(name, text, length);
}

LogFilterEntry::~LogFilterEntry() { delete[] name; }

// The texts get their defaults directly, without the setters, so the change counters do not move.
OxelApplication::OxelApplication()
    : include_filter_(1),
      exclude_filter_(1),
      language_("en-US", -1),
      default_language_("en-US", -1),
      default_database_("xbase3", -1),
      charset_("utf-8", -1) {}

OxelApplication::~OxelApplication() = default;

CommerceManager* OxelApplication::commercemanager() { return nullptr; }
DatabaseManager* OxelApplication::databasemanager() { return nullptr; }
SystemLibraryManager* OxelApplication::systemlibrarymanager() { return nullptr; }

void OxelApplication::ResetGlobalTimeout() {
  // Without a configuration, or with 0 seconds, the deadline is 0, which means no limit.
  int seconds = config() ? config()->Integer(CONFIG_GLOBAL_TIMEOUT) : 0;
  global_deadline_ = seconds == 0 ? 0 : static_cast<long>(time(nullptr)) + seconds;
  // A new period starts clean; a flag left from the old one would keep cancelled() true.
  global_timed_out_ = 0;
}

void OxelApplication::ResetPOSTTimeout() {
  int seconds = config() ? config()->Integer(CONFIG_POST_TIMEOUT) : 0;
  post_deadline_ = seconds == 0 ? 0 : static_cast<long>(time(nullptr)) + seconds;
  post_timed_out_ = 0;
}

void OxelApplication::ClearPOSTTimeout() {
  post_deadline_ = 0;
  post_timed_out_ = 0;
}

// Reports the global limit alone; a POST timeout does not show here.
int OxelApplication::cancelled() { return global_timed_out_; }

// An empty String may have no buffer, so a valid pointer is passed in its place.
int OxelApplication::Error(String const& text) { return OutputError(text.buffer ? text.buffer : "", text.length); }

int OxelApplication::Error(char const* text) {
  if (!text) text = "";
  return OutputError(text, static_cast<int>(strlen(text)));
}

int OxelApplication::Error(char const* text, int length) { return OutputError(text, length); }

// Without an output the text is dropped. The result is 0 either way, so callers cannot tell
// whether it was written.
int OxelApplication::OutputError(char const* text, int length) {
  if (Output* out = output()) out->Write_Error(text, length);
  return 0;
}

int OxelApplication::BeginAsynchronousTask(OxelVM*, unsigned int) { return 3; }

void OxelApplication::AsynchronousSleep(long, Oxel_PathType, char const*) {}

// Timeouts take effect here and not when the clock passes the deadline, so the flags are as
// current as the last call. A deadline of 100 is still met at 100 and missed at 101. The flags
// stay set until a reset or, for POST, a clear.
void OxelApplication::Heartbeat(long now) {
  heartbeat_count_++;
  if (global_deadline_ > 0 && global_deadline_ < now) global_timed_out_ = 1;
  if (post_deadline_ > 0 && post_deadline_ < now) post_timed_out_ = 1;
}

// Returns -1 without a limit and 0 once the deadline is reached, so callers must test for -1
// before treating the result as seconds. With a deadline of 100 it gives 3 at time 97.
int OxelApplication::TimeRemaining() {
  if (global_deadline_ == 0) return -1;
  long left = global_deadline_ - static_cast<long>(time(nullptr));
  return left > 0 ? static_cast<int>(left) : 0;
}

String const& OxelApplication::language() { return language_; }
int OxelApplication::languagecount() { return language_count_; }
String const& OxelApplication::defaultlanguage() { return default_language_; }
int OxelApplication::defaultlanguagecount() { return default_language_count_; }
String const& OxelApplication::defaultdatabase() { return default_database_; }
int OxelApplication::defaultdatabasecount() { return default_database_count_; }

// The counter rises even when the same text is set again, so a new count does not prove a new
// value.
void OxelApplication::SetLanguage(char const* text, int length) {
  language_.assign(text, length);
  language_count_++;
}

void OxelApplication::SetDefaultLanguage(char const* text, int length) {
  default_language_.assign(text, length);
  default_language_count_++;
}

void OxelApplication::SetDefaultDatabase(char const* text, int length) {
  default_database_.assign(text, length);
  default_database_count_++;
}

String const& OxelApplication::charset() { return charset_; }
int OxelApplication::charsetcount() { return charset_count_; }

void OxelApplication::SetCharacterSet(char const* text, int length) {
  charset_.assign(text, length);
  charset_count_++;
  // Worked out once here so that CharacterSetIsUTF8 needs no comparison. The length is tested
  // first because memcmpi is given 5 bytes to read.
  utf8_ = charset_.buffer && charset_.length == 5 && memcmpi(charset_.buffer, "utf-8", 5) == 0;
}

char const* OxelApplication::GetCharacterSet() { return charset_.buffer ? charset_.buffer : ""; }
bool OxelApplication::CharacterSetIsUTF8() { return utf8_; }

// Initializes on demand: while tls_context_ is null, a call goes to SSL_Initialize and returns its
// result.
int OxelApplication::SSL_Available(String* error) { return tls_context_ ? 1 : SSL_Initialize(error); }

namespace {

// The cast matters because isspace is undefined for negative values, which a signed char holds for
// bytes above 127.
inline bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Reads a comma-separated list of names, each with an optional "!" to exclude and an optional
// ":first-last" range. "!abc:10-20, d" puts abc with 10 to 20 into the exclude filter and d with 0
// and 0 into the include filter. Both filters are dumped before the null check, so a null text
// leaves no new entries.
void OxelApplication::ParseLogFilter(char const* text) {
  include_filter_.Dump();
  exclude_filter_.Dump();
  if (!text) return;
  int i = 0;
  auto skip_space = [&] {
    while (text[i] && is_space(text[i])) i++;
  };
  // The digits at i, as stoi reads them; 0 when there are none.
  auto number = [&] {
    int start = i;
    while (is_digit(text[i])) i++;
    // The length stops stoi at the last digit, since more text may follow. An x is no digit, so
    // "0x1F" is read as 0 here and not as hexadecimal.
    return i > start ? stoi(text + start, i - start, nullptr) : 0;
  };
  for (;;) {
    skip_space();
    if (!text[i]) return;
    // Set afresh for each element, so a "!" affects one name.
    bool exclude = false;
    if (text[i] == '!') {
      exclude = true;
      i++;
      skip_space();
      if (!text[i]) return;
    }
    // An empty element, as in "a,,b" or "!,b", adds no entry.
    if (text[i] == ',') {
      i++;
      continue;
    }
    // The name ends at whitespace, a colon or a comma, and may be empty when the element starts
    // with a colon.
    int name_start = i;
    while (text[i] && !is_space(text[i]) && text[i] != ':' && text[i] != ',') i++;
    int name_length = i - name_start;
    skip_space();
    // Both stay 0 for a name without a range.
    int first = 0, last = 0;
    if (text[i] == ':') {
      i++;
      skip_space();
      // Text that ends right after the colon ends the parse, and this name is not added.
      if (!text[i]) return;
      first = number();
      skip_space();
      // A single number is a range of one: ":5" gives 5 and 5. An open end, as in ":5-", leaves
      // last at 0.
      if (text[i] == '-') {
        i++;
        skip_space();
        last = number();
      } else {
        last = first;
      }
    }
    (exclude ? exclude_filter_ : include_filter_)
        .Insert(new LogFilterEntry(text + name_start, name_length, first, last), LIST_LAST);
    while (text[i] && text[i] != ',') i++;
    // Steps over the comma. At the end of the text i stays on the NUL, and the next round returns.
    if (text[i] == ',') i++;
  }
}

void OxelApplication::Log(unsigned int, LogParameter*) {}

// The stated size must match the list: missing entries would be zero with a null text, which
// Log_Description would return for category 0.
LogCategoryText const kLogCategories[16] = {
    {LOG_FUNCTION_CALL, "Function Call"},
    {LOG_FUNCTION_PARAMETER, "Function Parameter"},
    {LOG_FUNCTION_RETURN_VALUE, "Function Return Value"},
    {LOG_FUNCTION_RETURN, "Function Return"},
    {LOG_EXTERNAL_FUNCTION_CALL, "External Function Call"},
    {LOG_EXTERNAL_FUNCTION_PARAMETER, "External Function Parameter"},
    {LOG_EXTERNAL_FUNCTION_RETURN_VALUE, "External Function Return Value"},
    {LOG_EXTERNAL_FUNCTION_RETURN, "External Function Return"},
    {LOG_ZTDO_ENTER, "ZtDO Enter"},
    {LOG_ZTDO_EXIT, "ZtDO Exit"},
    {LOG_ZTCALL, "ZtCALL"},
    {LOG_ZTSMTP, "ZtSMTP"},
    {LOG_APPLICATION_TIMED_OUT, "Application Timed Out"},
    {LOG_RUNTIME_ERROR, "Runtime Error"},
    {LOG_FATAL_ERROR, "Fatal Error"},
    {LOG_TRACE, "Trace"},
};

// Compares whole values, so a combination of several bits gives "Unknown".
char const* OxelApplication::Log_Description(unsigned int category) {
  for (auto const& entry : kLogCategories)
    if (entry.bit == category) return entry.text;
  return "Unknown";
}

int OxelApplication::Notify_InputError(String const& text) { return Error(text); }
int OxelApplication::Notify_FatalError(String const& text) { return Error(text); }
int OxelApplication::Notify_TimeoutError(String const& text) { return Error(text); }

// With report unset the text is dropped and the result is 0, the same as after reporting.
int OxelApplication::Notify_RuntimeError(int, String const& text, bool report) { return report ? Error(text) : 0; }

void OxelApplication::ResolveErrorSyslog() {}
void OxelApplication::Notify_Syslog(String const&) {}
char const* OxelApplication::process_name() { return ""; }
void OxelApplication::SetProcessName(char const*, int) {}
