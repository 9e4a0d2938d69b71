/*
 * Builds the POSIX driver, prepares for memory running out, and returns the status of Go() through
 * Finish().
 */
#include "core/files/signal_cleanup.h"
#include "core/strings/decimal_context.h"
#include "driver/unix_compiler_frontend_application.h"

int main(int argc, char** argv) {
  Oxel_MPD_Context_Init();
  UNIXCompilerFrontendApplication application(argc, argv);
  SignalCleanup::EndWhenMemoryRunsOut(application.basename());
  return application.Finish(application.Go());
}
