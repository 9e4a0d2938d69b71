#pragma once
// UNIXApplication: the POSIX side of a hosting application.
#include "core/app/oxel_application.h"

class UNIXApplication : public OxelApplication {
 public:
  // Writes message to the system log under ident (the fourth argument is unused).
  virtual void Syslog_Message(char const* ident, int option, int facility, char const* unused,
                              int priority, char const* message);
};
