// Loaded by the library tests through the run-time loader.
__attribute__((visibility("default"))) int mvTestAdd(int a, int b) { return a + b; }
__attribute__((visibility("default"))) const char* mvTestName(void) { return "testlib"; }
