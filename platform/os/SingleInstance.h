// The single-instance lock: an exclusive flock on a file in the user's data folder,
// held until the process ends (the kernel drops it even after a crash).
#pragma once

// 1 this process holds the lock; 0 another process holds it; -1 the lock file
// could not be opened (the program then runs without the check).
int Os_AcquireSingleInstance(const char* szName);
// Drops the lock (at program end).
void Os_ReleaseSingleInstance();
