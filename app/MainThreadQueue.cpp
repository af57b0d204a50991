// The main thread's queue of posted work.
#include "app/MainThreadQueue.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex g_QueueLock;
std::vector<std::function<void()>> g_aPosted;  // Guarded by g_QueueLock

}  // namespace

void Main_PostToMainThread(std::function<void()> work)
{
    if (!work)
        return;
    std::scoped_lock lock(g_QueueLock);
    g_aPosted.push_back(std::move(work));
}

void Main_RunPostedWork()
{
    std::vector<std::function<void()>> batch;
    {
        std::scoped_lock lock(g_QueueLock);
        batch.swap(g_aPosted);
    }
    // Outside the lock: the work may post again.
    for (std::function<void()>& work : batch)
        work();
}

size_t Main_PostedWorkCount()
{
    std::scoped_lock lock(g_QueueLock);
    return g_aPosted.size();
}
