/*
 * Hands the command line to PlivetMain::run() and returns its result as the exit code.
 */
#include "app/PlivetMain.h"

int main(int argc, char** argv) { return PlivetMain::run(argc, argv); }
