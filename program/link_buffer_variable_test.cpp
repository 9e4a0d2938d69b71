/*
 * Checks that a LinkBuffer takes a variable's text by its length, so the zero byte in "a\0b"
 * survives when prepended to "[42".
 */
#include <gtest/gtest.h>

#include <string>

#include "core/strings/link_buffer.h"
#include "program/variable.h"

TEST(LinkBufferVariable, AppendsAndPrependsTheTextValue) {
  Variable number(nullptr, 0, 42);
  Variable text(nullptr, 0, "a\0b", 3);
  LinkBuffer buffer(16, 16);
  buffer.cat("[", 1);
  buffer.cat(&number);
  buffer.prepend(&text);
  std::string out(static_cast<size_t>(buffer.length()), '\0');
  buffer.append_to(out.data());
  EXPECT_EQ(out, std::string("a\0b[42", 6));
}
