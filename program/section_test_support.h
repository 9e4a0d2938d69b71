#pragma once
// Test helpers for the sections of compiled files: little-endian byte
// strings, whole files read back, one-section containers written, a section
// made to claim more than its file holds, and the memory spent reading one.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "program/tagged_file.h"

// The sanitizer's allocator reports every allocation to a hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

using Bytes = std::vector<unsigned char>;

// v as n little-endian bytes.
inline std::string LE(unsigned int v, int n = 4) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// The whole content of the file at path ("" when it cannot be read).
inline std::string ReadAll(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The whole content of the file at path, as bytes.
inline Bytes ReadBytes(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Writes a container at path holding one section of the given tag and bytes;
// returns path.
inline std::string WriteSectionFile(FileManager* files, std::string const& path, int tag, Bytes const& section) {
  TaggedFile file(files);
  EXPECT_TRUE(file.Create(path.c_str(), nullptr, 0));
  file.Section_Start(tag);
  file.Section_Write(reinterpret_cast<const char*>(section.data()), static_cast<int>(section.size()));
  file.Section_End();
  EXPECT_TRUE(file.Section_Flush());
  return path;
}

// Makes the last directory record of a file, the one of its only section,
// claim 0x7FFFFF00 bytes.
inline void ClaimHugeSection(std::string const& path) {
  std::fstream patch(path, std::ios::in | std::ios::out | std::ios::binary);
  patch.seekp(-4, std::ios::end);
  patch.write("\x00\xFF\xFF\x7F", 4);
}

// The largest single allocation since a test last set it to 0.
inline size_t largest_allocation = 0;

// Starts keeping largest_allocation; false without the sanitizer's allocator.
inline bool TrackLargestAllocation() {
  static bool hooked =
      __sanitizer_install_malloc_and_free_hooks != nullptr &&
      __sanitizer_install_malloc_and_free_hooks(
          [](const volatile void*, size_t size) {
            if (size > largest_allocation) largest_allocation = size;
          },
          [](const volatile void*) {}) != 0;
  return hooked;
}

// The process's peak resident size so far, in kilobytes.
inline long PeakResidentKB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
