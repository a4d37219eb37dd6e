#pragma once
// A stop asked from outside (SIGTERM from the system or a supervisor, SIGINT from Ctrl-C, SIGHUP
// when the terminal goes) ends the game the way closing its window does: the frame loop sees the
// request between two frames, the summary line is printed and the settings store is closed with
// its last commit. The handler only sets a flag: nothing else is safe inside a signal handler.
// A second signal of the same kind ends the program at once.

namespace app {

// Installs the handlers; call once, before the first frame.
void InstallStopSignals();
// The signal that asked for a stop, or 0.
int StopSignal();
// "SIGTERM", "SIGINT", "SIGHUP".
const char* StopSignalName(int signal);

}  // namespace app
