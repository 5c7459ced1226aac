// The entry point of the controller: start-up, the wait, the shutdown.
#pragma once

struct Works;

// Runs the controller on the installed platform until works.proc.running drops
// to 0, then shuts down. Returns the exit status (0).
int RunController(Works& works);

// Makes every signal but interrupt, terminate, child status and I/O possible
// do nothing.
void InstallSignalHandlers();
