/*
 * Runs the assembler application: Finish receives what Go returns, and its result becomes the
 * process's exit status.
 */
#include "assembler/unix_assembler_application.h"
#include "core/files/signal_cleanup.h"
#include "core/strings/decimal_context.h"

int main(int argc, char** argv) {
  Oxel_MPD_Context_Init();
  UNIXAssemblerApplication application(argc, argv);
  SignalCleanup::EndWhenMemoryRunsOut(application.basename());
  return application.Finish(application.Go());
}
