#include "online/NetMainQueue.h"

#include "online/NetGuiLock.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex g_QueueLock;
std::vector<std::function<void()>> g_aJobs;  // guarded by g_QueueLock

}  // namespace

void NetMain_Post(std::function<void()> job)
{
    if (!job)
        return;
    std::scoped_lock lock(g_QueueLock);
    g_aJobs.push_back(std::move(job));
}

void NetMain_RunPosted()
{
    std::vector<std::function<void()>> batch;
    {
        std::scoped_lock lock(g_QueueLock);
        batch.swap(g_aJobs);
    }
    // The jobs change windows and screens, which the task threads touch only
    // under the GUI lock.
    CNetGuiLockGuard guiLock;
    for (std::function<void()>& job : batch)
        job();
}

size_t NetMain_PendingCount()
{
    std::scoped_lock lock(g_QueueLock);
    return g_aJobs.size();
}
