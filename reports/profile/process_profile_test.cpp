/*
 * Drives one process's profile with short made-up logs and checks the figures, recursion counts,
 * error texts and report order that come out. Feed turns compact event strings into tab-separated
 * log lines and passes them on as entries; Find and Of then read a function or an edge back as one
 * Figures value that compares as a whole. TestApplication takes the place of the program and keeps
 * output and errors in memory. The tests build their own application and profile, so no figures
 * carry over from one to the next.
 */
#include "reports/profile/process_profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/files/unix_file_manager.h"
#include "reports/profile/profile_application.h"

namespace {

class TestApplication : public ProfileApplication {
 public:
  // The base is constructed before any member, so the argument array it receives has to be static;
  // an ordinary member would not be initialised yet.
  TestApplication() : ProfileApplication(1, argv_storage_), files_(this) {}
  FileManager* filemanager() override { return &files_; }
  char const* lasterror() override { return "error"; }
  void OutputLine(String const& line) override { lines.emplace_back(line.buffer, line.length); }
  int OutputError(char const* text, int length) override {
    // Appended rather than replaced, so that a warning given twice makes the exact comparisons
    // below fail.
    errors.append(text, length);
    return 0;
  }
  std::vector<std::string> lines;
  std::string errors;

 private:
  static inline char name_[] = "ztprof";
  static inline char* argv_storage_[] = {name_, nullptr};
  UNIXFileManager files_;
};

// Feeds "kind file name seconds.micros" events, kinds C/R (script) and
// c/r (built-in); returns the last ProcessEntry result.
int Feed(ProcessProfile& process, std::vector<std::string> const& events) {
  int line = 0, result = 1;
  for (std::string const& e : events) {
    char kind;
    char file[64], name[64];
    long seconds, micros;
    // The part after the point is read as a whole number of microseconds, not as a decimal
    // fraction: "1.500000" is 1500000 microseconds after the start, but "0.1" is only 1. The field
    // widths leave room for the NUL, and since %s cannot read an empty field, built-in events
    // carry a file name too.
    sscanf(e.c_str(), "%c %63s %63s %ld.%ld", &kind, file, name, &seconds, &micros);
    char const* text = kind == 'C' ? "Function Call"
                       : kind == 'R' ? "Function Return"
                       : kind == 'c' ? "External Function Call"
                                     : "External Function Return";
    char clock[64];
    snprintf(clock, sizeof clock, "Jan 1 2024 00:%02ld:%02ld.%06ld", seconds / 60, seconds % 60, micros);
    String log = String(clock, -1) + "\t1\t" + text + "\t" + file + "\tx.zt\t1\t" + name;
    LogFileEntry entry(++line, log);
    result = process.ProcessEntry(&entry);
    // Keeps the 0 of the failing entry as the result; a later entry would overwrite it.
    if (result == 0) break;
  }
  return result;
}

// Filled by position in the tests: calls, self, total, fastest, slowest, with times in
// microseconds.
struct Figures {
  int calls;
  uint64_t self, total, fastest, slowest;
  bool operator==(Figures const&) const = default;
};

// Looks a function up with a key of its own, not with a log entry. An empty file name finds a
// built-in. Most tests use the result unchecked, so the function must have occurred in the events.
ProfileFunction* Find(ProcessProfile& process, char const* file, char const* name) {
  struct Key : ProfileFunctionKey {
    String f, n;
    char const* key_compiledfile() const override { return f.buffer; }
    char const* key_functionname() const override { return n.buffer; }
  } key;
  key.f.assign(file, -1);
  key.n.assign(name, -1);
  return process.functions().Find(&key);
}

Figures Of(ProfileFunction* f) { return {f->calls(), f->selftime(), f->totaltime(), f->fastest(), f->slowest()}; }
Figures Of(ProfileFunctionGraph* e) { return {e->calls(), e->selftime(), e->totaltime(), e->fastest(), e->slowest()}; }

TEST(ProcessProfileTest, OneCall) {
  TestApplication app;
  ProcessProfile p(&app, 1, String("1", -1));
  EXPECT_EQ(Feed(p, {"C a.ztc A 0.0", "R a.ztc A 1.500000"}), 1);
  EXPECT_EQ(Of(Find(p, "a.ztc", "A")), (Figures{1, 1500000, 1500000, 1500000, 1500000}));
}

TEST(ProcessProfileTest, CalleeTimeIsNotSelfTime) {
  TestApplication app;
  ProcessProfile p(&app, 1, String("1", -1));
  // B runs from 100000 to 300000, which makes 200000. A lasts 1000000 in total, and taking B's
  // time away leaves 800000 for itself. The same call of B is then expected on both edges, A's to
  // its callee and B's to its caller.
  Feed(p, {"C a.ztc A 0.0", "C a.ztc B 0.100000", "R a.ztc B 0.300000", "R a.ztc A 1.0"});
  ProfileFunction* a = Find(p, "a.ztc", "A");
  ProfileFunction* b = Find(p, "a.ztc", "B");
  EXPECT_EQ(Of(a), (Figures{1, 800000, 1000000, 800000, 800000}));
  EXPECT_EQ(Of(a->callees().Find(b)), (Figures{1, 200000, 200000, 200000, 200000}));
  EXPECT_EQ(Of(b->callers().Find(a)), (Figures{1, 200000, 200000, 200000, 200000}));
  EXPECT_EQ(a->callers().Entries(), 0);
}

TEST(ProcessProfileTest, DirectRecursion) {
  TestApplication app;
  ProcessProfile p(&app, 1, String("1", -1));
  Feed(p, {"C a.ztc A 0.0", "C a.ztc A 0.100000", "R a.ztc A 0.300000", "R a.ztc A 1.0"});
  ProfileFunction* a = Find(p, "a.ztc", "A");
  // The inner call takes 200000 and the outer 1000000, of which 800000 is its own. Self time adds
  // up to 1000000 over both calls, while the total takes the outer call alone, since it already
  // contains the inner one.
  EXPECT_EQ(Of(a), (Figures{2, 1000000, 1000000, 200000, 800000}));
  EXPECT_EQ(a->callers().Find(a)->recursion(), 1);
  EXPECT_EQ(a->callees().Find(a)->recursion(), 1);
}

TEST(ProcessProfileTest, IndirectRecursion) {
  TestApplication app;
  ProcessProfile p(&app, 1, String("1", -1));
  // A runs from 0 to 5, B from 1 to 4 and the inner A from 2 to 3. Only A is open twice, so the
  // recursion shows on A's edges in both directions and B's edges stay at 0.
  Feed(p, {"C a.ztc A 0.0", "C a.ztc B 0.1", "C a.ztc A 0.2", "R a.ztc A 0.3", "R a.ztc B 0.4", "R a.ztc A 0.5"});
  ProfileFunction* a = Find(p, "a.ztc", "A");
  ProfileFunction* b = Find(p, "a.ztc", "B");
  EXPECT_EQ(a->callees().Find(b)->recursion(), 1);
  EXPECT_EQ(a->callers().Find(b)->recursion(), 1);
  EXPECT_EQ(b->callers().Find(a)->recursion(), 0);
  EXPECT_EQ(b->callees().Find(a)->recursion(), 0);
  EXPECT_EQ(a->totaltime(), 5u);  // the outer call only
}

TEST(ProcessProfileTest, StackErrors) {
  // The three ways a return can fail: no call is open, the innermost open call is another
  // function, or the names agree but one is a script function and the other a built-in.
  struct Case {
    std::vector<std::string> events;
    char const* error;
  } cases[] = {
      {{"R a.ztc A 0.0"}, "ztprof: Line 1: Unexpected return from 'A'\n"},
      {{"C a.ztc A 0.0", "C a.ztc B 0.0", "R a.ztc A 0.0"},
       "ztprof: Line 3: Call stack mismatch.  Return from 'A' when expecting 'B'\n"},
      // A built-in of the same name is another function.
      {{"C a.ztc f 0.0", "r a.ztc f 0.0"}, "ztprof: Line 2: Call stack mismatch.  Return from 'f' when expecting 'f'\n"},
  };
  for (Case const& c : cases) {
    TestApplication app;
    ProcessProfile p(&app, 1, String("1", -1));
    EXPECT_EQ(Feed(p, c.events), 0);
    EXPECT_EQ(app.errors, c.error);
  }
}

// A clock set back during a call (a local-time log across the autumn change)
// must not give a wrapped figure that outweighs every real one.
TEST(ProcessProfileTest, TimeThatGoesBackwardsCountsAsNone) {
  TestApplication app;
  ProcessProfile p(&app, 1, String("1", -1));
  // A returns before its call; C's callee B ends after C itself; D is sound.
  EXPECT_EQ(Feed(p, {"C a.ztc A 10.0", "R a.ztc A 5.0", "C a.ztc C 1.0", "C a.ztc B 1.0", "R a.ztc B 3.0",
                     "R a.ztc C 2.0", "C a.ztc A 20.0", "R a.ztc A 19.0", "C a.ztc D 0.0", "R a.ztc D 0.500000"}),
            1);
  // Both calls of A, 10 to 5 and 20 to 19, end before they start. They still count as calls, each
  // with an elapsed time of 0.
  EXPECT_EQ(Of(Find(p, "a.ztc", "A")), (Figures{2, 0, 0, 0, 0}));
  // C lasts 1000000 but its callee B 2000000. The total stays as measured, and the self time stops
  // at 0 where an unsigned subtraction would wrap.
  EXPECT_EQ(Of(Find(p, "a.ztc", "C")), (Figures{1, 0, 1000000, 0, 0}));
  EXPECT_EQ(Of(Find(p, "a.ztc", "C")->callees().Find(Find(p, "a.ztc", "B"))), (Figures{1, 2000000, 2000000, 2000000, 2000000}));
  EXPECT_EQ(Of(Find(p, "a.ztc", "D")), (Figures{1, 500000, 500000, 500000, 500000}));
  // Once, at the first such return.
  EXPECT_EQ(app.errors,
            "ztprof: Line 2: Warning: Return from 'A' is stamped before its call; such calls count as taking no "
            "time\n");
  // Callees longer than their call are told as well, at the call's return.
  TestApplication alone;
  // Needs a fresh application: the flag that limits this warning to once a run belongs to the
  // application, and the first one has already warned.
  ProcessProfile q(&alone, 1, String("1", -1));
  Feed(q, {"C a.ztc C 1.0", "C a.ztc B 1.0", "R a.ztc B 3.0", "R a.ztc C 2.0"});
  EXPECT_EQ(alone.errors,
            "ztprof: Line 4: Warning: Calls made from 'C' took longer than the call itself; such calls count as "
            "taking no time of their own\n");
}

// Stamps whose fraction is no count of microseconds, read one way or another:
// the difference itself tells a clock set back, and no figure wraps.
TEST(ProcessProfileTest, ElapsedTimeIsTheSignedDifference) {
  // In the first case the seconds rise from 10 to 11, yet the sums are 19999999 and 11000001
  // microseconds, so the call ends before it began. The second gives 11000001 - 10999999 = 2. The
  // last exceeds 64 bits and is expected to stop at the largest value.
  struct Case {
    timeval call, end;
    uint64_t elapsed;
    ProfileStackEntry::Clock clock;
  } const cases[] = {
      {{10, 9999999}, {11, 1}, 0, ProfileStackEntry::kBeforeCall},
      {{10, 999999}, {11, 1}, 2, ProfileStackEntry::kInOrder},
      {{10, -5}, {10, 5}, 10, ProfileStackEntry::kInOrder},
      {{-1, 0}, {INT64_MAX, 999999}, UINT64_MAX, ProfileStackEntry::kInOrder},
  };
  for (Case const& c : cases) {
    TestApplication app;
    ProcessProfile p(&app, 1, String("1", -1));
    String log("Jan 1 2024 00:00:00.000000\t1\tFunction Call\ta.ztc\tx.zt\t1\tA", -1);
    LogFileEntry entry(1, log);
    ProfileFunction function(&entry);
    // Built without an outer call, so Return is expected to leave an empty stack, which is null.
    ProfileStackEntry* top = new ProfileStackEntry(nullptr, &function, c.call);
    ProfileStackEntry::Clock clock = ProfileStackEntry::kInOrder;
    EXPECT_EQ(nullptr, top->Return(c.end, &clock));
    EXPECT_EQ(c.clock, clock) << c.end.tv_sec;
    EXPECT_EQ(c.elapsed, function.totaltime()) << c.end.tv_sec;
  }
}

TEST(ProcessProfileTest, IdentityIgnoresCaseButKeepsBuiltinsApart) {
  TestApplication app;
  ProcessProfile p(&app, 1, String("1", -1));
  // The first pair matches despite its case. The built-in called as a.ztc and returned as b.ztc
  // matches as well, because a built-in's key leaves the file out. Together with foo of b.ztc that
  // makes three functions.
  EXPECT_EQ(Feed(p, {"C a.ztc Foo 0.0", "R A.ZTC fOO 0.1", "c a.ztc foo 0.2", "r b.ztc FOO 0.3", "C b.ztc foo 0.4",
                     "R b.ztc foo 0.5"}),
            1);
  EXPECT_EQ(p.functions().Entries(), 3);
  EXPECT_EQ(Find(p, "", "foo")->calls(), 1);
  EXPECT_EQ(Find(p, "A.ztc", "FOO")->calls(), 1);
  EXPECT_STREQ(Find(p, "a.ztc", "foo")->functionname().buffer, "Foo");  // named by its first entry
}

TEST(ProcessProfileTest, ReportOrder) {
  TestApplication app;
  ProcessProfile p(&app, 1, String("1", -1));
  // Self times 2, 1, 1, 1 (the last three: 2 calls, then 1 call in b.ztc and
  // a.ztc).
  Feed(p, {"C a.ztc big 0.0", "R a.ztc big 0.2", "C a.ztc twice 0.0", "R a.ztc twice 0.0", "C a.ztc twice 0.0",
           "R a.ztc twice 0.1", "C b.ztc z 0.0", "R b.ztc z 0.1", "C A.ztc Y 0.0", "R A.ztc Y 0.1", "C a.ztc x 0.0",
           "R a.ztc x 0.1"});
  List<ProfileFunction> list(0);
  p.SortFunctions(p.functions(), list);
  std::string order;
  for (ProfileFunction* f = list.First(); f; f = list.Next()) order += std::string(f->functionname().buffer) + " ";
  // x comes before Y although 'Y' is the smaller byte, and A.ztc ranks with a.ztc, so the names
  // are ordered without regard to case. z is last because its file is.
  EXPECT_EQ(order, "big twice x Y z ");
}

TEST(ProcessProfileTest, OpenCallsAtTheEndWarn) {
  TestApplication app;
  ProcessProfile p(&app, 1, String("0001", -1));
  Feed(p, {"C a.ztc A 0.0", "C a.ztc B 0.1"});
  p.Finalize();
  // Only the innermost open call is named. The process is shown by its text, which keeps the
  // leading zeros that the number 1 has lost.
  EXPECT_EQ(app.errors, "ztprof: Process 0001: Warning: Logfile terminated unexpectedly prior to return from 'B'\n");
  EXPECT_EQ(p.functions().Entries(), 2);
  // A call is counted when it returns, so a function that was only entered exists with 0 calls.
  EXPECT_EQ(Find(p, "a.ztc", "A")->calls(), 0);
}

// Deep stacks and many distinct recursions stay linear: 200000 nested
// calls of alternating functions, then their returns.
TEST(ProcessProfileTest, DeepStackIsLinear) {
  TestApplication app;
  ProcessProfile p(&app, 1, String("1", -1));
  int const depth = 200000;
  String names[2] = {String("even", -1), String("odd", -1)};
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < depth; i++) {
      // The second pass runs from 199999 down to 0, so that the returns mirror the calls and each
      // one matches the top of the stack.
      int k = pass == 0 ? i : depth - 1 - i;
      String log = String("Jan 1 2024 00:00:00.000000\t1\t", -1) + (pass == 0 ? "Function Call" : "Function Return") +
                   "\ta.ztc\tx.zt\t1\t" + names[k % 2];
      LogFileEntry entry(i + 1, log);
      ASSERT_EQ(p.ProcessEntry(&entry), 1);
    }
  }
  ProfileFunction* even = Find(p, "a.ztc", "even");
  ProfileFunction* odd = Find(p, "a.ztc", "odd");
  EXPECT_EQ(even->calls(), depth / 2);
  // Every odd call but the first sits inside an earlier odd call.
  EXPECT_EQ(odd->callees().Find(even)->recursion(), depth / 2 - 1);
  // The even calls sit at depths 0, 2, 4 and so on, 100000 in all. The one at depth 0 has no
  // caller and so no edge; the other 99999 lie inside it and are recursive.
  EXPECT_EQ(even->callers().Find(odd)->recursion(), depth / 2 - 1);
  EXPECT_EQ(p.top(), nullptr);
}

TEST(ProcessProfileTest, ProcessIdsOrderNaNAboveNumbers) {
  TestApplication app;
  SplayTree<ProcessProfile, double> tree(1);
  // The NaN goes in between two numbers, so finding it last shows that the order comes from the
  // comparison and not from insertion. With plain < and == it would neither sort nor be found
  // again.
  for (double id : {3.0, __builtin_nan(""), 1.0}) tree.Insert(new ProcessProfile(&app, id, String("x", -1)));
  EXPECT_EQ(tree.Entries(), 3);
  EXPECT_NE(tree.Find(__builtin_nan("")), nullptr);
  EXPECT_EQ(tree.Find(2.0), nullptr);
  EXPECT_TRUE(__builtin_isnan(tree.Last()->id()));
}

}  // namespace

namespace {

// A function of the given compiled file ("" for a built-in) and name.
std::unique_ptr<ProfileFunction> MakeFunction(char const* file, char const* name) {
  String line = String("Jan 1 2024 00:00:00.000000\t1\t", -1) + (*file ? "Function Call" : "External Function Call") +
                "\t" + file + "\tx.zt\t1\t" + name;
  LogFileEntry entry(1, line);
  return std::make_unique<ProfileFunction>(&entry);
}

// Two comparisons may return different magnitudes for the same order, so only their signs can be
// compared.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(ProcessProfileTest, EdgeTreesOrderFunctionsAsTheirKeysCompare) {
  // Pairs chosen where two orderings could part: names differing only in case, a file that is a
  // prefix of another, empty parts and bytes above 127. '[' lies between 'Z' and 'a', so folding
  // to upper case instead of lower would change its place relative to the letters.
  char const* const keys[][2] = {
      {"a.ztc", "f"},   {"A.ZTC", "F"},  {"a.ztc", "F1"}, {"a.ztc", "f_"}, {"a.zt", "zz"},
      {"a.ztcx", "a"},  {"", "f"},       {"", "F"},       {"", "fa"},      {"b.ztc", ""},
      {"a.ztc", "\xe9"}, {"a.ztc", "\xc9"}, {"a.ztc", "["}, {"a.ztc", "Z"},
  };
  std::vector<std::unique_ptr<ProfileFunction>> functions;
  for (auto const& key : keys) functions.push_back(MakeFunction(key[0], key[1]));
  for (auto const& a : functions) {
    for (auto const& b : functions) {
      // The edge is never inserted; the tree is there only to reach its Compare, which must agree
      // with the function keys' own order.
      ProfileFunctionGraph edge(b.get());
      RBTree<ProfileFunctionGraph, ProfileFunction const*> tree(0);
      EXPECT_EQ(Sign(tree.Compare(a.get(), &edge)), Sign(a->Key_Compare(b.get())))
          << a->key_compiledfile() << " " << a->key_functionname() << " / " << b->key_compiledfile() << " "
          << b->key_functionname();
    }
  }
}

}  // namespace
