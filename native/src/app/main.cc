/*
 * Process entry point: passes the command line to paperlark::run and returns its exit status.
 */
#include "app/lib.h"

int main(int argc, char** argv) { return paperlark::run(argc, argv); }
