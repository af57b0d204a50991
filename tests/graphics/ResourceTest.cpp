/*
 * Checks when resources join and leave one global list, who deletes them, and in which order their
 * device objects are made and dropped. A recording subclass writes its virtual calls to a shared
 * log, so a test compares whole call sequences. A load runs from BeginLoad to EndLoad, which calls
 * init and then restore at once, or queues the resource while creation is deferred. Resources
 * built inside a group or inside another load get a parent and are deleted with it. List and log
 * are global, so the fixture resets both before each test.
 */
#include "graphics/Resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every call on a recording resource goes into one shared log.
std::vector<std::string> g_Calls;

class CRecordingResource : public CResource {
public:
    explicit CRecordingResource(const char* szName) { SetName(szName); }
    ~CRecordingResource() override
    {
        // The release has to happen here, while the overrides of this class still exist. Left to
        // the base destructor, the virtual calls would no longer reach them, and invalidate and
        // delete-objects would be missing from the log.
        CRecordingResource::Release();
        g_Calls.push_back(std::string("delete ") + GetName());
    }
    HRESULT InitDeviceObjects() override { return Record("init", m_hrInit); }
    HRESULT RestoreDeviceObjects() override { return Record("restore", m_hrRestore); }
    HRESULT InvalidateDeviceObjects() override { return Record("invalidate", S_OK); }
    HRESULT DeleteDeviceObjects() override { return Record("delete-objects", S_OK); }
    void Release() override
    {
        // The check keeps a release of an empty resource out of the log. The destructor releases
        // once more, so without it a resource already released would log a second release.
        if (m_nState != kResourceEmpty)
            g_Calls.push_back(std::string("release ") + GetName());
        CResource::Release();
    }
    // Loads as a subclass does: BeginLoad, build, EndLoad.
    HRESULT Load(int ok = 1)
    {
        BeginLoad(this);
        return EndLoad(this, ok);
    }
    // Tests set these to make a chosen step fail; the call is logged either way.
    HRESULT m_hrInit = S_OK;
    HRESULT m_hrRestore = S_OK;

private:
    HRESULT Record(const char* szWhat, HRESULT hr)
    {
        g_Calls.push_back(std::string(szWhat) + " " + GetName());
        return hr;
    }
};

class ResourceRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        Resource_ResetRegistryForTests();
        g_Calls.clear();
    }
    void TearDown() override { Resource_ResetRegistryForTests(); }
    static std::vector<std::string> ListNames()
    {
        std::vector<std::string> names;
        // Walks from the head, so names come out newest first.
        for (CResource* p = g_ResourceList.pHead; p; p = p->m_pNext)
            names.push_back(p->GetName());
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(ResourceRegistry, UnownedResourceIsListedOnlyWhileLive)
{
    CRecordingResource a("a");
    EXPECT_FALSE(IsResourceListed(&a));
    // A resource that was never given a name still has a printable one.
    EXPECT_EQ(std::string(CResource().GetName()), "___");
    EXPECT_EQ(a.Load(), S_OK);
    EXPECT_EQ(a.m_nState, kResourceLive);
    EXPECT_EQ(ListNames(), Names({"a"}));
    EXPECT_EQ(g_Calls, Names({"init a", "restore a"}));
    a.Release();
    EXPECT_EQ(a.m_nState, kResourceEmpty);
    EXPECT_EQ(g_ResourceList.nCount, 0u);
    EXPECT_EQ(g_ResourceList.pHead, nullptr);
    EXPECT_EQ(g_ResourceList.pTail, nullptr);
}

TEST_F(ResourceRegistry, NewestStandsAtTheHead)
{
    CRecordingResource a("a"), b("b"), c("c");
    EXPECT_EQ(a.Load(), S_OK);
    EXPECT_EQ(b.Load(), S_OK);
    EXPECT_EQ(c.Load(), S_OK);
    EXPECT_EQ(ListNames(), Names({"c", "b", "a"}));
    // Taking out the middle entry must join its neighbours and leave both ends alone, hence the
    // check that the tail is still a.
    b.Release();
    EXPECT_EQ(ListNames(), Names({"c", "a"}));
    EXPECT_EQ(g_ResourceList.nCount, 2u);
    EXPECT_EQ(g_ResourceList.pTail, &a);
}

TEST_F(ResourceRegistry, FailedLoadsEndEmpty)
{
    CRecordingResource a("a");
    EXPECT_EQ(a.Load(0), S_OK); // the subclass reports its own failure
    EXPECT_EQ(a.m_nState, kResourceEmpty);
    EXPECT_FALSE(IsResourceListed(&a));
    EXPECT_TRUE(g_Calls.empty());

    a.m_hrInit = E_FAIL;
    EXPECT_EQ(a.Load(), E_FAIL);
    EXPECT_EQ(a.m_nState, kResourceEmpty);
    // When init fails there is nothing to undo, so restore and delete-objects are not called.
    EXPECT_EQ(g_Calls, Names({"init a"}));

    g_Calls.clear();
    a.m_hrInit = S_OK;
    a.m_hrRestore = E_OUTOFMEMORY;
    EXPECT_EQ(a.Load(), E_OUTOFMEMORY);
    // Init had succeeded before restore failed, so its objects are deleted again. Invalidate is
    // skipped because the restore did not complete.
    EXPECT_EQ(g_Calls, Names({"init a", "restore a", "delete-objects a"}));
    EXPECT_FALSE(IsResourceListed(&a));
}

TEST_F(ResourceRegistry, GroupOwnsWhatIsBuiltInsideAndClosingDeletesIt)
{
    CRecordingResource global("global");
    BeginResourceGroup();
    EXPECT_EQ(g_nResourceGroupDepth, 1u);
    // Built with new and never deleted here: ownership 1 means that closing the group deletes it.
    auto* pOwned = new CRecordingResource("owned");
    EXPECT_EQ(pOwned->m_nOwnership, 1u);
    // A parent is either a group depth or the address of a loading resource, both kept as one
    // integer. The value 1 is the first group.
    EXPECT_EQ(pOwned->m_pParent, 1u);
    EXPECT_TRUE(IsResourceListed(pOwned)); // listed while still empty
    auto* pLoaded = new CRecordingResource("loaded");
    EXPECT_EQ(pLoaded->Load(), S_OK);
    EXPECT_EQ(global.Load(), S_OK); // a global loaded inside the group belongs to it but is not owned
    EXPECT_EQ(global.m_pParent, 1u);
    g_Calls.clear();

    // Closing releases everything whose parent is group 1, but deletes only what the group owns.
    // The local resource named global was built before the group opened, so it is emptied and
    // survives.
    ReleaseChildren(g_nResourceGroupDepth, 1);
    EXPECT_EQ(g_nResourceGroupDepth, 0u);
    EXPECT_EQ(g_pResourceParent, 0u);
    // Oldest first (walk from the tail): owned (empty: deleted only), loaded, global.
    EXPECT_EQ(g_Calls, Names({"delete owned", "release loaded", "invalidate loaded", "delete-objects loaded",
                              "delete loaded", "release global", "invalidate global", "delete-objects global"}));
    EXPECT_EQ(global.m_nState, kResourceEmpty);
    EXPECT_EQ(g_ResourceList.nCount, 0u);

    // Closing with no group open keeps depth and parent at 0.
    ReleaseChildren(uintptr_t(0), 1);
    EXPECT_EQ(g_nResourceGroupDepth, 0u);
    EXPECT_EQ(g_pResourceParent, 0u);
}

TEST_F(ResourceRegistry, ResourceBuiltWhileAnotherLoadsIsItsChild)
{
    BeginResourceGroup();
    CRecordingResource texture("texture");
    // BeginLoad and EndLoad are called directly so that other resources can be built between them,
    // as a texture does with its bitmap.
    BeginLoad(&texture);
    EXPECT_EQ(g_pResourceParent, reinterpret_cast<uintptr_t>(&texture));
    auto* pBitmap = new CRecordingResource("bitmap");
    EXPECT_EQ(pBitmap->m_pParent, reinterpret_cast<uintptr_t>(&texture));
    EXPECT_EQ(pBitmap->Load(), S_OK);
    auto* pNested = new CRecordingResource("nested"); // still inside the texture's load
    // The bitmap's own load made the bitmap the parent for a while; its EndLoad must put back the
    // texture, not the group.
    EXPECT_EQ(pNested->m_pParent, reinterpret_cast<uintptr_t>(&texture));
    EXPECT_EQ(EndLoad(&texture, 1), S_OK);
    EXPECT_EQ(g_pResourceParent, 1u);
    EXPECT_EQ(ListNames(), Names({"nested", "bitmap", "texture"}));
    g_Calls.clear();

    // Children go after the release is logged but before the texture's own device objects are
    // dropped, oldest first. The nested one was never loaded, so it is only deleted.
    texture.Release();
    EXPECT_EQ(g_Calls, Names({"release texture", "release bitmap", "invalidate bitmap", "delete-objects bitmap", "delete bitmap",
                              "delete nested", "invalidate texture", "delete-objects texture"}));
    EXPECT_EQ(texture.m_nState, kResourceEmpty);
    // The texture itself is owned by group 1 and stays listed while empty.
    EXPECT_EQ(ListNames(), Names({"texture"}));
    // The texture is a local variable, yet being built inside the group gave it ownership 1.
    // Clearing that and updating the link takes the empty resource off the list, so that no group
    // deletes an object that was not made with new.
    texture.m_nOwnership = 0; // a member, destroyed by its owner
    UpdateResourceLink(&texture);
}

TEST_F(ResourceRegistry, PassesVisitEveryLiveResourceAndReportFailure)
{
    EXPECT_EQ(AllResourcesInitDeviceObjects(), S_OK);
    EXPECT_EQ(AllResourcesRestoreDeviceObjects(), S_OK);
    CRecordingResource a("a"), b("b"), c("c"), empty("empty");
    EXPECT_EQ(a.Load(), S_OK);
    EXPECT_EQ(b.Load(), S_OK);
    EXPECT_EQ(c.Load(), S_OK);
    g_Calls.clear();
    EXPECT_EQ(AllResourcesInvalidateDeviceObjects(), S_OK);
    EXPECT_EQ(AllResourcesDeleteDeviceObjects(), S_OK);
    EXPECT_EQ(g_Calls, Names({"invalidate c", "invalidate b", "invalidate a", "delete-objects c", "delete-objects b",
                              "delete-objects a"}));
    g_Calls.clear();
    b.m_hrInit = E_OUTOFMEMORY;
    b.m_hrRestore = E_FAIL;
    // A failure does not stop the pass: a is still visited after b. The result is the general
    // E_FAIL, not the E_OUTOFMEMORY that b returned.
    EXPECT_EQ(AllResourcesInitDeviceObjects(), E_FAIL);
    EXPECT_EQ(AllResourcesRestoreDeviceObjects(), E_FAIL);
    EXPECT_EQ(g_Calls, Names({"init c", "init b", "init a", "restore c", "restore b", "restore a"}));
    EXPECT_EQ(b.m_nState, kResourceLive); // the caller decides
}

TEST_F(ResourceRegistry, DeferredCreationQueuesAndCreatesInOrder)
{
    CRecordingResource a("a"), b("b"), c("c");
    BeginDeferredCreation();
    EXPECT_TRUE(g_bDeferCreation);
    EXPECT_EQ(a.Load(), S_OK);
    EXPECT_EQ(b.Load(), S_OK);
    EXPECT_EQ(c.Load(0), S_OK); // a failed load is not queued
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(GetDeferredResourceCount(), 2u);
    // A queued resource already counts as live although neither init nor restore has run for it.
    EXPECT_EQ(a.m_nState, kResourceLive);
    b.m_hrInit = E_OUTOFMEMORY;
    EXPECT_EQ(EndDeferredCreation(), E_OUTOFMEMORY);
    EXPECT_FALSE(g_bDeferCreation);
    // The queue is worked through in loading order, a before b, unlike the passes, which start
    // with the newest. The restore of b runs even though its init failed, and the init error is
    // what gets returned.
    EXPECT_EQ(g_Calls, Names({"init a", "restore a", "init b", "restore b"}));
    EXPECT_EQ(b.m_nState, kResourceEmpty);
    EXPECT_EQ(a.m_nState, kResourceLive);
    EXPECT_EQ(GetDeferredResourceCount(), 0u);
    EXPECT_EQ(EndDeferredCreation(), S_OK);
    // Loads after the window create at once.
    g_Calls.clear();
    EXPECT_EQ(c.Load(), S_OK);
    EXPECT_EQ(g_Calls, Names({"init c", "restore c"}));
}

TEST_F(ResourceRegistry, NamesAreCutAt63AndAssignmentKeepsTheBase)
{
    CRecordingResource a("a");
    a.SetNameF("Texture(%s)", std::string(100, 'x').c_str());
    // The full text would be 8 + 100 + 1 = 109 characters, so the end of it, closing bracket
    // included, is lost.
    EXPECT_EQ(std::string(a.GetName()).size(), 63u);
    EXPECT_EQ(a.Load(), S_OK);
    CRecordingResource b("b");
    // The cast picks the base assignment alone. Copying name, state or links from the live a would
    // make b claim a place in the list that it does not have.
    static_cast<CResource&>(b) = a;
    EXPECT_STREQ(b.GetName(), "b");
    EXPECT_EQ(b.m_nState, kResourceEmpty);
    EXPECT_FALSE(IsResourceListed(&b));
}

TEST_F(ResourceRegistry, DestroyingALiveResourceUnlinksIt)
{
    {
        CRecordingResource a("a");
        EXPECT_EQ(a.Load(), S_OK);
    }
    EXPECT_EQ(g_ResourceList.nCount, 0u);
    EXPECT_EQ(g_ResourceList.pHead, nullptr);
}

} // namespace
