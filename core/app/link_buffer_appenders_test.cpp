/*
 * Mixes text, int and decimal pieces at both ends of a LinkBuffer, then checks the block-by-block
 * output against the joined text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/app/oxel_application.h"
#include "core/app/output.h"
#include "core/strings/link_buffer.h"

namespace {

std::string written;
int collect(char const* data, int length) {
  written.append(data, length);
  return length;
}

TEST(LinkBufferAppenders, NumbersAndOutput) {
  LinkBuffer buffer(4, 4);
  // The trailing zero disappears on output because mpdtos reduces the value first.
  mpd_t* d = OxelApplication::stompd(nullptr, "1.50", -1, -1, nullptr);
  buffer.cat("<", 1);
  buffer.cat(-12);
  buffer.cat(d);
  buffer.prepend(7);
  // Prepended last, so it lands before the 7.
  buffer.prepend(d);
  mpd_del(d);
  NullOutput out(collect);
  buffer.output(&out);
  EXPECT_EQ(written, "1.57<-121.5");
  int length = 0, capacity = 0;
  EXPECT_STREQ(buffer.data(&length, &capacity), "1.57<-121.5");
  EXPECT_EQ(length, 11);
}

}  // namespace
