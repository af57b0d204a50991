// The live list, groups, ownership and deferred creation of device resources.
#include "graphics/Resource.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

// Tracks device resources in a doubly linked list, newest at the head, and uses the parent value
// in each to release whole ownership trees. BeginLoad and EndLoad bracket a load and move the
// current parent, so that whatever is constructed or loaded in between records the loading
// resource as its parent. EndLoad then creates the device objects at once or queues the resource
// until EndDeferredCreation. Changes of state go through UpdateResourceLink, which keeps list
// membership in step with the fields. ReleaseChildren and Release call each other, with the
// releasing state marking an owner whose children are already done.
ResourceList g_ResourceList;
// Serves both as the count of open groups and as the number of the innermost one.
uint32_t g_nResourceGroupDepth = 0;
uintptr_t g_pResourceParent = 0;
bool g_bResourceArrayDelete = false;
bool g_bDeferCreation = false;

namespace {

// Guards g_DeferredResources only.
std::mutex g_DeferMutex;
TArray<CResource*> g_DeferredResources(16);

bool Qualifies(const CResource* pResource)
{
    return pResource->m_nElements != 0 || pResource->m_nState != kResourceEmpty || pResource->m_nOwnership != 0;
}

void Link(CResource* pResource)
{
    pResource->m_pPrev = nullptr;
    pResource->m_pNext = g_ResourceList.pHead;
    if (g_ResourceList.pHead)
        g_ResourceList.pHead->m_pPrev = pResource;
    else
        g_ResourceList.pTail = pResource;
    g_ResourceList.pHead = pResource;
    ++g_ResourceList.nCount;
}

void Unlink(CResource* pResource)
{
    if (pResource->m_pPrev)
        pResource->m_pPrev->m_pNext = pResource->m_pNext;
    else
        g_ResourceList.pHead = pResource->m_pNext;
    if (pResource->m_pNext)
        pResource->m_pNext->m_pPrev = pResource->m_pPrev;
    else
        g_ResourceList.pTail = pResource->m_pPrev;
    // Both links are cleared because IsResourceListed judges membership by them.
    pResource->m_pNext = nullptr;
    pResource->m_pPrev = nullptr;
    --g_ResourceList.nCount;
}

// An owned resource or an array head stays listed even when empty, since Qualifies still holds for
// it.
void MarkEmpty(CResource* pResource)
{
    pResource->m_nState = kResourceEmpty;
    UpdateResourceLink(pResource);
}

// Creates the device objects of a freshly loaded resource; a failure leaves it
// empty and gives the failing code.
HRESULT CreateDeviceObjects(CResource* pResource)
{
    HRESULT hr = pResource->InitDeviceObjects();
    if (FAILED(hr)) {
        MarkEmpty(pResource);
        return hr;
    }
    hr = pResource->RestoreDeviceObjects();
    if (FAILED(hr)) {
        (void)pResource->DeleteDeviceObjects(); // the restore failure is what is reported
        // Init succeeded by this point, so its objects are deleted before the resource is marked
        // empty; a failed init above skips that call.
        MarkEmpty(pResource);
        return hr;
    }
    return S_OK;
}

void Destroy(CResource* pResource)
{
    delete pResource;
}

using PassFunction = HRESULT (CResource::*)();

// The call through the member pointer is virtual, so subclass overrides run.
HRESULT RunPass(PassFunction pass)
{
    HRESULT result = S_OK;
    for (CResource* pResource = g_ResourceList.pHead; pResource;) {
        // The successor is read before the pass runs, because a resource that unlinks itself in
        // the call has its m_pNext cleared.
        CResource* pNext = pResource->m_pNext;
        if (pResource->m_nState != kResourceEmpty && FAILED((pResource->*pass)()))
            result = E_FAIL;
        pResource = pNext;
    }
    return result;
}

} // namespace

bool IsResourceListed(const CResource* pResource)
{
    // A sole entry has two null links, so the head is compared as well.
    return pResource->m_pPrev != nullptr || pResource->m_pNext != nullptr || g_ResourceList.pHead == pResource;
}

void UpdateResourceLink(CResource* pResource)
{
    const bool listed = IsResourceListed(pResource);
    const bool qualifies = Qualifies(pResource);
    if (qualifies && !listed)
        Link(pResource);
    else if (!qualifies && listed)
        Unlink(pResource);
}

CResource::CResource()
{
    std::strcpy(m_szName, "___");
    // The parent is recorded even with no group open, but ownership needs an open group. A
    // resource made during a load outside any group is therefore released with its parent but not
    // deleted by it.
    m_pParent = g_pResourceParent;
    if (g_nResourceGroupDepth > 0) {
        m_nOwnership = 1;
        UpdateResourceLink(this);
    }
}

CResource::~CResource()
{
    // With this flag set the destructor skips all its work, including release and unlinking.
    if (g_bResourceArrayDelete)
        return;
    // A resource destroyed while its device objects wait in the queue leaves it.
    if (g_bDeferCreation) {
        std::scoped_lock lock(g_DeferMutex);
        // Repeats until Remove finds nothing, so a resource queued more than once leaves no
        // dangling pointer behind.
        while (g_DeferredResources.Remove(this)) {
        }
    }
    m_nElements = 0;
    if (m_nState != kResourceEmpty)
        CResource::Release();
    m_nOwnership = 0;
    // Never leave a destroyed object in the list, whatever its fields said.
    if (IsResourceListed(this))
        Unlink(this);
}

CResource& CResource::operator=(const CResource&)
{
    return *this;
}

HRESULT CResource::InitDeviceObjects() { return S_OK; }
HRESULT CResource::RestoreDeviceObjects() { return S_OK; }
HRESULT CResource::InvalidateDeviceObjects() { return S_OK; }
HRESULT CResource::DeleteDeviceObjects() { return S_OK; }

void CResource::Release()
{
    if (m_nState == kResourceEmpty)
        return;
    // Children go before the owner's own device objects. In the releasing state ReleaseChildren
    // has already walked them, so the walk is not repeated.
    if (m_nState == kResourceLive)
        ReleaseChildren(this, 0);
    (void)InvalidateDeviceObjects(); // release cannot fail: the objects go either way
    (void)DeleteDeviceObjects();
    MarkEmpty(this);
}

void CResource::SetName(const char* szName)
{
    std::snprintf(m_szName, sizeof(m_szName), "%s", szName ? szName : "");
}

void CResource::SetNameF(const char* szFormat, ...)
{
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(m_szName, sizeof(m_szName), szFormat, args);
    va_end(args);
}

void BeginResourceGroup()
{
    ++g_nResourceGroupDepth;
    g_pResourceParent = g_nResourceGroupDepth;
}

void BeginLoad(CResource* pResource)
{
    // The previous parent is kept in the resource itself, which makes nested loads a stack. Inside
    // group 1 the outer load stores 1, an inner load stores the outer's address, and each EndLoad
    // restores what its resource stored. Loads must therefore end in reverse order.
    pResource->m_pParent = g_pResourceParent;
    g_pResourceParent = reinterpret_cast<uintptr_t>(pResource);
    pResource->m_nState = kResourceLive;
    UpdateResourceLink(pResource);
}

HRESULT EndLoad(CResource* pResource, int ok)
{
    // The parent is restored before ok is checked, so a failed load does not go on collecting
    // children.
    g_pResourceParent = pResource->m_pParent;
    if (!ok) {
        MarkEmpty(pResource);
        return S_OK;
    }
    if (g_bDeferCreation) {
        std::scoped_lock lock(g_DeferMutex);
        g_DeferredResources.Add(pResource);
        return S_OK;
    }
    return CreateDeviceObjects(pResource);
}

void ReleaseChildren(uintptr_t owner, int closing)
{
    bool anyChild = false;
    for (CResource* pResource = g_ResourceList.pTail; pResource; pResource = pResource->m_pPrev)
        if (pResource->m_pParent == owner) {
            anyChild = true;
            break;
        }
    if (anyChild) {
        CResource* pResource = g_ResourceList.pTail;
        while (pResource) {
            if (pResource->m_pParent != owner) {
                pResource = pResource->m_pPrev;
                continue;
            }
            // The recursion releases grandchildren before the child itself, and may delete the
            // child, so pResource must not be dereferenced afterwards.
            ReleaseChildren(pResource, 1);
            // A child that stays listed after its release (an array head, for one)
            // no longer belongs to this owner; without this the walk would not end.
            // The child may be gone, so look for it by address among the listed.
            for (CResource* pListed = g_ResourceList.pHead; pListed; pListed = pListed->m_pNext)
                if (pListed == pResource) {
                    pListed->m_pParent = 0;
                    break;
                }
            // One release can unlink any number of entries, so the walk starts again from the tail
            // instead of following a link that may be gone.
            pResource = g_ResourceList.pTail;
        }
    }
    if (!closing)
        return;
    if (owner < kResourceGroupLimit) {
        if (g_nResourceGroupDepth == 0) {
            g_pResourceParent = 0;
        } else {
            // Closing takes the innermost group, so groups must be closed in reverse order: from
            // depth 2 the current parent becomes 1, then 0.
            --g_nResourceGroupDepth;
            g_pResourceParent = g_nResourceGroupDepth;
        }
        return;
    }
    CResource* pOwner = reinterpret_cast<CResource*>(owner);
    if (pOwner->m_nState != kResourceEmpty) {
        // Set before Release so that it does not walk the children a second time.
        pOwner->m_nState = kResourceReleasing;
        pOwner->Release();
    }
    // Ownership 1 alone leads to deletion; unowned resources and array elements keep their
    // storage.
    if (pOwner->m_nOwnership == 1)
        Destroy(pOwner);
}

HRESULT AllResourcesInitDeviceObjects() { return RunPass(&CResource::InitDeviceObjects); }
HRESULT AllResourcesRestoreDeviceObjects() { return RunPass(&CResource::RestoreDeviceObjects); }
HRESULT AllResourcesInvalidateDeviceObjects() { return RunPass(&CResource::InvalidateDeviceObjects); }
HRESULT AllResourcesDeleteDeviceObjects() { return RunPass(&CResource::DeleteDeviceObjects); }

void BeginDeferredCreation()
{
    std::scoped_lock lock(g_DeferMutex);
    g_DeferredResources.Clear();
    g_bDeferCreation = true;
}

HRESULT EndDeferredCreation()
{
    // Cleared first, so that a load started while the queue is worked off creates its objects at
    // once.
    g_bDeferCreation = false;
    TArray<CResource*> queue;
    {
        // The lock covers just the hand-over to the local queue. The mutex is not recursive, so a
        // creation callback asking for GetDeferredResourceCount would deadlock if it were still
        // held.
        std::scoped_lock lock(g_DeferMutex);
        queue = g_DeferredResources;
        g_DeferredResources.Clear();
    }
    HRESULT lastFailure = S_OK;
    for (CResource* pResource : queue) {
        // Released again while it waited: there is nothing left to create.
        if (pResource->m_nState == kResourceEmpty)
            continue;
        HRESULT hr = pResource->InitDeviceObjects();
        if (FAILED(hr)) {
            MarkEmpty(pResource);
            lastFailure = hr;
        }
        hr = pResource->RestoreDeviceObjects();
        if (FAILED(hr)) {
            (void)pResource->DeleteDeviceObjects(); // the restore failure is what is remembered
            MarkEmpty(pResource);
            lastFailure = hr;
        }
    }
    return lastFailure;
}

uint32_t GetDeferredResourceCount()
{
    std::scoped_lock lock(g_DeferMutex);
    return g_DeferredResources.GetCount();
}

void Resource_ResetRegistryForTests()
{
    while (g_ResourceList.pHead)
        Unlink(g_ResourceList.pHead);
    g_nResourceGroupDepth = 0;
    g_pResourceParent = 0;
    g_bResourceArrayDelete = false;
    g_bDeferCreation = false;
    std::scoped_lock lock(g_DeferMutex);
    g_DeferredResources.Clear();
}
