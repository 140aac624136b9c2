// The desktop and QA-sample hosts load on their first call (a separate chunk in the build). Under
// Vitest a module's first import is a round trip to the transform server, slower than the short
// waits of the view tests; loading them here keeps those waits about the interface's own work.
import '../../../src/host/desktop';
import '../../../src/host/qa';
