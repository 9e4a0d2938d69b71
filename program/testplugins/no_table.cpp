// Test plug-in that exports no function table.
extern "C" int oxel_something_else(void) { return 1; }
