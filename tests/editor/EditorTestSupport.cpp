/*
 * Flattens level objects into ordered lists of named numbers, so that tests can compare or print
 * them, and gives each editor test a reset world to work in. Test_ObjectFields builds such a list
 * through CFieldList; Test_ExpectSameObject walks two of them side by side, and Test_DescribeLevel
 * prints them for the world lists and g_EditorObjects. Comparison goes by index, so the order in
 * which fields are added is part of the contract. The fixture lends its own file and host objects
 * to global hooks and takes them back in TearDown.
 */
#include "EditorTestSupport.h"

#include "editor/EditorCamera.h"
#include "editor/EditorLevel.h"
#include "editor/EditorSnap.h"
#include "editor/EditorUndo.h"
#include "world/FieldObjects.h"
#include "world/Wall.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

// LevelWriterTest quotes these numbers in their written form, so a change here needs the same
// change there. The second ball stops after its radius and the hole after its third number, which
// leaves the remaining values to the loader's defaults.
const char* const kEveryKindLevel =
    "material wood.tga\n"
    "materialball ballAmber.tga\n"
    "background back4.tga\n"
    "ball -3 -3 0.3 2 -1\n"
    "ball 3 -3 0.25\n"
    "line -1 -1 1 1\n"
    "lineex -2 2 2 2 0.3\n"
    "arc 0 0 2 90 180\n"
    "arcex 1 1 1.5 -45 120 0.4\n"
    "circle 3 3 0.5\n"
    "finish 3 3 0.8 2\n"
    "hole -3 3 0.4\n"
    "mushroom 0 -2 0.5 1.2\n"
    "magnet 2 0 1.5\n"
    "wind -2 0 0.5 2\n";

int CMemoryFiles::Exists(const char* szPath)
{
    // The conditional binds more loosely than ||, so a path in either map gives 1. A path listed
    // only in unreadable is reported as present although texts has nothing for it.
    return texts.count(szPath) || unreadable.count(szPath) ? 1 : 0;
}

namespace {

// Fields keep the order of the calls that added them. The object pointer is borrowed and is read
// only by Handles, for the handle list and the active handle.
class CFieldList {
public:
    explicit CFieldList(const CLevelObject* obj) : m_pObject(obj) {}
    // Floats and 32-bit integers fit a double exactly, so widening every field to one type hides
    // no difference between two values.
    void Value(const char* szName, double value, bool bAngle = false) { m_Fields.push_back({szName, value, bAngle}); }
    void Point(const char* szName, const Vec3& point, bool bAngle = false)
    {
        const std::string name = szName;
        Value((name + ".x").c_str(), point.x, bAngle);
        Value((name + ".y").c_str(), point.y, bAngle);
        Value((name + ".z").c_str(), point.z, bAngle);
    }
    // The handle records, then the list and the active handle by member name.
    void Handles(std::initializer_list<std::pair<const char*, const EditHandle*>> members)
    {
        // Turns a handle pointer into its position among the members passed in, because the
        // addresses of two objects' handles differ even when the objects match. For a line, &hPos2
        // gives 1; null gives -1.
        auto nameOf = [&members](const EditHandle* handle) -> double {
            if (!handle)
                return -1.0;
            double index = 0.0;
            for (const auto& member : members) {
                if (member.second == handle)
                    return index;
                index += 1.0;
            }
            return -2.0;  // a handle that is not the object's own
        };
        for (const auto& member : members) {
            const std::string name = member.first;
            const EditHandle* h = member.second;
            Value((name + ".x").c_str(), h->x);
            Value((name + ".y").c_str(), h->y);
            Value((name + ".z").c_str(), h->z);
            Value((name + ".bDirectional").c_str(), h->bDirectional);
            Value((name + ".fAngle").c_str(), h->fAngle, true);
            Value((name + ".bSelected").c_str(), h->bSelected);
            // One field per character, up to and including the terminator: "ab" adds 97, 98 and 0.
            // Names of different length therefore give lists of different size, and whatever bytes
            // follow the terminator are not compared.
            for (size_t i = 0; i < sizeof(h->szName); ++i) {
                Value((name + ".szName").c_str(), h->szName[i]);
                if (h->szName[i] == '\0')
                    break;
            }
        }
        Value("handles.count", m_pObject->handles.GetCount());
        for (const EditHandle* handle : m_pObject->handles)
            Value("handles[]", nameOf(handle));
        Value("pActiveHandle", nameOf(m_pObject->pActiveHandle));
    }
    std::vector<ObjectField>& Fields() { return m_Fields; }

private:
    const CLevelObject* m_pObject;
    std::vector<ObjectField> m_Fields;
};

// T has to be a complete type derived from CLevelObject for the pointer conversion to compile. The
// pointers are borrowed from the world list, so they must not be kept past a reload.
template <typename T>
void AppendList(std::vector<const CLevelObject*>* pOut, const TArray<T*>& list)
{
    for (const T* obj : list)
        pOut->push_back(obj);
}

}  // namespace

// Needs a non-null obj. Members are listed by hand, so a new one goes unnoticed by the comparisons
// until it is added here.
std::vector<ObjectField> Test_ObjectFields(const CLevelObject* obj)
{
    CFieldList f(obj);
    // Kind comes first, so objects of two kinds whose lists happen to be equally long still differ
    // at index 0.
    f.Value("kind", obj->GetType());
    f.Value("bSelected", obj->bSelected);
    f.Value("bHover", obj->bHover);
    f.Value("dwOutlineColor", obj->dwOutlineColor);
    f.Value("bShowHandles", obj->bShowHandles);
    f.Value("nCreateStage", obj->nCreateStage);
    f.Value("bBorder", obj->bBorder);
    // The static_casts below are unchecked: each case relies on GetType() naming the object's real
    // class.
    switch (obj->GetType()) {
    case kObjectLine: {
        const CWallLine* o = static_cast<const CWallLine*>(obj);
        f.Point("p1", o->p1);
        f.Point("p2", o->p2);
        f.Handles({{"hPos1", &o->hPos1}, {"hPos2", &o->hPos2}});
        break;
    }
    case kObjectLineEx: {
        const CWallLineEx* o = static_cast<const CWallLineEx*>(obj);
        f.Point("p1", o->p1);
        f.Point("p2", o->p2);
        f.Value("width", o->width);
        // Neither vMid nor vNormal carries the angle flag, so both must match exactly even when a
        // tolerance is given.
        f.Point("vMid", o->vMid);
        f.Point("vNormal", o->vNormal);
        f.Handles({{"hPos1", &o->hPos1}, {"hPos2", &o->hPos2}, {"hWidth", &o->hWidth}});
        break;
    }
    case kObjectArc: {
        const CWallArc* o = static_cast<const CWallArc*>(obj);
        f.Point("vCenter", o->vCenter);
        f.Value("R", o->R);
        f.Value("ang0", o->ang0, true);
        f.Value("angEnd", o->angEnd, true);
        f.Value("dang", o->dang, true);
        f.Point("vMidDir", o->vMidDir, true);
        f.Handles({{"hCenter", &o->hCenter}, {"hRadius", &o->hRadius}, {"hAng1", &o->hAng1}, {"hAng2", &o->hAng2}});
        break;
    }
    case kObjectArcEx: {
        const CWallArcEx* o = static_cast<const CWallArcEx*>(obj);
        f.Point("vCenter", o->vCenter);
        f.Value("R", o->R);
        f.Value("ang0", o->ang0, true);
        f.Value("angEnd", o->angEnd, true);
        f.Value("dang", o->dang, true);
        f.Value("width", o->width);
        f.Point("vMidDir", o->vMidDir, true);
        // A position, yet flagged like the angles, so it is compared within the tolerance where
        // one is given.
        f.Point("vQuarterPoint", o->vQuarterPoint, true);
        f.Point("vQuarterDir", o->vQuarterDir, true);
        f.Handles({{"hCenter", &o->hCenter},
                   {"hRadius", &o->hRadius},
                   {"hAng1", &o->hAng1},
                   {"hAng2", &o->hAng2},
                   {"hWidth", &o->hWidth}});
        break;
    }
    case kObjectCircle: {
        const CWallCircle* o = static_cast<const CWallCircle*>(obj);
        f.Point("vCenter", o->vCenter);
        f.Value("R", o->R);
        f.Handles({{"hCenter", &o->hCenter}, {"hRadius", &o->hRadius}});
        break;
    }
    case kObjectFinish: {
        const CFinish* o = static_cast<const CFinish*>(obj);
        f.Point("vPos", o->vPos);
        f.Value("R", o->R);
        f.Value("nInside", o->nInside);
        f.Value("balls", o->balls);
        f.Value("fChangeTime", o->fChangeTime);
        f.Handles({{"hCenter", &o->hCenter}, {"hRadius", &o->hRadius}});
        break;
    }
    case kObjectBall: {
        const CBall* o = static_cast<const CBall*>(obj);
        // All sixteen entries share one name and run row by row; a failure message names mRot but
        // not the cell.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                f.Value("mRot", o->mRot.m[row][column]);
        f.Point("vStart", o->vStart);
        f.Point("vPos", o->vPos);
        f.Value("R", o->R);
        f.Point("vVel", o->vVel);
        f.Value("fMass", o->fMass);
        f.Value("fWeight", o->fWeight);
        f.Value("fMagnet", o->fMagnet);
        f.Point("vForce", o->vForce);
        f.Point("vPrevPos", o->vPrevPos);
        f.Point("vMoveVel", o->vMoveVel);
        f.Value("nState", o->nState);
        f.Value("fStateTime", o->fStateTime);
        f.Value("bInFinish", o->bInFinish);
        // Only presence is recorded, as 1 or 0, since the address itself would differ between two
        // otherwise equal objects.
        f.Value("pFinish", o->pFinish ? 1.0 : 0.0);
        f.Handles({{"hCenter", &o->hCenter}, {"hRadius", &o->hRadius}});
        break;
    }
    case kObjectMushroom: {
        const CMushroom* o = static_cast<const CMushroom*>(obj);
        f.Point("vPos", o->vPos);
        f.Value("R", o->R);
        f.Value("strength", o->strength);
        f.Value("fHitTime", o->fHitTime);
        f.Value("pMesh", o->pMesh ? 1.0 : 0.0);
        f.Handles({{"hCenter", &o->hCenter}, {"hRadius", &o->hRadius}});
        break;
    }
    case kObjectMagnet: {
        const CMagnet* o = static_cast<const CMagnet*>(obj);
        f.Point("vPos", o->vPos);
        f.Value("strength", o->strength);
        f.Handles({{"hCenter", &o->hCenter}, {"hStrength", &o->hStrength}});
        break;
    }
    case kObjectHole: {
        const CHole* o = static_cast<const CHole*>(obj);
        f.Point("vPos", o->vPos);
        f.Point("vBowlCenter", o->vBowlCenter);
        f.Value("R", o->R);
        f.Value("fBowlRadius", o->fBowlRadius);
        f.Value("fBowlRatio", o->fBowlRatio);
        f.Value("pMesh", o->pMesh ? 1.0 : 0.0);
        f.Handles({{"hCenter", &o->hCenter}, {"hRadius", &o->hRadius}});
        break;
    }
    case kObjectWind: {
        const CWind* o = static_cast<const CWind*>(obj);
        f.Point("vPos", o->vPos);
        f.Point("vDir", o->vDir, true);
        f.Value("angle", o->angle, true);
        f.Value("strength", o->strength);
        f.Handles({{"hCenter", &o->hCenter}, {"hDirection", &o->hDirection}});
        break;
    }
    // A kind without a case yields just the seven common fields.
    default:
        break;
    }
    // Fields() returns a reference, so without the move the whole vector would be copied; f is not
    // used afterwards.
    return std::move(f.Fields());
}

std::vector<const CLevelObject*> Test_WorldObjects()
{
    std::vector<const CLevelObject*> objects;
    AppendList(&objects, g_Walls);
    AppendList(&objects, g_Balls);
    AppendList(&objects, g_Finishes);
    AppendList(&objects, g_Holes);
    AppendList(&objects, g_Mushrooms);
    AppendList(&objects, g_Magnets);
    AppendList(&objects, g_Winds);
    return objects;
}

std::string Test_DescribeLevel()
{
    std::ostringstream out;
    out << "level " << g_szEditorLevel << "\n";
    auto describe = [&out](const char* szList, const CLevelObject* obj) {
        out << szList << ":";
        for (const ObjectField& field : Test_ObjectFields(obj)) {
            char szValue[64];
            // Hexadecimal output keeps every bit of the double. 0.1 and the float nearest to it
            // print differently here, while %g would show both as 0.1. It also tells -0 from 0,
            // which EXPECT_EQ does not.
            std::snprintf(szValue, sizeof(szValue), "%a", field.value);
            out << " " << field.name << "=" << szValue;
        }
        out << "\n";
    };
    // An object held by both a world list and g_EditorObjects is printed twice, so the text also
    // captures membership and order in each.
    for (const CLevelObject* obj : Test_WorldObjects())
        describe("world", obj);
    for (const CLevelObject* obj : g_EditorObjects)
        describe("editor", obj);
    return out.str();
}

void Test_ExpectSameObject(const CLevelObject* a, const CLevelObject* b, double angleTolerance)
{
    ASSERT_TRUE(a && b);
    const std::vector<ObjectField> fa = Test_ObjectFields(a);
    const std::vector<ObjectField> fb = Test_ObjectFields(b);
    // Must stop the function on a mismatch: the loop indexes fb with the size of fa.
    ASSERT_EQ(fa.size(), fb.size()) << "kinds " << a->GetType() << " and " << b->GetType();
    for (size_t i = 0; i < fa.size(); ++i) {
        EXPECT_EQ(fa[i].name, fb[i].name);
        // With the default tolerance of 0, angles too are compared exactly.
        if (fa[i].bAngle && angleTolerance > 0.0)
            EXPECT_NEAR(fa[i].value, fb[i].value, angleTolerance) << "kind " << a->GetType() << " " << fa[i].name;
        else
            EXPECT_EQ(fa[i].value, fb[i].value) << "kind " << a->GetType() << " " << fa[i].name;
    }
}

void EditorTest::SetUp()
{
    // The hooks are replaced before ClearLevel, so clearing cannot reach an object that an earlier
    // test installed.
    World_SetEditor(nullptr);
    World_SetMesh(nullptr);
    World_SetAssets(nullptr);
    World_SetFiles(&m_Files);
    ClearLevel();
    EditorCore_Reset();
    // Installed after the reset, so nothing the reset does can raise this host's counters.
    Editor_SetHost(&m_Host);
    std::snprintf(g_szEditorLevel, sizeof(g_szEditorLevel), "%s", "Levels/Edited Levels/editor.lev");
}

void EditorTest::TearDown()
{
    // Clearing runs while the hooks still point at m_Files and m_Host, which are alive until the
    // fixture is destroyed.
    ClearUndo();
    ClearLevel();
    EditorCore_Reset();
    // The globals must let go of the fixture's members here, or they would dangle once the test
    // object is gone.
    Editor_SetHost(nullptr);
    World_SetFiles(nullptr);
    World_SetEditor(nullptr);
}

