// The allocation table: a chain of record blocks of 4096 records each, searched
// linearly (meant for hundreds to a few thousand live blocks).
#include "foundation/Memory.h"

#include "foundation/ErrorReport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kRecordsPerTable = 4096;
constexpr size_t kReportSize = 256;

struct MemRecord {
    void* pAddress;
    const void* pKey;
    size_t nSize;
};

struct CMemTable {
    MemRecord* pRecords = nullptr;
    uint32_t nCount = 0;
    uint32_t nCapacity = 0;
    CMemTable* pNext = nullptr;
};

struct CMemManager {
    CMemTable* pFirst = nullptr;
};

// Guards g_MemManager and every table block of its chain.
std::mutex& MemLock()
{
    static std::mutex lock;
    return lock;
}

CMemManager* g_MemManager = nullptr;
std::atomic<int> g_nFailAllocations{0};

CMemTable* NewTable()
{
    CMemTable* pTable = new CMemTable;
    pTable->pRecords = static_cast<MemRecord*>(std::calloc(kRecordsPerTable, sizeof(MemRecord)));
    if (!pTable->pRecords) {
        delete pTable;
        return nullptr;
    }
    pTable->nCapacity = kRecordsPerTable;
    return pTable;
}

// Lock held.
void EnsureManager()
{
    if (g_MemManager)
        return;
    g_MemManager = new CMemManager;
    g_MemManager->pFirst = NewTable();
}

// Lock held. Returns false when no table block could be had for the record.
bool AddRecord(void* pAddress, size_t nSize)
{
    EnsureManager();
    CMemTable* pTable = g_MemManager->pFirst;
    CMemTable* pLast = nullptr;
    for (; pTable; pLast = pTable, pTable = pTable->pNext)
        if (pTable->nCount < pTable->nCapacity)
            break;
    if (!pTable) {
        pTable = NewTable();
        if (!pTable)
            return false;
        if (pLast)
            pLast->pNext = pTable;
        else
            g_MemManager->pFirst = pTable;
    }
    pTable->pRecords[pTable->nCount++] = MemRecord{pAddress, pAddress, nSize};
    return true;
}

// Lock held. The first record of pAddress in chain order, or null.
MemRecord* FindRecord(const void* pAddress)
{
    if (!g_MemManager)
        return nullptr;
    for (CMemTable* pTable = g_MemManager->pFirst; pTable; pTable = pTable->pNext)
        for (uint32_t i = 0; i < pTable->nCount; ++i)
            if (pTable->pRecords[i].pKey == pAddress)
                return &pTable->pRecords[i];
    return nullptr;
}

// Lock held. Removes the record of pAddress; false when it is not recorded.
bool RemoveRecord(const void* pAddress)
{
    if (!g_MemManager)
        return false;
    CMemTable* pPrevious = nullptr;
    for (CMemTable* pTable = g_MemManager->pFirst; pTable; pPrevious = pTable, pTable = pTable->pNext) {
        for (uint32_t i = 0; i < pTable->nCount; ++i) {
            if (pTable->pRecords[i].pKey != pAddress)
                continue;
            std::memmove(&pTable->pRecords[i], &pTable->pRecords[i + 1],
                         (pTable->nCount - i - 1) * sizeof(MemRecord));
            --pTable->nCount;
            // An emptied block other than the first leaves the chain.
            if (pTable->nCount == 0 && pPrevious) {
                pPrevious->pNext = pTable->pNext;
                std::free(pTable->pRecords);
                delete pTable;
            }
            return true;
        }
    }
    return false;
}

void* HeapAlloc(size_t size)
{
    if (g_nFailAllocations.load() > 0) {
        g_nFailAllocations.fetch_sub(1);
        return nullptr;
    }
    return std::malloc(size);
}

void* HeapRealloc(void* pointer, size_t size)
{
    if (g_nFailAllocations.load() > 0) {
        g_nFailAllocations.fetch_sub(1);
        return nullptr;
    }
    return std::realloc(pointer, size);
}

// Runs MemInit before the entry function; every operation also creates the
// manager on first use, so static initialisation order does not matter.
struct CMemStartup {
    CMemStartup() { MemInit(); }
} g_MemStartup;

}  // namespace

void MemInit()
{
    std::scoped_lock lock(MemLock());
    EnsureManager();
}

void* memAlloc(size_t size)
{
    // malloc(0) may return null or a unique pointer; a block of one byte keeps
    // "size 0 gives a valid block" true everywhere.
    void* pBlock = HeapAlloc(size ? size : 1);
    bool bRecorded = false;
    if (pBlock) {
        std::scoped_lock lock(MemLock());
        bRecorded = AddRecord(pBlock, size);
    }
    if (pBlock && !bRecorded) {
        std::free(pBlock);
        pBlock = nullptr;
    }
    if (!pBlock && size > 0) {
        char szText[kReportSize];
        std::snprintf(szText, sizeof(szText), "memAlloc error (%zu):\r\nNot enough memory.", size);
        ErrorReport(szText);
    }
    return pBlock;
}

void memFree(void* pointer)
{
    if (!pointer)
        return;
    bool bRecorded;
    {
        // The record goes before the heap call: once freed, the address may be
        // handed to another thread, which must not find our stale record.
        std::scoped_lock lock(MemLock());
        bRecorded = RemoveRecord(pointer);
    }
    if (bRecorded)
        std::free(pointer);
}

void* memRealloc(void* pointer, size_t size)
{
    void* pResult = nullptr;
    {
        // Held across the heap call so that no other thread is handed the old
        // address while it is still recorded here.
        std::scoped_lock lock(MemLock());
        MemRecord* pRecord = pointer ? FindRecord(pointer) : nullptr;
        if (pRecord) {
            pResult = HeapRealloc(pointer, size ? size : 1);
            if (pResult) {
                // The record is rewritten in place: no table block is needed, so
                // a grown block can never end up unrecorded.
                *pRecord = MemRecord{pResult, pResult, size};
            } else {
                // The heap kept the old block; it stays valid but is no longer recorded.
                RemoveRecord(pointer);
            }
        }
    }
    if (!pResult && size > 0) {
        char szText[kReportSize];
        std::snprintf(szText, sizeof(szText), "memRealloc error (0x%016llx,%zu):\r\nNot enough memory.",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)), size);
        ErrorReport(szText);
    }
    return pResult;
}

void memZero(void* pointer, size_t size)
{
    if (pointer && size)
        std::memset(pointer, 0, size);
}

size_t Mem_GetLiveCount()
{
    std::scoped_lock lock(MemLock());
    size_t nCount = 0;
    if (g_MemManager)
        for (CMemTable* pTable = g_MemManager->pFirst; pTable; pTable = pTable->pNext)
            nCount += pTable->nCount;
    return nCount;
}

bool Mem_IsRecorded(const void* pointer)
{
    std::scoped_lock lock(MemLock());
    return FindRecord(pointer) != nullptr;
}

size_t Mem_GetTableBlockCount()
{
    std::scoped_lock lock(MemLock());
    size_t nBlocks = 0;
    if (g_MemManager)
        for (CMemTable* pTable = g_MemManager->pFirst; pTable; pTable = pTable->pNext)
            ++nBlocks;
    return nBlocks;
}

void Mem_FailNextAllocations(int count)
{
    g_nFailAllocations.store(count > 0 ? count : 0);
}
