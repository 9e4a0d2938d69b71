#ifndef OXEL_CORE_CONTAINERS_TRACKED_TEST_ELEMENT_H_
#define OXEL_CORE_CONTAINERS_TRACKED_TEST_ELEMENT_H_

// Elements for the container tests.

#include <string>

// Element whose deletions are counted, so ownership is visible.
struct Tracked {
  explicit Tracked(char n, int* deleted) : name(n), deleted(deleted) {}
  virtual ~Tracked() { ++*deleted; }
  char name;
  int* deleted;
};

// Elements a to f; 'z' stands for an element never put in a container.
struct Elements {
  Elements() {
    for (int i = 0; i < kCount; i++) items[i] = new Tracked(static_cast<char>('a' + i), &deleted);
    z = new Tracked('z', &deleted);
  }
  ~Elements() {
    for (int i = 0; i < kCount; i++) delete items[i];
    delete z;
  }
  Tracked* get(char n) { return n == 'z' ? z : items[n - 'a']; }
  static constexpr int kCount = 6;
  Tracked* items[kCount];
  Tracked* z;
  int deleted = 0;
};

// The element's name, "-" for null.
inline std::string Name(Tracked* t) { return t ? std::string(1, t->name) : "-"; }

#endif  // OXEL_CORE_CONTAINERS_TRACKED_TEST_ELEMENT_H_
