#pragma once
// Inputs over 2 GB are refused: the readers count positions in an input
// with an int.
#include <climits>

#include "core/strings/string.h"

constexpr long kInputSizeLimit = INT_MAX;

// Whether an input of length bytes may be read (limit: the largest size
// allowed); false with the system's text for a file too large in error.
bool InputSizeAllowed(long length, String& error, long limit = kInputSizeLimit);
