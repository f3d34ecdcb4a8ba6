#pragma once

// The window side of busy work: the work runs on a worker thread; after a short moment a busy
// window (its name "dlgBusy") says what runs and offers Cancel, and the window program's events
// keep flowing until the work has ended.

// Installs the runner for the window program.
void InstallWindowBusyRunner();
