#include "reports/profile/process_profile.h"

#include <math.h>
#include <stdio.h>

#include "core/app/oxel_application.h"
#include "reports/profile/profile_application.h"

namespace {

// Appends " (file)" for a script function.
void AppendName(String& line, ProfileFunction const* function) {
  line += function->functionname();
  if (function->type() == 1) {
    line += " (";
    line += function->compiledfile();
    line += ")";
  }
}

unsigned long long Seconds(uint64_t t) { return t / 1000000; }
unsigned long long TenThousandths(uint64_t t) { return (t % 1000000) / 100; }
unsigned long long Micros(uint64_t t) { return t % 1000000; }

}  // namespace

ProcessProfile::ProcessProfile(ProfileApplication* application, double id, String const& id_text)
    : application_(application), id_(id), id_text_(id_text), functions_(1) {}

ProcessProfile::~ProcessProfile() { DestroyStack(); }

void ProcessProfile::DestroyStack() {
  while (top_) {
    ProfileStackEntry* parent = top_->parent();
    delete top_;
    top_ = parent;
  }
}

int ProcessProfile::ProcessEntry(LogFileEntry* entry) {
  ProfileFunctionLookup lookup(entry);
  ProfileFunction* function = functions_.Find(&lookup);
  if (!function) {
    function = new ProfileFunction(entry);
    functions_.Insert(function);
  }
  unsigned int type = entry->type();
  if (type == LOG_FUNCTION_CALL || type == LOG_EXTERNAL_FUNCTION_CALL) {
    top_ = new ProfileStackEntry(top_, function, entry->time());
    return 1;
  }
  if (type == LOG_FUNCTION_RETURN || type == LOG_EXTERNAL_FUNCTION_RETURN) {
    if (!top_) {
      application_->ArgumentError(String("Line ", -1) + String(entry->linenumber()) + ": Unexpected return from '" +
                                  function->functionname() + "'");
      return 0;
    }
    if (top_->function() != function) {
      application_->ArgumentError(String("Line ", -1) + String(entry->linenumber()) +
                                  ": Call stack mismatch.  Return from '" + function->functionname() +
                                  "' when expecting '" + top_->function()->functionname() + "'");
      return 0;
    }
    top_ = top_->Return(entry->time());
    return 1;
  }
  return 1;
}

void ProcessProfile::Finalize() {
  if (!top_) return;
  application_->ArgumentError(String("Process ", -1) + id_text_ +
                              ": Warning: Logfile terminated unexpectedly prior to return from '" +
                              top_->function()->functionname() + "'");
}

void ProcessProfile::SortFunctions(RBTree<ProfileFunction, ProfileFunctionKey const*>& table,
                                   List<ProfileFunction>& list) {
  list.RemoveAll();
  table.AppendToList(list);
  RBTree<ProfileFunction, ProfileFunctionSort const*> sorted(0);
  for (ProfileFunction* f = list.First(); f; f = list.Next()) sorted.Insert(f);
  list.RemoveAll();
  sorted.AppendToList(list);
}

void ProcessProfile::SortFunctionGraph(RBTree<ProfileFunctionGraph, ProfileFunction const*>& edges,
                                       List<ProfileFunctionGraph>& list) {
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
  uint64_t cumulative = 0;
  char row[256];
  for (ProfileFunction* f = list.First(); f; f = list.Next()) {
    cumulative += f->selftime();
    int n = snprintf(row, sizeof row, "%5llu.%04llu %5llu.%04llu %8u %3llu.%06llu %3llu.%06llu ", Seconds(cumulative),
                     TenThousandths(cumulative), Seconds(f->selftime()), TenThousandths(f->selftime()),
                     static_cast<unsigned>(f->calls()), Seconds(f->fastest()), Micros(f->fastest()),
                     Seconds(f->slowest()), Micros(f->slowest()));
    String line(row, n);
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
  auto edge_row = [&](ProfileFunctionGraph* e, int all_calls) {
    int n = snprintf(row, sizeof row, "%5llu.%04llu %5llu.%04llu %8d/%-8d %3llu.%06llu %3llu.%06llu     ",
                     Seconds(e->totaltime()), TenThousandths(e->totaltime()), Seconds(e->selftime()),
                     TenThousandths(e->selftime()), e->calls(), all_calls, Seconds(e->fastest()), Micros(e->fastest()),
                     Seconds(e->slowest()), Micros(e->slowest()));
    String line(row, n);
    AppendName(line, e->other());
    if (e->recursion() != 0) {
      line += " [";
      line += e->recursion();
      line += "]";
    }
    application_->OutputLine(line);
  };
  for (ProfileFunction* f = list.First(); f; f = list.Next()) {
    SortFunctionGraph(f->callers(), edges);
    for (ProfileFunctionGraph* e = edges.First(); e; e = edges.Next()) edge_row(e, f->calls());
    int n = snprintf(row, sizeof row, "%5llu.%04llu %5llu.%04llu                   %3llu.%06llu %3llu.%06llu ",
                     Seconds(f->totaltime()), TenThousandths(f->totaltime()), Seconds(f->selftime()),
                     TenThousandths(f->selftime()), Seconds(f->fastest()), Micros(f->fastest()), Seconds(f->slowest()),
                     Micros(f->slowest()));
    String line(row, n);
    AppendName(line, f);
    application_->OutputLine(line);
    SortFunctionGraph(f->callees(), edges);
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
  if (key_nan || id_nan) return key_nan == id_nan ? 0 : key_nan ? 1 : -1;
  return key < id ? -1 : key > id ? 1 : 0;
}
