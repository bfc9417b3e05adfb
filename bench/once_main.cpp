// The main of every benchmark (cv_add_bench), in place of Google
// Benchmark's own: run once in the test command, a row that erred makes the
// exit status 1 (once.hpp).
#include "once.hpp"

int main(int argc, char **argv) { return cv::bench_once::run_main(argc, argv); }
