/*
 * Pins down how the growable array and the list built for sparse writes store, move and release
 * their items, and how the error report limits itself to one message. The container tests build
 * their own objects and share nothing. The report test works on process-wide state, so it resets
 * the reported flag before and after and puts the earlier sink back.
 */
#include "foundation/Array.h"
#include "foundation/ErrorReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<int> Items(const TArray<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}

TEST(TArray, GrowsByDoublingAndKeepsOrder)
{
    TArray<int> array(2);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(array.Add(i), static_cast<uint32_t>(i));
        capacities.push_back(array.GetCapacity());
    }
    // Starting from 2, storage doubles only when an add finds it full: the third item brings 4,
    // the fifth 8 and the ninth 16.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{2, 2, 4, 4, 8, 8, 8, 8, 16}));
    array.InsertAt(0, -1);
    // The -1 in front has already shifted everything, so index 5 now lies between 3 and 4.
    array.InsertAt(5, 100);
    array.InsertAt(999, 200);  // past the end: appended
    EXPECT_EQ(Items(array), (std::vector<int>{-1, 0, 1, 2, 3, 100, 4, 5, 6, 7, 8, 200}));
    array.RemoveAt(5);
    array.RemoveAt(999);  // ignored
    EXPECT_TRUE(array.Remove(-1));
    EXPECT_FALSE(array.Remove(12345));
    EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 200}));
    EXPECT_EQ(array.Find(200), 9);

    TArray<int> copy = array;
    copy[0] = 42;
    EXPECT_EQ(array[0], 0) << "a copy owns its items";
    TArray<int> moved = std::move(copy);
    EXPECT_EQ(moved[0], 42);

    const uint32_t capacity = array.GetCapacity();
    // Clear drops the items but keeps the storage, while Free gives the storage up too; the array
    // must still accept items afterwards.
    array.Clear();
    EXPECT_TRUE(array.IsEmpty());
    EXPECT_EQ(array.GetCapacity(), capacity);
    array.Free();
    EXPECT_EQ(array.GetCapacity(), 0u);
    array.Add(1);
    EXPECT_EQ(array.GetCount(), 1u);
}

TEST(TArray, DeleteAllFreesEveryBlockAndKeepsStorage)
{
    TArray<char*> names;
    for (int i = 0; i < 20; ++i) {
        // The blocks come from malloc, so they have to be released by free and not by delete.
        char* szName = static_cast<char*>(std::malloc(16));
        std::strcpy(szName, "player");
        names.Add(szName);
    }
    const uint32_t capacity = names.GetCapacity();
    names.DeleteAll();  // the leak checker of the sanitizer build sees a missed block
    EXPECT_EQ(names.GetCount(), 0u);
    EXPECT_EQ(names.GetCapacity(), capacity);
}

TEST(TList, SetAtGrowsWithEmptyEntries)
{
    TList<const char*> list;
    // Writing index 3 of an empty list makes four entries, with 0 to 2 null.
    list.SetAt(3, "d");
    ASSERT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[2], nullptr);
    EXPECT_STREQ(list[3], "d");
    list.SetAt(1, "b");
    EXPECT_EQ(list.GetCount(), 4u);
    EXPECT_STREQ(list[1], "b");
}

std::vector<std::string> g_Reports;
// The sink receives only the text, with no context pointer, so the collected reports have to live
// in a global.
void CollectReport(const char* szText) { g_Reports.emplace_back(szText); }

TEST(ErrorReport, GoesOutOncePerRunThroughTheSink)
{
    g_Reports.clear();
    const ErrorReportSink previous = ErrorReport_SetSink(CollectReport);
    ErrorReport_ResetForTests();
    EXPECT_FALSE(ErrorReport_WasReported());
    ErrorReport("first");
    ErrorReport("second");
    ErrorReport(nullptr);
    EXPECT_TRUE(ErrorReport_WasReported());
    EXPECT_EQ(g_Reports, (std::vector<std::string>{"first"}));
    EXPECT_EQ(ErrorReport_SetSink(previous), CollectReport);
    ErrorReport_ResetForTests();
}

}  // namespace
