/*
 * Runs one compilation: the decimal context is set up before the application exists, and Go's
 * result passes through Finish to become the exit status.
 */
#include "compiler/unix_compiler_application.h"

#include <cstdlib>

#include "core/files/replaced_output.h"
#include "core/files/signal_cleanup.h"
#include "core/strings/decimal_context.h"

int main(int argc, char** argv) {
  Oxel_MPD_Context_Init();
  UNIXCompilerApplication application(argc, argv);
  SignalCleanup::EndWhenMemoryRunsOut(application.basename(),
                                      getenv(kCallerVariable) ? kCallerOutOfMemory : 1);
  return application.Finish(application.Go());
}
