#include "reports/profile/profile_function.h"

#include "core/app/oxel_application.h"

namespace {

// The first call sets both bounds.
void Bounds(int calls, uint64_t self, uint64_t* fastest, uint64_t* slowest) {
  if (calls == 1) {
    *fastest = *slowest = self;
    return;
  }
  if (self < *fastest) *fastest = self;
  if (self > *slowest) *slowest = self;
}

void KeyOf(LogFileEntry* entry, String& compiled_file, String& name) {
  unsigned int type = entry->type();
  bool script = type == LOG_FUNCTION_CALL || type == LOG_FUNCTION_RETURN;
  bool builtin = type == LOG_EXTERNAL_FUNCTION_CALL || type == LOG_EXTERNAL_FUNCTION_RETURN;
  compiled_file.assign(nullptr, 0);
  name.assign(nullptr, 0);
  if (script) compiled_file = entry->compiledfile();
  if (script || builtin) name = entry->detail();
}

}  // namespace

void ProfileFunctionGraph::RecordCall(uint64_t elapsed, uint64_t child, int recursion) {
  calls_++;
  uint64_t self = elapsed - child;
  Bounds(calls_, self, &fastest_, &slowest_);
  recursion_ += recursion;
  self_ += self;
  total_ += elapsed;
}

String const& ProfileFunctionGraph::sort_compiledfile() const { return other_->compiledfile(); }
String const& ProfileFunctionGraph::sort_functionname() const { return other_->functionname(); }

ProfileFunction::ProfileFunction(LogFileEntry* entry) : callers_(1), callees_(1) {
  KeyOf(entry, compiled_file_, name_);
}

ProfileFunction::~ProfileFunction() {}

ProfileFunctionGraph* ProfileFunction::Edge(RBTree<ProfileFunctionGraph, ProfileFunction const*>& edges,
                                            ProfileFunction* other) {
  ProfileFunctionGraph* edge = edges.Find(other);
  if (!edge) {
    edge = new ProfileFunctionGraph(other);
    edges.Insert(edge);
  }
  return edge;
}

void ProfileFunction::RecordCall(ProfileFunction* caller, uint64_t elapsed, uint64_t child, bool recursive) {
  uint64_t self = elapsed - child;
  calls_++;
  Bounds(calls_, self, &fastest_, &slowest_);
  self_ += self;
  if (!recursive) total_ += elapsed;
  if (caller) Edge(callers_, caller)->RecordCall(elapsed, child, recursive ? 1 : 0);
}

void ProfileFunction::RecordChildCall(ProfileFunction* callee, uint64_t elapsed, uint64_t child, int recursion) {
  Edge(callees_, callee)->RecordCall(elapsed, child, recursion);
}

ProfileFunctionLookup::ProfileFunctionLookup(LogFileEntry* entry) { KeyOf(entry, compiled_file_, name_); }

template <>
ProfileFunctionKey const* RBTree<ProfileFunction, ProfileFunctionKey const*>::Key(ProfileFunction* element) {
  return element;
}
template <>
int RBTree<ProfileFunction, ProfileFunctionKey const*>::Compare(ProfileFunctionKey const* key,
                                                                 ProfileFunction* element) {
  return key->Key_Compare(element);
}
template <>
ProfileFunctionSort const* RBTree<ProfileFunction, ProfileFunctionSort const*>::Key(ProfileFunction* element) {
  return element;
}
template <>
int RBTree<ProfileFunction, ProfileFunctionSort const*>::Compare(ProfileFunctionSort const* key,
                                                                  ProfileFunction* element) {
  return key->Sort_Compare(element);
}
template <>
ProfileFunction const* RBTree<ProfileFunctionGraph, ProfileFunction const*>::Key(ProfileFunctionGraph* element) {
  return element->other();
}
template <>
int RBTree<ProfileFunctionGraph, ProfileFunction const*>::Compare(ProfileFunction const* key,
                                                                   ProfileFunctionGraph* element) {
  return key->Key_Compare(element->other());
}
template <>
ProfileFunctionSort const* RBTree<ProfileFunctionGraph, ProfileFunctionSort const*>::Key(
    ProfileFunctionGraph* element) {
  return element;
}
template <>
int RBTree<ProfileFunctionGraph, ProfileFunctionSort const*>::Compare(ProfileFunctionSort const* key,
                                                                       ProfileFunctionGraph* element) {
  return key->Sort_Compare(element);
}
