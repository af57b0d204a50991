// Holes and springs leave their lists last first, each releasing its mesh part
// through the mesh hook.
#include "world/Level.h"
#include "world/WorldHooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the order in which two list deleters free their items. Destructors report mesh parts to
// this hook, which only notes the pointers, so one log shows the order across both lists.
class RecordingMesh : public IWorldMesh {
public:
    void ReleaseMesh(CMesh* pMesh) override { released.push_back(pMesh); }
    std::vector<CMesh*> released;
};

TEST(DeleteLists, HolesAndSpringsGoLastFirstThroughTheirDestructors)
{
    RecordingMesh hook;
    World_SetMesh(&hook);
    const Vec3 centre{0.0f, 0.0f, 0.0f};
    TArray<CHole*> holes;
    TArray<CMushroom*> springs;
    std::vector<CMesh*> expected;
    for (int i = 0; i < 3; ++i) {
        holes.Add(new CHole(&centre, 0.5f, 2.5f));
        // Made-up addresses, 16 apart, only tell the parts apart; nothing may follow them.
        holes[i]->pMesh = reinterpret_cast<CMesh*>(static_cast<uintptr_t>(0x1000 + i * 16));
    }
    for (int i = 0; i < 2; ++i) {
        springs.Add(new CMushroom(&centre, 0.5f, 1.0f));
        springs[i]->pMesh = reinterpret_cast<CMesh*>(static_cast<uintptr_t>(0x2000 + i * 16));
    }
    // Collected before the deletion, while the objects still exist: 0x1020, 0x1010, 0x1000, then
    // the springs' 0x2010, 0x2000.
    for (int i = 2; i >= 0; --i)
        expected.push_back(holes[i]->pMesh);
    for (int i = 1; i >= 0; --i)
        expected.push_back(springs[i]->pMesh);

    DeleteHoles(holes);
    DeleteMushrooms(springs);
    EXPECT_TRUE(holes.IsEmpty());
    EXPECT_TRUE(springs.IsEmpty());
    EXPECT_EQ(hook.released, expected);
    DeleteHoles(holes);  // an empty list stays empty
    EXPECT_EQ(hook.released.size(), expected.size());
    // The hook is a local object, so it must be detached before it goes out of scope.
    World_SetMesh(nullptr);
}

}  // namespace
