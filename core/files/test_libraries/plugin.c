/* A loadable library with the plug-in export, for the loader's tests. */
const char oxel_function_table[] = "table";

int plugin_answer(void) { return 42; }
