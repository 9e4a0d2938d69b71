/* A loadable library without the plug-in export. */
int bare_answer(void) { return 7; }
