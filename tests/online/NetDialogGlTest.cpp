// The net dialog's picture on the gl backend with the built game pack: the
// darkened screen, the frame, the status line, the bar part-way, the turning
// icon and the Cancel button below, compared with a checked-in picture.
#include "tests/gui/GuiGlFixture.h"

#include "foundation/Timer.h"
#include "online/NetDialog.h"

namespace {

class NetDialogGl : public GuiGlFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpGui(kWidth, kHeight)); }
    void TearDown() override
    {
        g_FrameDelta = 1.0f / 60.0f;
        TearDownGui();
    }
    static constexpr uint32_t kWidth = 480;
    static constexpr uint32_t kHeight = 240;
};

}  // namespace

TEST_F(NetDialogGl, TheShownDialogMatchesItsPicture)
{
    CNetDialog dialog;
    dialog.Create(nullptr, {0, 0, kNetDialogWidth, kNetDialogHeight}, "Synchronizing...", true);
    ASSERT_TRUE(dialog.m_bCreated);
    ASSERT_NE(dialog.pFinishTexture, nullptr);
    // Faded in: centred on the screen.
    g_fNetFade = 1.0f;
    dialog.Layout();
    EXPECT_EQ(dialog.m_rcScreen.x1, 40);
    EXPECT_EQ(dialog.m_rcScreen.y1, 84);
    // The first of the two steps done and 0.6 s into the second (shown at once:
    // a frame longer than the follow time).
    dialog.CompleteStep();
    dialog.UpdateProgress(0.6f);
    const float shown = dialog.GetProgress().GetShown();
    EXPECT_GT(shown, 0.5f);
    EXPECT_LT(shown, 0.7f);
    g_FrameDelta = 0.0f;  // the paint moves the bar no further
    g_GameTime = 0.1f;    // the icon turned by 0.8 radians
    GuiRender();
    ExpectMatchesGuiImage(ReadImage(), "net_dialog", 8, kWidth * kHeight / 500);
    dialog.Destroy();
    EXPECT_EQ(dialog.pFinishTexture, nullptr);
    g_fNetFade = 0.0f;
}
