// A test's scratch folder (see ScratchFolder.h): removed when the test passed,
// kept and named on standard error when it failed, so that its files can be
// looked at.
#pragma once

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

// A new scratch folder; a test failure (and an empty path) when none can be made.
inline std::filesystem::path TestScratch_Make(const std::string& prefix)
{
    std::filesystem::path folder = Scratch_MakeFolder(prefix);
    if (folder.empty())
        ADD_FAILURE() << "no scratch folder could be made for " << prefix;
    return folder;
}

// Removes the folder unless the running test has failed.
inline void TestScratch_Remove(const std::filesystem::path& folder)
{
    if (folder.empty())
        return;
    if (::testing::Test::HasFailure()) {
        std::fprintf(stderr, "scratch folder kept for inspection: %s\n", folder.string().c_str());
        return;
    }
    Scratch_RemoveFolder(folder);
}

// The same for the life of an object.
class CTestScratch {
public:
    explicit CTestScratch(const std::string& prefix) : m_Folder(TestScratch_Make(prefix)) {}
    ~CTestScratch() { TestScratch_Remove(m_Folder); }
    CTestScratch(const CTestScratch&) = delete;
    CTestScratch& operator=(const CTestScratch&) = delete;

    const std::filesystem::path& Folder() const { return m_Folder; }
    std::string Path(const std::string& relative = "") const
    {
        return relative.empty() ? m_Folder.string() : (m_Folder / relative).string();
    }

private:
    std::filesystem::path m_Folder;
};
