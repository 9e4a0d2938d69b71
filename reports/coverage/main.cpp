/*
 * Prepares the decimal context before the application exists, then turns the result of the run
 * into the exit status.
 */
#include "core/files/signal_cleanup.h"
#include "core/strings/decimal_context.h"
#include "reports/coverage/unix_code_coverage_application.h"

int main(int argc, char** argv) {
  Oxel_MPD_Context_Init();
  UNIXCodeCoverageApplication application(argc, argv);
  SignalCleanup::EndWhenMemoryRunsOut(application.basename());
  return application.Finish(application.Go());
}
