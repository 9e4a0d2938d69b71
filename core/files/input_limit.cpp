#include "core/files/input_limit.h"

#include <cerrno>
#include <cstring>

bool InputSizeAllowed(long length, String& error, long limit) {
  if (length <= limit) return true;
  error.assign(strerror(EFBIG), -1);
  return false;
}
