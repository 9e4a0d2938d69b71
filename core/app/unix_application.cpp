/*
 * Writes one message to the system log, opening and closing the log around it.
 */
#include "core/app/unix_application.h"

#include <syslog.h>

void UNIXApplication::Syslog_Message(char const* ident, int option, int facility, char const*,
                                     int priority, char const* message) {
  openlog(ident, option, facility);
  // The fixed format keeps any % in message literal.
  syslog(priority, "%s", message ? message : "");
  closelog();
}
