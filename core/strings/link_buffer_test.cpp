#include "core/strings/link_buffer.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

// Takes the buffer's bytes over as release(.., 1) callers do.
std::string Released(LinkBuffer& buffer, int* capacity = nullptr) {
  int length = -1, cap = -1;
  char* bytes = buffer.release(&length, &cap, 1);
  EXPECT_GT(cap, length);  // room for the caller's NUL
  bytes[length] = 0;
  std::string out(bytes, length);
  delete[] bytes;
  if (capacity) *capacity = cap;
  return out;
}

char* Adopted(char const* text) {
  size_t n = strlen(text);
  char* copy = new char[n + 1];
  memcpy(copy, text, n + 1);
  return copy;
}

// Block sizes show in the capacity that release hands over: one block with
// enough room is handed over as it is, anything else is coalesced.
TEST(LinkBuffer, BlocksGrowByUnitsAndCoalesceOnRelease) {
  const std::string bytes(64, 'q');
  struct {
    int first_unit, next_unit;
    int appends[3];
    int extra;
    int length, capacity;
  } cases[] = {
      {10, 4, {25, -1, -1}, 0, 25, 30},  // the first block holds it all
      {10, 4, {25, 7, -1}, 1, 32, 33},   // 5 fill the first block, 2 go to a new one
      {10, 4, {25, 5, -1}, 0, 30, 30},   // exactly filled: one block, no spare byte
      {10, 4, {25, 5, -1}, 1, 30, 31},   // no spare byte: coalesced for it
      {10, 4, {25, 5, 9}, 0, 39, 39},    // 9 bytes in a new block of 12, coalesced
      {10, 4, {10, -1, -1}, 0, 10, 20},  // an exact multiple gets one more unit
      {10, 4, {9, -1, -1}, 0, 9, 10},
      {512, 512, {0, -1, -1}, 1, 0, 512},  // an empty block is handed over as it is
      {512, 512, {-1, -1, -1}, 1, 0, 1},   // nothing appended: a fresh 1-byte buffer
  };
  for (auto const& tc : cases) {
    LinkBuffer buffer(tc.first_unit, tc.next_unit);
    std::string want;
    for (int n : tc.appends) {
      if (n < 0) continue;
      buffer.cat(bytes.data(), n);
      want.append(bytes, 0, n);
    }
    EXPECT_EQ(buffer.length(), tc.length);
    int length = -1, capacity = -1;
    char* out = buffer.release(&length, &capacity, tc.extra);
    EXPECT_EQ(length, tc.length) << tc.appends[0] << "+" << tc.appends[1];
    EXPECT_EQ(capacity, tc.capacity) << tc.appends[0] << "+" << tc.appends[1];
    EXPECT_EQ(std::string(out, length), want);
    delete[] out;
    EXPECT_EQ(buffer.length(), 0);
    EXPECT_EQ(Released(buffer), "");  // empty again after release
  }
}

TEST(LinkBuffer, DataStaysOwnedAndTerminated) {
  LinkBuffer buffer(4, 4);
  int length = -1, capacity = -1;
  EXPECT_STREQ(buffer.data(&length, &capacity), "");
  EXPECT_EQ(length, 0);
  EXPECT_EQ(capacity, 1);
  buffer.cat("abc", 3);
  buffer.cat("defgh", 5);
  char const* text = buffer.data(&length, &capacity);
  EXPECT_STREQ(text, "abcdefgh");
  EXPECT_EQ(length, 8);
  EXPECT_EQ(capacity, 9);
  EXPECT_EQ(buffer.data(&length, &capacity), text);  // unchanged: no new copy
  EXPECT_EQ(Released(buffer), "abcdefgh");
}

TEST(LinkBuffer, PrependAndBufferCopies) {
  LinkBuffer buffer(8, 8);
  buffer.prepend("cd", 2);  // on an empty buffer, as cat
  buffer.prepend("ab", 2);
  buffer.cat("ef", 2);
  EXPECT_EQ(Released(buffer), "abcdef");

  LinkBuffer blocks(8, 8);
  blocks.cat_nocopy(Adopted("x"), 1, 2);
  blocks.cat_nocopy(Adopted(""), 0, 1);  // empty blocks are skipped
  blocks.cat_nocopy(Adopted("y"), 1, 2);
  LinkBuffer z(8, 8);
  z.cat("z", 1);
  z.prepend(&blocks);
  z.cat(&blocks);
  EXPECT_EQ(Released(z), "xyzxy");
  EXPECT_EQ(Released(blocks), "xy");  // the source is unchanged

  LinkBuffer self(2, 2);
  self.cat("12345", 5);
  self.cat(&self);
  self.prepend(&self);
  EXPECT_EQ(Released(self), "12345123451234512345");
}

TEST(LinkBuffer, DestroyingAppendersSpliceChains) {
  LinkBuffer buffer(4, 4);
  buffer.cat("mid", 3);
  LinkBuffer* tail = new LinkBuffer(4, 4);
  tail->cat("-end", 4);
  buffer.cat_destroy(tail);
  LinkBuffer* head = new LinkBuffer(4, 4);
  head->cat("start-", 6);
  buffer.prepend_destroy(head);
  EXPECT_EQ(buffer.length(), 13);
  buffer.cat("!", 1);
  buffer.prepend("<", 1);
  EXPECT_EQ(Released(buffer), "<start-mid-end!");

  // Either side empty.
  LinkBuffer empty(4, 4);
  empty.cat_destroy(new LinkBuffer(4, 4));
  LinkBuffer* filled = new LinkBuffer(4, 4);
  filled->cat("abc", 3);
  empty.prepend_destroy(filled);
  filled = new LinkBuffer(4, 4);
  filled->cat("def", 3);
  empty.cat_destroy(filled);
  empty.prepend_destroy(new LinkBuffer(4, 4));
  EXPECT_EQ(Released(empty), "abcdef");
}

TEST(LinkBuffer, HexDigitsAreUpperCase) {
  LinkBuffer buffer(16, 16);
  for (unsigned char c : {0x00, 0x0f, 0x7e, 0xab, 0xff}) buffer.cat_hex(c);
  EXPECT_EQ(Released(buffer), "000F7EABFF");
}

// A chain of very many blocks is copied and freed without deep recursion.
TEST(LinkBuffer, LongChains) {
  const int n = 300000;
  {
    LinkBuffer buffer(1, 1);
    for (int i = 0; i < n; i++) buffer.cat("ab", 2);
    EXPECT_EQ(buffer.length(), 2 * n);
  }
  LinkBuffer buffer(1, 1);
  for (int i = 0; i < n; i++) buffer.cat("x", 1);
  std::string out = Released(buffer);
  EXPECT_EQ(out, std::string(n, 'x'));
}

}  // namespace
