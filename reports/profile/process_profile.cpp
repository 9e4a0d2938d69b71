/*
 * Replays the log entries of one process against a stack of open calls, then prints the totals as
 * a flat table and as a call graph. ProcessEntry finds or creates the function of an entry, pushes
 * a stack entry at a call and takes it off at a return, which is where the times are handed over.
 * index_ and functions_ refer to the same function objects, one for the quick lookup and one for
 * the reports, so a function must go into both. Finalize belongs after the last entry.
 */
#include "reports/profile/process_profile.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "core/app/oxel_application.h"
#include "core/strings/hashing.h"
#include "reports/profile/profile_application.h"

namespace {

// Appends the name and, for a script function, " (file)".
void AppendName(String& line, ProfileFunction const* function) {
  // Room for all of it at once: String grows by a fixed step, and a name
  // may be long.
  string_grow(line, function->functionname().length + 3 + function->compiledfile().length);
  line += function->functionname();
  if (function->type() == 1) {
    line += " (";
    line += function->compiledfile();
    line += ")";
  }
}

// Times are counts of microseconds: 12345678 is 12 seconds and 345678 microseconds, or 3456
// ten-thousandths.
unsigned long long Seconds(uint64_t t) { return t / 1000000; }
// Cut off, not rounded: 1999999 prints as 1.9999.
unsigned long long TenThousandths(uint64_t t) { return (t % 1000000) / 100; }
unsigned long long Micros(uint64_t t) { return t % 1000000; }

// The rows are written as printf would write them, digit by digit: they are
// most of the report.

// v in at least width places, right-aligned and padded with pad ("%5llu",
// "%04llu").
char* Number(char* p, unsigned long long v, int width, char pad) {
  // The digits come out lowest first and are then copied backwards: 42 is stored as "24". The
  // largest 64-bit value has 20 digits, so 24 places are enough.
  char digits[24];
  int n = 0;
  // Runs at least once, so that 0 gives a digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (int i = n; i < width; i++) *p++ = pad;
  while (n) *p++ = digits[--n];
  return p;
}

// v in at least width places, right- or left-aligned ("%8d", "%-8d").
char* Signed(char* p, int v, int width, bool left) {
  char text[24];
  char* end = text;
  if (v < 0) *end++ = '-';
  // The magnitude is taken in 64 unsigned bits, since the smallest int has no positive counterpart
  // in an int. The width is 0 because the padding belongs outside the sign: -7 in four places is "
  // -7".
  end = Number(end, v < 0 ? 0ull - static_cast<unsigned long long>(static_cast<long long>(v)) : static_cast<unsigned long long>(v), 0, ' ');
  int n = static_cast<int>(end - text);
  if (!left) {
    for (int i = n; i < width; i++) *p++ = ' ';
  }
  memcpy(p, text, static_cast<size_t>(n));
  p += n;
  if (left) {
    for (int i = n; i < width; i++) *p++ = ' ';
  }
  return p;
}

// A time as "%5llu.%04llu" of its seconds and ten-thousandths.
char* TimeShort(char* p, uint64_t t) {
  p = Number(p, Seconds(t), 5, ' ');
  *p++ = '.';
  // The zeros keep the value right: 1000500 has 5 ten-thousandths and must read 1.0005, not 1.5.
  return Number(p, TenThousandths(t), 4, '0');
}

// A time as "%3llu.%06llu" of its seconds and microseconds.
char* TimeLong(char* p, uint64_t t) {
  p = Number(p, Seconds(t), 3, ' ');
  *p++ = '.';
  return Number(p, Micros(t), 6, '0');
}

// The NUL is not copied; the rows are taken over by their length.
char* Text(char* p, char const* text) {
  size_t n = strlen(text);
  memcpy(p, text, n);
  return p + n;
}

}  // namespace

ProcessProfile::ProcessProfile(ProfileApplication* application, double id, String const& id_text)
    : application_(application), id_(id), id_text_(id_text), functions_(1) {}

ProcessProfile::~ProcessProfile() { DestroyStack(); }

// Frees the calls that never returned. The parent is read before its entry is deleted.
void ProcessProfile::DestroyStack() {
  while (top_) {
    ProfileStackEntry* parent = top_->parent();
    delete top_;
    top_ = parent;
  }
}

namespace {

// Whether two keys are the same texts byte for byte: the common case, told
// without folding case.
bool SameBytes(ProfileFunctionKey const* a, ProfileFunctionKey const* b) {
  return strcmp(a->key_functionname(), b->key_functionname()) == 0 &&
         strcmp(a->key_compiledfile(), b->key_compiledfile()) == 0;
}

}  // namespace

// Keeps the pointer only, so the key must outlive the HashedKey. Keys that Key_Compare takes as
// equal must also hash alike, or the lookup misses them.
ProcessProfile::HashedKey::HashedKey(ProfileFunctionKey const* key) : key(key) {
  // Up to the NUL, as the keys compare.
  char const* file = key->key_compiledfile();
  char const* name = key->key_functionname();
  unsigned int h = hashi(file, static_cast<unsigned int>(strlen(file)), 0);
  // The hash of the file is the start value for the name, so both texts count.
  hash = hashi(name, static_cast<unsigned int>(strlen(name)), static_cast<int>(h));
}

bool ProcessProfile::KeyEqual::operator()(HashedKey const& a, HashedKey const& b) const {
  return a.hash == b.hash && (SameBytes(a.key, b.key) || a.key->Key_Compare(b.key) == 0);
}

// Gives 1 to go on, or 0 after reporting a return that does not fit the open calls. An entry that
// is neither call nor return only makes sure that its function exists.
int ProcessProfile::ProcessEntry(LogFileEntry* entry) {
  ProfileFunctionLookup lookup(entry);
  unsigned int type = entry->type();
  ProfileFunction* function = nullptr;
  // A return mostly ends the open call on top, named as its call was.
  bool returning = type == LOG_FUNCTION_RETURN || type == LOG_EXTERNAL_FUNCTION_RETURN;
  // Saves the hashing and the lookup. A name that differs in its bytes goes through the index,
  // which may still come to the same function.
  if (returning && top_ && SameBytes(&lookup, top_->function())) {
    function = top_->function();
  } else {
    HashedKey key(&lookup);
    auto found = index_.find(key);
    if (found != index_.end()) function = found->second;
  }
  if (!function) {
    function = new ProfileFunction(entry);
    functions_.Insert(function);
    // The stored key points into the function, not at lookup, which is gone when this call ends.
    index_.emplace(HashedKey(function), function);
  }
  if (type == LOG_FUNCTION_CALL || type == LOG_EXTERNAL_FUNCTION_CALL) {
    // The former top becomes the parent, to which the matching return goes back.
    top_ = new ProfileStackEntry(top_, function, entry->time());
    return 1;
  }
  if (returning) {
    if (!top_) {
      application_->ArgumentError(String("Line ", -1) + String(entry->linenumber()) + ": Unexpected return from '" +
                                  function->functionname() + "'");
      return 0;
    }
    // Comparing pointers is enough, as the index gives one object for all spellings that compare
    // equal.
    if (top_->function() != function) {
      application_->ArgumentError(String("Line ", -1) + String(entry->linenumber()) +
                                  ": Call stack mismatch.  Return from '" + function->functionname() +
                                  "' when expecting '" + top_->function()->functionname() + "'");
      return 0;
    }
    ProfileStackEntry::Clock clock = ProfileStackEntry::kInOrder;
    top_ = top_->Return(entry->time(), &clock);
    // The flag belongs to the application, so one warning is given for all processes together, and
    // the entry still counts as handled.
    if (clock != ProfileStackEntry::kInOrder && !application_->time_backwards_warned) {
      application_->time_backwards_warned = true;
      String line = String("Line ", -1) + String(entry->linenumber());
      if (clock == ProfileStackEntry::kBeforeCall)
        application_->ArgumentError(line + ": Warning: Return from '" + function->functionname() +
                                    "' is stamped before its call; such calls count as taking no time");
      else
        application_->ArgumentError(line + ": Warning: Calls made from '" + function->functionname() +
                                    "' took longer than the call itself; such calls count as taking no time of "
                                    "their own");
    }
    return 1;
  }
  return 1;
}

// Names just the innermost open call, even when several are open.
void ProcessProfile::Finalize() {
  if (!top_) return;
  application_->ArgumentError(String("Process ", -1) + id_text_ +
                              ": Warning: Logfile terminated unexpectedly prior to return from '" +
                              top_->function()->functionname() + "'");
}

// Sorts by passing the functions through a second tree with another key, and leaves table as it
// was. Both sorted and list merely borrow the functions, which are still needed afterwards.
void ProcessProfile::SortFunctions(RBTree<ProfileFunction, ProfileFunctionKey const*>& table,
                                   List<ProfileFunction>& list) {
  list.RemoveAll();
  table.AppendToList(list);
  RBTree<ProfileFunction, ProfileFunctionSort const*> sorted(0);
  for (ProfileFunction* f = list.First(); f; f = list.Next()) sorted.Insert(f);
  // Emptied before the refill, or each function would be listed twice.
  list.RemoveAll();
  sorted.AppendToList(list);
}

void ProcessProfile::SortFunctionGraph(RBTree<ProfileFunctionGraph, ProfileFunction const*>& edges,
                                       List<ProfileFunctionGraph>& list) {
  // The graph uses one list for all its functions, so the edges of the previous one must go first.
  list.RemoveAll();
  edges.AppendToList(list);
  RBTree<ProfileFunctionGraph, ProfileFunctionSort const*> sorted(0);
  for (ProfileFunctionGraph* e = list.First(); e; e = list.Next()) sorted.Insert(e);
  list.RemoveAll();
  sorted.AppendToList(list);
}

void ProcessProfile::OutputFlat() {
  application_->OutputLine(String("Process ", -1) + id_text_ + " flat statistics");
  application_->OutputLine(String("cumulative       self             fastest    slowest", -1));
  application_->OutputLine(String("   seconds    seconds    calls       call       call name (file)", -1));
  List<ProfileFunction> list(0);
  SortFunctions(functions_, list);
  // The running sum of self times in the sorted order: rows of 3 and 1 seconds show 3.0000 and
  // 4.0000.
  uint64_t cumulative = 0;
  // Holds the numbers alone, at most 95 characters even for the largest values; the name, of any
  // length, goes into line.
  char row[256];
  String line;
  for (ProfileFunction* f = list.First(); f; f = list.Next()) {
    cumulative += f->selftime();
    // "%5llu.%04llu %5llu.%04llu %8u %3llu.%06llu %3llu.%06llu "
    char* p = TimeShort(row, cumulative);
    *p++ = ' ';
    p = TimeShort(p, f->selftime());
    *p++ = ' ';
    p = Number(p, static_cast<unsigned>(f->calls()), 8, ' ');
    *p++ = ' ';
    p = TimeLong(p, f->fastest());
    *p++ = ' ';
    p = TimeLong(p, f->slowest());
    *p++ = ' ';
    line.assign(row, static_cast<int>(p - row));
    AppendName(line, f);
    application_->OutputLine(line);
  }
  application_->OutputLine(String("", 0));
}

void ProcessProfile::OutputGraph() {
  application_->OutputLine(String("Process ", -1) + id_text_ + " call graph");
  application_->OutputLine(String("     total       self                      fastest    slowest", -1));
  application_->OutputLine(String("   seconds    seconds       calls             call       call name (file)", -1));
  List<ProfileFunction> list(0);
  SortFunctions(functions_, list);
  List<ProfileFunctionGraph> edges(0);
  char row[256];
  String line;
  // Writes one caller or callee row. The two counts are the calls along this edge and all calls of
  // the called function.
  auto edge_row = [&](ProfileFunctionGraph* e, int all_calls) {
    // "%5llu.%04llu %5llu.%04llu %8d/%-8d %3llu.%06llu %3llu.%06llu     "
    char* p = TimeShort(row, e->totaltime());
    *p++ = ' ';
    p = TimeShort(p, e->selftime());
    *p++ = ' ';
    p = Signed(p, e->calls(), 8, false);
    *p++ = '/';
    p = Signed(p, all_calls, 8, true);
    *p++ = ' ';
    p = TimeLong(p, e->fastest());
    *p++ = ' ';
    p = TimeLong(p, e->slowest());
    p = Text(p, "     ");
    line.assign(row, static_cast<int>(p - row));
    AppendName(line, e->other());
    // Several edges may lead to the same function at different recursion numbers; the bracket
    // tells them apart.
    if (e->recursion() != 0) {
      line += " [";
      line += e->recursion();
      line += "]";
    }
    application_->OutputLine(line);
  };
  for (ProfileFunction* f = list.First(); f; f = list.Next()) {
    SortFunctionGraph(f->callers(), edges);
    // Here f is the one called: "3/10" means that 3 of its 10 calls came from this caller.
    for (ProfileFunctionGraph* e = edges.First(); e; e = edges.Next()) edge_row(e, f->calls());
    // "%5llu.%04llu %5llu.%04llu                   %3llu.%06llu %3llu.%06llu "
    char* p = TimeShort(row, f->totaltime());
    *p++ = ' ';
    p = TimeShort(p, f->selftime());
    // These 19 blanks take the place of the two counts, the slash and the blanks around them, so
    // the columns stay in line.
    p = Text(p, "                   ");
    p = TimeLong(p, f->fastest());
    *p++ = ' ';
    p = TimeLong(p, f->slowest());
    *p++ = ' ';
    line.assign(row, static_cast<int>(p - row));
    AppendName(line, f);
    application_->OutputLine(line);
    SortFunctionGraph(f->callees(), edges);
    // Here the other function is the one called, so its own total stands after the slash.
    for (ProfileFunctionGraph* e = edges.First(); e; e = edges.Next()) edge_row(e, e->other()->calls());
    application_->OutputLine(String("-------------------------------------------------------------", -1));
  }
  application_->OutputLine(String("", 0));
}

template <>
double SplayTree<ProcessProfile, double>::Key(ProcessProfile* element) {
  return element->id();
}

template <>
int SplayTree<ProcessProfile, double>::Compare(double key, ProcessProfile* element) {
  double id = element->id();
  bool key_nan = isnan(key), id_nan = isnan(id);
  // A NaN compares false with every number and would pass as equal to any id below. It is
  // therefore equal to another NaN and above all numbers: NaN against 42 gives 1, and 42 against
  // NaN gives -1.
  if (key_nan || id_nan) return key_nan == id_nan ? 0 : key_nan ? 1 : -1;
  return key < id ? -1 : key > id ? 1 : 0;
}
