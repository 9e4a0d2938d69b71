/*
 * Drives an OxelApplication through a minimal console subclass and checks settings, deadlines, log
 * texts, filter parsing, error output and TLS availability. The subclass swaps in an output that
 * passes text to a plain function, which appends it to a string shared by the tests; constructing
 * the application clears that string, so each test reads just its own text. The configuration
 * pointer starts out null, and the time-out test later points it at a fake whose numbers it
 * changes between resets.
 */
#include "core/app/oxel_application.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "core/app/console_application.h"
#include "core/app/output.h"

namespace {

// Keeps a String without a buffer apart from an empty one. Copying by length does not rely on a
// closing NUL.
std::string text(String const& s) { return s.buffer ? std::string(s.buffer, s.length) : std::string("<unallocated>"); }

// At namespace scope because capture is a plain function with no object to write into.
std::string errors;
// Returns the full length, so the caller sees the whole text as written.
int capture(char const* data, int length) {
  errors.append(data, length);
  return length;
}

// The fields are read on each call, so a test can change a number and reset the time-out again.
// Other keys answer 0, the value that stands for not set.
class FakeConfiguration : public Configuration {
 public:
  int global = 0, post = 0;
  int Integer(unsigned int key) override {
    return key == CONFIG_GLOBAL_TIMEOUT ? global : key == CONFIG_POST_TIMEOUT ? post : 0;
  }
  char const* Text(unsigned int) override { return nullptr; }
};

// The smallest complete application: errors collected in `errors`.
class TestApplication : public ConsoleApplication {
 public:
  TestApplication() : ConsoleApplication(1, argv_storage) {
    // SetOutput hands the previous output to the caller, so it has to be deleted here. Clearing
    // the string comes last, which also drops text left by an earlier test.
    delete SetOutput(new NullOutput(capture));
    errors.clear();
  }
  Configuration* config() override { return configuration; }
  char const* lasterror() override { return "none"; }
  bool CommandLine_Requires_Argument(char) override { return false; }
  bool CommandLine_Requires_Argument(char const*) override { return false; }
  bool CommandLine_Process_Option(char, char const*) override { return true; }
  bool CommandLine_Process_Option_Long(char const*, char const*) override { return true; }

  // Not owned. Null plays the part of an application without a configuration.
  Configuration* configuration = nullptr;
  // Static because the base constructor receives it before any non-static member of this class
  // would be initialised.
  static char* argv_storage[2];
};
// A writable array, since an argv element is a char* and a string literal does not convert to
// that.
char program_name[] = "test";
char* TestApplication::argv_storage[2] = {program_name, nullptr};

TEST(OxelApplication, Defaults) {
  TestApplication app;
  EXPECT_EQ(text(app.language()), "en-US");
  EXPECT_EQ(text(app.defaultlanguage()), "en-US");
  EXPECT_EQ(text(app.defaultdatabase()), "xbase3");
  EXPECT_EQ(text(app.charset()), "utf-8");
  EXPECT_STREQ(app.GetCharacterSet(), "utf-8");
  for (int count : {app.languagecount(), app.defaultlanguagecount(), app.defaultdatabasecount(), app.charsetcount()})
    EXPECT_EQ(count, 1);
  EXPECT_TRUE(app.CharacterSetIsUTF8());
  // -1 says that there is no deadline, as opposed to 0 for one that has passed.
  EXPECT_EQ(app.TimeRemaining(), -1);
  EXPECT_EQ(app.cancelled(), 0);
  EXPECT_EQ(app.commercemanager(), nullptr);
  EXPECT_EQ(app.BeginAsynchronousTask(nullptr, 0), 3);
  EXPECT_STREQ(app.process_name(), "");
}

// A setter counts calls, not differences: setting "utf-8" twice in a row raises the count twice.
// The eight cases take it from 1 to 9.
TEST(OxelApplication, SettingsCountEveryChange) {
  TestApplication app;
  struct {
    char const* text;
    int length;
    bool utf8;
  } cases[] = {{"UTF-8", -1, true}, {"latin1", -1, false}, {"utf-8", -1, true}, {"utf-8", -1, true},
               {"utf-8x", -1, false}, {"Utf-8 and more", 5, true}, {"", -1, false}, {nullptr, 0, false}};
  int count = 1;
  for (auto const& c : cases) {
    // Length 5 cuts "Utf-8 and more" to "Utf-8", which matches ignoring case, while "utf-8x" shows
    // that a matching beginning is not enough. Null with length 0 is accepted and turns the flag
    // off.
    app.SetCharacterSet(c.text, c.length);
    EXPECT_EQ(app.CharacterSetIsUTF8(), c.utf8) << (c.text ? c.text : "null");
    EXPECT_EQ(app.charsetcount(), ++count);
  }
  app.SetLanguage("de-DE", -1);
  // The same text again still counts, so two calls take the count from 1 to 3.
  app.SetLanguage("de-DE", -1);
  app.SetDefaultLanguage("fr-FRxx", 5);
  app.SetDefaultDatabase("db", -1);
  EXPECT_EQ(text(app.language()), "de-DE");
  EXPECT_EQ(app.languagecount(), 3);
  EXPECT_EQ(text(app.defaultlanguage()), "fr-FR");
  EXPECT_EQ(app.defaultlanguagecount(), 2);
  EXPECT_EQ(text(app.defaultdatabase()), "db");
  EXPECT_EQ(app.defaultdatabasecount(), 2);
}

TEST(OxelApplication, TimeOuts) {
  TestApplication app;
  FakeConfiguration configuration;
  app.ResetGlobalTimeout();  // no configuration: no time-out
  EXPECT_EQ(app.TimeRemaining(), -1);

  app.configuration = &configuration;
  configuration.global = 100;
  configuration.post = 50;
  // Read before arming, so the deadlines cannot lie earlier than now plus the configured seconds.
  long now = static_cast<long>(time(nullptr));
  app.ResetGlobalTimeout();
  app.ResetPOSTTimeout();
  // 99 allows for the clock moving on by a second between arming and asking.
  EXPECT_GE(app.TimeRemaining(), 99);
  EXPECT_LE(app.TimeRemaining(), 100);
  // Works the deadline out from the public result because the field is protected. With now at 1000
  // and 100 seconds remaining it is 1100.
  long deadline = now + app.TimeRemaining();

  app.Heartbeat(deadline);  // equal to the deadline: not yet
  EXPECT_EQ(app.cancelled(), 0);
  // One second past the global deadline. The POST deadline, armed with 50 seconds, is long past as
  // well, so both flags are up after two beats.
  app.Heartbeat(deadline + 1);
  EXPECT_EQ(app.cancelled(), 1);
  EXPECT_EQ(app.posttimedout(), 1);
  EXPECT_EQ(app.heartbeats(), 2);
  app.ResetGlobalTimeout();
  EXPECT_EQ(app.cancelled(), 0);
  app.ClearPOSTTimeout();
  EXPECT_EQ(app.posttimedout(), 0);
  // This beat also passes the re-armed global deadline and raises that flag again; the resets
  // below have to lower it.
  app.Heartbeat(deadline + 1000);
  EXPECT_EQ(app.posttimedout(), 0);  // cleared means no deadline

  // Any value but 0 arms a deadline, here five seconds in the past. The remaining time stops at 0,
  // so it cannot be taken for the -1 of no deadline.
  configuration.global = -5;  // a deadline already passed
  app.ResetGlobalTimeout();
  EXPECT_EQ(app.TimeRemaining(), 0);
  configuration.global = 0;
  app.ResetGlobalTimeout();
  app.Heartbeat(now + 1000000);
  EXPECT_EQ(app.cancelled(), 0);
  EXPECT_EQ(app.TimeRemaining(), -1);
}

// Only a single known bit has a text. Zero, an unassigned bit and a mix such as 0x30, which joins
// two known bits, give "Unknown".
TEST(OxelApplication, LogCategoryTexts) {
  // Taken separately from the run-time log's list of entry kinds.
  struct {
    unsigned int bits;
    char const* text;
  } expected[] = {
      {0x10, "Function Call"},
      {0x20, "Function Parameter"},
      {0x40, "Function Return Value"},
      {0x80, "Function Return"},
      {0x100, "External Function Call"},
      {0x200, "External Function Parameter"},
      {0x400, "External Function Return Value"},
      {0x800, "External Function Return"},
      {0x1000, "ZtDO Enter"},
      {0x2000, "ZtDO Exit"},
      {0x100000, "ZtCALL"},
      {0x200000, "ZtSMTP"},
      {0x8000000, "Application Timed Out"},
      {0x10000000, "Runtime Error"},
      {0x20000000, "Fatal Error"},
      {0x40000000, "Trace"},
      {0, "Unknown"},
      {0x30, "Unknown"},
      {0x1, "Unknown"},
      {0x80000000, "Unknown"},
      {0x4000, "Unknown"},
  };
  TestApplication app;
  for (auto const& e : expected) EXPECT_STREQ(app.Log_Description(e.bits), e.text) << std::hex << e.bits;
}

// Writes an entry as name(first,last), so "b:3-7" reads "b(3,7)". The name is built with its
// length because it has no closing NUL.
std::string entries(List<LogFilterEntry>& list) {
  std::string out;
  for (LogFilterEntry* e = list.First(); e; e = list.Next())
    out += std::string(e->name, e->length) + "(" + std::to_string(e->first) + "," + std::to_string(e->last) + ")";
  return out;
}

// An item without a number gets 0,0, a single number fills both ends, and an open range leaves its
// missing end at 0. A colon with no number after it drops the item, yet an empty name with a
// number stays. Text after a complete name or range is ignored up to the comma. 4294967297 is 2^32
// + 1 and so wraps to 1.
TEST(OxelApplication, ParseLogFilter) {
  struct {
    char const* text;
    char const* include;
    char const* exclude;
  } cases[] = {
      {"", "", ""},
      {"a, !b:3-7, c:9,d", "a(0,0)c(9,9)d(0,0)", "b(3,7)"},
      {"a,b:", "a(0,0)", ""},
      {"a,b: ", "a(0,0)", ""},
      {"x:5-", "x(5,0)", ""},
      {"x:-4", "x(0,4)", ""},
      {"x : 1 - 2 junk, y", "x(1,2)y(0,0)", ""},
      {"a xyz, b", "a(0,0)b(0,0)", ""},
      {"!", "", ""},
      {"! a", "", "a(0,0)"},
      {",,a,", "a(0,0)", ""},
      {":3", "(3,3)", ""},
      {"\tn\v:\f12", "n(12,12)", ""},
      {"n:4294967297", "n(1,1)", ""},  // digits read as 32-bit unsigned
  };
  // One application serves all cases, so entries left over from the case before would show up.
  TestApplication app;
  for (auto const& c : cases) {
    app.ParseLogFilter(c.text);
    EXPECT_EQ(entries(app.includefilter()), c.include) << "'" << c.text << "'";
    EXPECT_EQ(entries(app.excludefilter()), c.exclude) << "'" << c.text << "'";
  }
  app.ParseLogFilter("a,!b");
  // This text has no excluded item, yet the exclude list must still lose its "b".
  app.ParseLogFilter("c");  // replaces, never adds
  EXPECT_EQ(entries(app.includefilter()), "c(0,0)");
  EXPECT_EQ(entries(app.excludefilter()), "");
}

TEST(OxelApplication, ErrorsAreWrittenAsGiven) {
  TestApplication app;
  EXPECT_EQ(app.Error("plain"), 0);
  EXPECT_EQ(app.Error(String("string", -1)), 0);
  EXPECT_EQ(app.Error("cut here", 3), 0);
  EXPECT_EQ(app.Error("measured", -1), 0);
  EXPECT_EQ(app.Notify_InputError(String("I", -1)), 0);
  EXPECT_EQ(app.Notify_FatalError(String("F", -1)), 0);
  EXPECT_EQ(app.Notify_TimeoutError(String("T", -1)), 0);
  EXPECT_EQ(app.Notify_RuntimeError(5, String("hidden", -1), false), 0);
  EXPECT_EQ(app.Notify_RuntimeError(5, String("R", -1), true), 0);
  EXPECT_EQ(app.Error(String()), 0);
  // The pieces join without separators or line ends. "hidden" is missing because its report flag
  // was false, and the empty String adds nothing.
  EXPECT_EQ(errors, "plainstringcutmeasuredIFTR");
}

TEST(OxelApplication, TLSAvailableOnlyWithAContext) {
  TestApplication app;
  String error("untouched", -1);
  // Without a context the answer is that of SSL_Initialize, which is 0 here and leaves the error
  // text alone.
  EXPECT_EQ(app.SSL_Available(&error), 0);
  EXPECT_EQ(text(error), "untouched");
  int context = 0;
  // Any non-null address will do as the context. The interface stays null, which shows that the
  // context alone decides.
  app.SetTLS(nullptr, &context);
  EXPECT_EQ(app.SSL_Available(&error), 1);
}

}  // namespace
