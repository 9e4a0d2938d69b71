/*
 * Implements int hooks by comparison, since subtracting distant values could overflow.
 */
#include "core/containers/splay_tree.h"

template <>
int SplayTree<int, int>::Key(int* element) {
  return *element;
}

template <>
int SplayTree<int, int>::Compare(int key, int* element) {
  return key < *element ? -1 : key > *element ? 1 : 0;
}
