#pragma once
// Test helper: a String's bytes as a std::string, for comparing in tests.
#include <string>

#include "core/strings/string.h"

// The bytes of s ("" when it holds none).
inline std::string Text(String const& s) { return s.buffer ? std::string(s.buffer, s.length) : ""; }
