// The list dialogs driven through the window manager: the drag rule of the
// scroll bars, the wheel on a list's bar, and the file list over a pack of
// the test's own plus a loose folder: names without their folders, a name in
// both places listed once, the sort, walking into a folder and back, Escape,
// OK, and a double click on a file acting as OK.
#include "GuiFrameDriver.h"
#include "GuiTestSupport.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Pack.h"
#include "graphics/DXBase.h"
#include "gui/FileList.h"
#include "gui/ScrollBar.h"
#include "gui/ScrollList.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(ScrollPosFromPoint, MapsThePointOntoTheRange)
{
    const struct {
        const char* szWhat;
        int32_t start, end, point, range, page, minThumb;
        int32_t expect;
    } cases[] = {
        // Track 0..200, 100 rows, 20 shown: thumb 40, free 160, 80 positions.
        {"thumb centre at the top", 0, 200, 20, 100, 20, 26, 0},
        {"thumb centre at the middle", 0, 200, 100, 100, 20, 26, 40},
        {"thumb centre at the bottom", 0, 200, 180, 100, 20, 26, 80},
        {"above the track", 0, 200, -500, 100, 20, 26, 0},
        {"below the track", 0, 200, 5000, 100, 20, 26, 80},
        {"the minimum thumb", 0, 200, 100, 1000, 10, 26, 495},
        {"page equal to the range", 0, 200, 150, 20, 20, 26, 0},
        {"page above the range", 0, 200, 150, 5, 20, 26, 0},
        {"no rows", 0, 200, 150, 0, 0, 26, 0},
        {"a thumb that fills its track", 0, 20, 15, 100, 20, 26, 0},
        {"an empty track", 50, 50, 50, 100, 20, 26, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScrollPosFromPoint(c.start, c.end, c.point, c.range, c.page, c.minThumb), c.expect) << c.szWhat;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A 2 x 2 true-colour TGA, enough for a preview texture.
std::string TinyTga()
{
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 8;
    tga += std::string(16, '\x7f');
    return tga;
}

class ListDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_OldCwd = std::filesystem::current_path();
        m_Root = std::filesystem::temp_directory_path() / ("zenthar_filelist_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_Root);
        std::filesystem::create_directories(m_Root);
        std::filesystem::current_path(m_Root);
        g_dwScreenWidth = 640;
        g_dwScreenHeight = 480;
        g_GameTime = 10.0f;
        g_fLastClickTime = -100.0f;
        GuiInit(640, 480);
        g_GuiLog.clear();
        m_Owner.Create(0, 0, 100, 100, nullptr, GWS_NOFRAME);
    }
    void TearDown() override
    {
        m_List.Destroy();
        m_Owner.Destroy();
        GuiShutdown();
        GuiTestDrainInput();
        g_FileSystem.CloseAll();
        std::filesystem::current_path(m_OldCwd);
        std::error_code error;
        std::filesystem::remove_all(m_Root, error);
        g_dwScreenWidth = g_dwScreenHeight = 0;
    }

    // Loose files in Pics/ and a mounted pack with entries in Pics\ as well.
    void MakeFixture()
    {
        const std::string tga = TinyTga();
        WriteFile(m_Root / "Pics" / "b.tga", tga);
        WriteFile(m_Root / "Pics" / "C.jpg", "jpeg");
        WriteFile(m_Root / "Pics" / "Shared.tga", tga);
        WriteFile(m_Root / "Pics" / "notes.txt", "not a picture");
        WriteFile(m_Root / "Pics" / "sub" / "deep.bmp", "bmp");
        std::vector<PackSourceEntry> entries(4);
        entries[0].name = "Pics\\shared.tga";
        entries[0].data.assign(tga.begin(), tga.end());
        entries[1].name = "Pics\\packonly.bmp";
        entries[1].data = {1, 2, 3};
        entries[2].name = "Pics\\Album";
        entries[2].bFolder = true;
        entries[3].name = "Pics\\Album\\inner.tga";
        entries[3].data.assign(tga.begin(), tga.end());
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(Pack_Build(entries, {}, image, error)) << error;
        WriteFile(m_Root / "fixture.dat", std::string(image.begin(), image.end()));
        ASSERT_NE(g_FileSystem.Mount((m_Root / "fixture.dat").c_str(), nullptr, &g_PackScrambler), nullptr);
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> out;
        for (const FileListEntry& e : m_List.m_aEntries)
            out.push_back(e.bFolder ? "[" + std::string(e.szName) + "]" : e.szName);
        return out;
    }
    // The screen point in the middle of a visible row.
    int RowX() const { return (m_List.m_Body.m_rcScreen.x1 + m_List.m_Body.m_rcScreen.x2) / 2; }
    int RowY(int index) const
    {
        return m_List.m_Body.RowsTop() + index * m_List.m_Body.m_nRowHeight + m_List.m_Body.m_nRowHeight / 2;
    }
    void ClickRow(int index)
    {
        GuiTestFrame(RowX(), RowY(index), "m");
        GuiTestFrame(RowX(), RowY(index), "L");
        GuiTestFrame(RowX(), RowY(index), "l");
    }
    std::vector<GuiEvent> OwnerLog()
    {
        std::vector<GuiEvent> out;
        for (const GuiEvent& e : g_GuiLog)
            if (e.window == "owner")
                out.push_back(e);
        return out;
    }
    // What the dialog told its owner (the owner's hover messages left out).
    std::vector<GuiEvent> DialogLog()
    {
        std::vector<GuiEvent> out;
        for (const GuiEvent& e : OwnerLog())
            if (e.message == GM_DIALOGOK || e.message == GM_DIALOGCANCEL)
                out.push_back(e);
        return out;
    }

    std::filesystem::path m_Root, m_OldCwd;
    CLogWindow m_Owner{"owner"};
    CFileList m_List;
};

}  // namespace

TEST_F(ListDialog, FileListShowsNamesOnceSortedAndWalksFolders)
{
    ASSERT_NO_FATAL_FAILURE(MakeFixture());
    m_List.Open(&m_Owner, {20, 20, 460, 460}, "Pictures", "Pics", "*.jpg;*.tga;*.bmp");
    EXPECT_EQ(modalWnd, &m_List);
    EXPECT_EQ(keyFocusWnd, &m_List);
    // Names without their folders; Shared.tga on disk and shared.tga in the pack
    // once; the pattern list holds for folders as well.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b.tga", "C.jpg", "packonly.bmp", "Shared.tga"}));
    EXPECT_EQ(m_List.m_Body.m_nRowCount, 4);
    EXPECT_STREQ(m_List.m_PathLabel.m_szText, "Pics\\*.jpg;*.tga;*.bmp");
    m_List.Destroy();

    m_List.Open(&m_Owner, {20, 20, 460, 460}, "Everything", "Pics", nullptr);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[Album]", "[sub]", "b.tga", "C.jpg", "notes.txt", "packonly.bmp",
                                                "Shared.tga"}));
    EXPECT_STREQ(m_List.m_PathLabel.m_szText, "Pics\\*.*");
    EXPECT_EQ(m_List.GetChosenName(), nullptr);
    // Centred on the screen.
    EXPECT_EQ(m_List.m_rcScreen.x1 + m_List.m_rcScreen.x2, 640);

    ClickRow(1);  // into the disk folder
    EXPECT_STREQ(m_List.m_szFolder, "Pics\\sub");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[..]", "deep.bmp"}));
    ClickRow(0);  // back up
    EXPECT_STREQ(m_List.m_szFolder, "Pics");
    ClickRow(0);  // into the pack's folder
    EXPECT_STREQ(m_List.m_szFolder, "Pics\\Album");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"[..]", "inner.tga"}));
    ClickRow(0);
    EXPECT_STREQ(m_List.m_szFolder, "Pics");
    EXPECT_EQ(m_List.m_aEntries[0].szName, std::string("Album")) << "no \"..\" at the root";
    EXPECT_TRUE(OwnerLog().empty()) << "the owner hears nothing while the user walks";
}

TEST_F(ListDialog, PickingAFileAndConfirmingReportsItsPath)
{
    ASSERT_NO_FATAL_FAILURE(MakeFixture());
    m_List.Open(&m_Owner, {20, 20, 460, 460}, "Pictures", "Pics", "*.jpg;*.tga;*.bmp");
    ClickRow(0);
    ASSERT_NE(m_List.GetChosenName(), nullptr);
    EXPECT_STREQ(m_List.GetChosenName(), "Pics\\b.tga");
    EXPECT_NE(m_List.m_pPreview, nullptr) << "a picture file is previewed";
    // OK through the window manager: the dialog closes and the owner learns of it.
    const GuiRect& ok = m_List.m_btnOk.m_rcScreen;
    const uint32_t list = GuiParam(&m_List);
    GuiTestFrame((ok.x1 + ok.x2) / 2, (ok.y1 + ok.y2) / 2, "mL");
    EXPECT_FALSE(m_List.m_bCreated);
    EXPECT_EQ(m_List.m_pPreview, nullptr) << "closing gives the preview back";
    EXPECT_EQ(modalWnd, nullptr);
    EXPECT_EQ(DialogLog(), (std::vector<GuiEvent>{{"owner", GM_DIALOGOK, list, 1}}));
    EXPECT_STREQ(m_List.GetChosenName(), "Pics\\b.tga");
}

TEST_F(ListDialog, ADoubleClickOnAFileActsAsOkAndEscapeCancels)
{
    ASSERT_NO_FATAL_FAILURE(MakeFixture());
    m_List.Open(&m_Owner, {20, 20, 460, 460}, "Pictures", "Pics", "*.jpg;*.tga;*.bmp");
    const uint32_t list = GuiParam(&m_List);
    GuiTestFrame(RowX(), RowY(1), "m");
    GuiTestFrame(RowX(), RowY(1), "L", 0.05f);
    GuiTestFrame(RowX(), RowY(1), "l", 0.05f);
    GuiTestFrame(RowX(), RowY(1), "L", 0.05f);  // 0.1 s after the first press
    EXPECT_FALSE(m_List.m_bCreated);
    EXPECT_EQ(DialogLog(), (std::vector<GuiEvent>{{"owner", GM_DIALOGOK, list, 1}}));
    EXPECT_STREQ(m_List.GetChosenName(), "Pics\\C.jpg");

    // A double click on a folder enters it; the second press picks a file of the
    // new rows, and nothing is confirmed.
    g_GuiLog.clear();
    m_List.Open(&m_Owner, {20, 20, 460, 460}, "Everything", "Pics", "*.*");
    GuiTestFrame(RowX(), RowY(1), "L", 0.5f);
    GuiTestFrame(RowX(), RowY(1), "L", 0.05f);
    EXPECT_TRUE(m_List.m_bCreated);
    EXPECT_STREQ(m_List.m_szFolder, "Pics\\sub");
    EXPECT_TRUE(DialogLog().empty());

    // Escape: the owner hears a cancel, exactly as from the Cancel button.
    g_Input.OnKeyDown(27);
    GuiTestFrame(0, 0);
    EXPECT_FALSE(m_List.m_bCreated);
    EXPECT_EQ(DialogLog(), (std::vector<GuiEvent>{{"owner", GM_DIALOGCANCEL, list, 0}}));
}

TEST_F(ListDialog, ClicksOutsideTheOpenDialogReachNoOne)
{
    ASSERT_NO_FATAL_FAILURE(MakeFixture());
    m_List.Open(&m_Owner, {20, 20, 460, 460}, "Pictures", "Pics", "*.*");
    GuiTestFrame(5, 5, "mL");  // on the owner, outside the modal dialog
    GuiTestFrame(5, 5, "l");
    EXPECT_TRUE(OwnerLog().empty());
    EXPECT_TRUE(m_List.m_bCreated);
}

TEST_F(ListDialog, TheWheelAndTheThumbScrollTheRows)
{
    // Forty loose files: more rows than fit.
    for (int i = 0; i < 40; ++i)
        WriteFile(m_Root / "Many" / ("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".lev"), "x");
    m_List.Open(&m_Owner, {20, 20, 460, 460}, "Levels", "Many", "*.lev");
    CListBody& body = m_List.m_Body;
    CScrollThumb& bar = body.m_ScrollBar;
    ASSERT_EQ(body.m_nRowCount, 40);
    ASSERT_GT(body.m_nVisibleRows, 0);
    ASSERT_LT(body.m_nVisibleRows, 40);
    EXPECT_EQ(bar.m_nTotal, 40);
    EXPECT_EQ(bar.m_nVisible, body.m_nVisibleRows);
    // One notch towards the user moves 6 rows; away, back to the top and no further.
    GuiTestFrame(RowX(), RowY(0), "w");
    GuiTestFrame(RowX(), RowY(0));
    EXPECT_EQ(body.m_nFirstRow, 6);
    GuiTestFrame(RowX(), RowY(0), "W");
    GuiTestFrame(RowX(), RowY(0), "W");
    GuiTestFrame(RowX(), RowY(0));
    EXPECT_EQ(body.m_nFirstRow, 0);
    // The thumb dragged to the bottom of its track shows the last rows.
    const int barX = (bar.m_rcScreen.x1 + bar.m_rcScreen.x2) / 2;
    GuiTestFrame(barX, bar.m_rcScreen.y1 + 5, "mL");
    EXPECT_EQ(captureWnd, &bar);
    GuiTestFrame(barX, bar.m_rcScreen.y2 + 50, "m");
    GuiTestFrame(barX, bar.m_rcScreen.y2 + 50, "l");
    EXPECT_EQ(captureWnd, nullptr);
    GuiTestFrame(RowX(), RowY(0));
    EXPECT_EQ(body.m_nFirstRow, 40 - body.m_nVisibleRows);
    // A click on the first visible row picks that row.
    ClickRow(0);
    EXPECT_EQ(body.m_nSelectedRow, 40 - body.m_nVisibleRows);
}
