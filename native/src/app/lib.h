// The program's entry operation: start-up, wiring and the event loop.
#pragma once

namespace paperlark {

// Runs the program with its command line; returns the exit status when the
// main window has closed (or at once for a second launch).
int run(int argc, char** argv);

}  // namespace paperlark
