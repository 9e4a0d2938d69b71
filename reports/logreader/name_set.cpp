/*
 * Orders Strings by their bytes, a null buffer counting as the empty text, and allocates a new one
 * only when the name is not found.
 */
#include "reports/logreader/name_set.h"

#include <string.h>

template <>
char const* RBTree<String, char const*>::Key(String* element) {
  return element->buffer ? element->buffer : "";
}

template <>
int RBTree<String, char const*>::Compare(char const* key, String* element) {
  return strcmp(key, element->buffer ? element->buffer : "");
}

void NameSet_Add(RBTree<String, char const*>& set, char const* name) {
  if (set.Find(name)) return;
  set.Insert(new String(name, -1));
}
