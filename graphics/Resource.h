// The device-resource registry: every object that owns device objects, or the
// system-memory data they are rebuilt from, derives from CResource and stands in
// one live list, so that the device framework can run one pass over all of them
// when the device is created, reset, lost or destroyed. The registry also records
// ownership (a resource made while another loads, or while a numbered group is
// open, belongs to it) and queues loads for deferred device creation while a
// loader thread runs.
//
// Thread: one thread at a time builds or releases resources (the loader thread
// during deferred creation, the main thread otherwise); only the deferred queue
// is locked.
#pragma once

#include <cstdint>

#include "foundation/Array.h"
#include "platform/d3d8/HResult.h"

class CResource;

// Values of CResource::m_pParent below this are group numbers, others addresses.
constexpr uintptr_t kResourceGroupLimit = 4096;

class CResource {
public:
    CResource();
    // Virtual so that destroying an owned resource runs its subclass teardown.
    virtual ~CResource();
    CResource(const CResource& other) = delete;
    // Copies nothing of the base: name, state, ownership, parent and links stay.
    CResource& operator=(const CResource& other);

    // Create what survives a device reset. Base: 0.
    virtual HRESULT InitDeviceObjects();
    // (Re)create and fill what a reset destroys. Base: 0.
    virtual HRESULT RestoreDeviceObjects();
    // Free what a reset destroys. Base: 0.
    virtual HRESULT InvalidateDeviceObjects();
    // Free what InitDeviceObjects made. Base: 0.
    virtual HRESULT DeleteDeviceObjects();
    // Back to the empty state; subclasses free their own data first, then call this.
    virtual void Release();

    // Sets the diagnostic name (at most 63 characters, cut beyond).
    void SetName(const char* szName);
    void SetNameF(const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
    const char* GetName() const { return m_szName; }

    uint32_t m_nElements = 0;   // elements when heading a resource array, else 0
    uint32_t m_nOwnership = 0;  // 0 not owned, 1 owned by m_pParent, 2 array element
    uint32_t m_nState = 0;      // 0 empty, 1 live, 2 being released
    uintptr_t m_pParent = 0;    // loading resource or group number (< 4096), or 0
    CResource* m_pNext = nullptr;
    CResource* m_pPrev = nullptr;
    char m_szName[64];
};

struct ResourceList
{
    CResource* pHead = nullptr;
    CResource* pTail = nullptr;
    uint32_t nCount = 0;
};

extern ResourceList g_ResourceList;
extern uint32_t g_nResourceGroupDepth;
extern uintptr_t g_pResourceParent;
extern bool g_bResourceArrayDelete;
extern bool g_bDeferCreation;

constexpr uint32_t kResourceEmpty = 0;
constexpr uint32_t kResourceLive = 1;
constexpr uint32_t kResourceReleasing = 2;

// Puts the resource in the live list, or takes it out, as its fields now say: it
// is listed exactly while it heads an array, is not empty, or is owned. New
// entries stand at the head.
void UpdateResourceLink(CResource* pResource);
bool IsResourceListed(const CResource* pResource);

// Opens the next numbered group and makes it the current parent.
void BeginResourceGroup();

// Starts a load: the resource's parent becomes the current parent, the resource
// becomes the current parent and is live.
void BeginLoad(CResource* pResource);
// Ends a load. ok 0: empty again, result 0 (the caller reports its own failure).
// During deferred creation the resource is queued; otherwise its device objects
// are created now, and a failure leaves it empty with that result.
[[nodiscard]] HRESULT EndLoad(CResource* pResource, int ok);

// Releases (and deletes, when owned) every resource whose parent is owner, a
// resource address or a group number. With closing 1 the owner itself is then
// released and destroyed when owned, or the group closed.
void ReleaseChildren(uintptr_t owner, int closing);
inline void ReleaseChildren(CResource* pOwner, int closing)
{
    ReleaseChildren(reinterpret_cast<uintptr_t>(pOwner), closing);
}

// The four passes over every non-empty resource, newest first. Every resource is
// visited even after a failure; E_FAIL when any failed, else 0.
[[nodiscard]] HRESULT AllResourcesInitDeviceObjects();
[[nodiscard]] HRESULT AllResourcesRestoreDeviceObjects();
[[nodiscard]] HRESULT AllResourcesInvalidateDeviceObjects();
[[nodiscard]] HRESULT AllResourcesDeleteDeviceObjects();

// Deferred creation: loads between these two are queued; EndDeferredCreation
// (main thread) creates the device objects of each queued resource in queue
// order and returns the last failure (0 when none). A queued resource that was
// released meanwhile is skipped; one that was destroyed has left the queue.
void BeginDeferredCreation();
HRESULT EndDeferredCreation();
uint32_t GetDeferredResourceCount();

// Test seam: forgets every listed resource and resets the registry globals (the
// resources themselves are not touched).
void Resource_ResetRegistryForTests();
