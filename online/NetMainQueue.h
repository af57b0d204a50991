// The online tasks' way to the main thread: a task thread never calls the
// device, SDL or the window code itself (the GL context and SDL's video belong
// to the main thread), so it posts such work here and the main thread runs it
// once a frame, in the order posted. Thread: any thread posts; the main thread runs.
#pragma once

#include <functional>

// Queues the job; it runs on the main thread at the next NetMain_RunPosted.
void NetMain_Post(std::function<void()> job);
// Thread: main. Runs every job posted so far, in order, under the GUI lock and
// outside the queue's lock (a job may post again; that one runs at the next call).
void NetMain_RunPosted();
// How many jobs wait (for tests).
size_t NetMain_PendingCount();
