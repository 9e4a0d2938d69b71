#pragma once
// Sets of names given on the command line (-f): Strings keyed by their text,
// compared byte for byte.
#include "core/containers/rb_tree.h"
#include "core/strings/string.h"

template <>
char const* RBTree<String, char const*>::Key(String* element);
template <>
int RBTree<String, char const*>::Compare(char const* key, String* element);

// Adds a copy of name to set unless it is there already.
void NameSet_Add(RBTree<String, char const*>& set, char const* name);
