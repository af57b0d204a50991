// Shared pieces of the editor tests: a clean world and editor, in-memory level
// files, a host that counts its calls, and every field of the level's objects
// as comparable values.
#pragma once

#include "editor/EditorObjects.h"
#include "tests/support/MemoryTextFiles.h"
#include "world/Level.h"
#include "world/WorldHooks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

class CLevelObject;

// Level files held in memory.
class CMemoryFiles : public CMemoryTextFiles {
public:
    int Exists(const char* szPath) override;
    std::map<std::string, bool> unreadable;  // exist, but cannot be read
};

class CCountingHost : public IEditorHost {
public:
    void ReleaseMouseCapture() override { ++releases; }
    void ObjectsReplaced() override { ++replacements; }
    int releases = 0;
    int replacements = 0;
};

// One field of an object: its name and value; bAngle marks angles (radians)
// and values computed from them, which a level file keeps to six decimals.
struct ObjectField {
    std::string name;
    double value;
    bool bAngle;
};

// Every field of obj, the embedded handles and the handle list included (the
// list and the active handle as the names of the object's own handles).
std::vector<ObjectField> Test_ObjectFields(const CLevelObject* obj);
// Every object of the world lists (list by list) and of g_EditorObjects, with
// all their fields and g_szEditorLevel, as one text: equal texts, equal levels.
std::string Test_DescribeLevel();
// The world lists' objects in list order (walls, balls, finishes, holes,
// springs, magnets, winds).
std::vector<const CLevelObject*> Test_WorldObjects();
// Compares two objects field by field; angles within angleTolerance.
void Test_ExpectSameObject(const CLevelObject* a, const CLevelObject* b, double angleTolerance = 0.0);

// A level with every kind of object, two balls and one of each other kind.
extern const char* const kEveryKindLevel;

// Resets the world's hooks and lists and the editor core; installs the
// memory files and the counting host.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts text under path in the memory files.
    void AddLevel(const char* szPath, const char* szText) { m_Files.texts[szPath] = szText; }
    CMemoryFiles m_Files;
    CCountingHost m_Host;
};
