/*
 * Hands the command line to run and returns its exit code.
 */
#include "run.h"

int main(int argc, char** argv) { return umbra::host::run(argc, argv); }
