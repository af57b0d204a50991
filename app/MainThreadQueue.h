// Work that another thread hands to the main thread: an online task that has
// ended asks for a screen change this way, since windows are made, opened and
// closed on the main thread only. Posting is safe on any thread; the frame
// driver runs what was posted once a frame, in posting order.
#pragma once

#include <functional>

void Main_PostToMainThread(std::function<void()> work);
// Thread: main. Runs and removes every posted piece of work (also what the
// work posts meanwhile waits for the next call).
void Main_RunPostedWork();
// Posted work not yet run (either thread).
size_t Main_PostedWorkCount();
