// The controller table: plug-ins loaded from the program's own folder, the
// choice of the active row by name, the per-frame copy, the accelerometer's
// centre, and the joystick's smoothing and its coming back when plugged in again.
#include "input/Controllers.h"

#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "platform/accel/PlatformAccel.h"
#include "platform/input/PlatformInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string LogText()
{
    std::vector<char> text(8192);
    Log_CopyForReport(text.data(), text.size());
    return text.data();
}

void WriteFile(const std::string& path, const char* szText)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fputs(szText, pFile);
    std::fclose(pFile);
}

const std::string kPluginFolder = ZENTHAR_TEST_PLUGIN_DIR;  // the test program's own folder

// The test plug-ins sit beside the test program, as the game's sit beside the
// game; each test has a private position file.
class ControllersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plug-ins as built, whatever the builder's umask: only their owner writes them.
        for (const char* szName : {"A_Fail", "B_Twin", "Broken", "Deluxe", "Test"})
            ASSERT_EQ(chmod((kPluginFolder + "/ZentharController_" + szName + ".so").c_str(), 0755), 0) << szName;
        // A file of the plug-in name that is no library: found, never registered.
        WriteFile(kPluginFolder + "/ZentharController_Text.so", "not a library");
        m_Position = ::testing::TempDir() + "accel_position_" + std::to_string(getpid());
        Accel_SetPath(m_Position.c_str());
        InputScript_Enable(true);
        Controllers_ResetAvailabilityCache();
        SetFrameDelta(0.1f);
    }
    void TearDown() override
    {
        DllControllers_Close();
        InputScript_Enable(false);
        Accel_SetPath(nullptr);
        std::remove(m_Position.c_str());
        std::remove((kPluginFolder + "/ZentharController_Text.so").c_str());
    }

    std::string m_Position;
};

void CopyFile(const std::string& from, const std::string& to, mode_t mode)
{
    FILE* pIn = std::fopen(from.c_str(), "rb");
    ASSERT_NE(pIn, nullptr) << from;
    FILE* pOut = std::fopen(to.c_str(), "wb");
    ASSERT_NE(pOut, nullptr) << to;
    char buffer[4096];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof(buffer), pIn)) > 0)
        ASSERT_EQ(std::fwrite(buffer, 1, count, pOut), count);
    std::fclose(pIn);
    std::fclose(pOut);
    ASSERT_EQ(chmod(to.c_str(), mode), 0);
}

std::vector<std::string> RowNames()
{
    std::vector<std::string> names;
    for (ControllerEntry& entry : g_Controllers)
        names.push_back(FilterControllerName(entry.GetName()));
    return names;
}

}  // namespace

TEST_F(ControllersTest, PluginsWithEveryRequiredExportAreRegisteredAfterTheBuiltInRows)
{
    DllControllers_Init("TestTilt");
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"ThinkPad", "Joystick", "Twin", "Twin", "TiltBoard Deluxe",
                                                    "TestTilt"}));
    EXPECT_EQ(g_nActiveController, 5);
    const std::string log = LogText();
    EXPECT_NE(log.find("found: ZentharController_Broken.so\nloaded: ZentharController_Broken.so\n"
                       "failed: ZentharController_Broken.so\n"),
              std::string::npos);
    EXPECT_NE(log.find("register: ZentharController_Test.so\n"), std::string::npos);
    EXPECT_NE(log.find("found: ZentharController_Text.so\n"), std::string::npos);
    EXPECT_EQ(log.find("loaded: ZentharController_Text.so\n"), std::string::npos);
    EXPECT_EQ(g_Controllers[0].pModule, nullptr);
    EXPECT_NE(g_Controllers[5].pModule, nullptr);
    EXPECT_EQ(g_Controllers[4].ReadButtons, nullptr);

    // Each frame copies the tilt; the buttons give their rising edges.
    PlayController();  // Play counts the run: x = 0.25 a run
    EXPECT_FLOAT_EQ(g_fControllerX, 0.25f);
    EXPECT_FLOAT_EQ(g_fControllerY, -0.5f);
    EXPECT_EQ(g_dwControllerButtons, 1u);
    EXPECT_EQ(g_dwControllerPressed, 1u);
    const uint32_t expected[][2] = {{3, 2}, {2, 0}, {2, 0}, {0, 0}, {1, 1}};
    for (const auto& step : expected) {
        PollController();
        EXPECT_EQ(g_dwControllerButtons, step[0]);
        EXPECT_EQ(g_dwControllerPressed, step[1]);
    }
    PlayController();
    EXPECT_FLOAT_EQ(g_fControllerX, 0.5f);

    DllControllers_Close();
    EXPECT_EQ(g_Controllers.GetCount(), 0u);
    EXPECT_EQ(g_nActiveController, -1);
    PollController();
    EXPECT_FLOAT_EQ(g_fControllerX, 0.0f);
}

TEST_F(ControllersTest, PluginsComeOnlyFromTheProgramsFolderAndFromFilesNoOtherUserCanChange)
{
    const std::string good = kPluginFolder + "/ZentharController_Test.so";
    // Beside the program: a link to a good plug-in, and copies another user could change.
    std::vector<std::string> refused = {"Link", "GroupWritable", "WorldWritable"};
    ASSERT_EQ(symlink(good.c_str(), (kPluginFolder + "/ZentharController_Link.so").c_str()), 0);
    CopyFile(good, kPluginFolder + "/ZentharController_GroupWritable.so", 0775);
    CopyFile(good, kPluginFolder + "/ZentharController_WorldWritable.so", 0757);
    if (geteuid() == 0) {
        CopyFile(good, kPluginFolder + "/ZentharController_Foreign.so", 0755);
        ASSERT_EQ(chown((kPluginFolder + "/ZentharController_Foreign.so").c_str(), 65534, 65534), 0);
        refused.push_back("Foreign");
    }
    // In the current folder: a good plug-in that is not beside the program.
    char scratch[] = "/tmp/zenthar-controllers-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string elsewhere = std::string(scratch) + "/ZentharController_Elsewhere.so";
    CopyFile(good, elsewhere, 0755);
    char oldFolder[4096];
    ASSERT_NE(getcwd(oldFolder, sizeof(oldFolder)), nullptr);
    ASSERT_EQ(chdir(scratch), 0);

    g_LogRing.ResetForTests();
    DllControllers_Init("TestTilt");
    const std::string log = LogText();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"ThinkPad", "Joystick", "Twin", "Twin", "TiltBoard Deluxe",
                                                    "TestTilt"}));
    EXPECT_EQ(g_nActiveController, 5);
    for (const std::string& name : refused) {
        const std::string file = "ZentharController_" + name + ".so";
        EXPECT_NE(log.find("found: " + file + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("loaded: " + file + "\n"), std::string::npos) << log;
        std::remove((kPluginFolder + "/" + file).c_str());
    }
    EXPECT_EQ(log.find("ZentharController_Elsewhere.so"), std::string::npos) << log;
    EXPECT_EQ(chdir(oldFolder), 0);
    std::remove(elsewhere.c_str());
    rmdir(scratch);
}

TEST_F(ControllersTest, NamesAreMatchedFilteredAndTheFirstMatchDecides)
{
    // Matched without the bytes outside 0x20..0x7F, on its first 16 characters; no buttons.
    DllControllers_Init("TiltBoard Deluxe");
    EXPECT_EQ(g_nActiveController, 4);
    PollController();
    EXPECT_FLOAT_EQ(g_fControllerY, -0.5f);
    EXPECT_EQ(g_dwControllerButtons, 0u);
    DllControllers_Close();

    // The first "Twin" fails to start; the second is never tried.
    DllControllers_Init("Twin");
    EXPECT_EQ(g_nActiveController, -1);
    DllControllers_Close();

    // No stored name: no controller, the mouse tilts.
    for (const char* szName : {"", "Nothing", "testtilt"}) {
        DllControllers_Init(szName);
        EXPECT_EQ(g_nActiveController, -1) << szName;
        PollController();
        EXPECT_EQ(g_fControllerX, 0.0f);
        DllControllers_Close();
    }
    DllControllers_Init(nullptr);
    EXPECT_EQ(g_nActiveController, -1);
}

TEST_F(ControllersTest, FilterKeepsPrintableCharactersUpToSixteen)
{
    const struct {
        const char* szIn;
        const char* szOut;
    } cases[] = {
        {"Joystick", "Joystick"},
        {"\x01\x1F\x80\xFFok", "ok"},
        {"12345678901234567890", "1234567890123456"},
        {"~\x7F ", "~\x7F "},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FilterControllerName(c.szIn), c.szOut) << c.szIn;
    EXPECT_STREQ(FilterControllerName(nullptr), "");
}

TEST_F(ControllersTest, AccelerometerCentresOnItsFirstElevenSamples)
{
    // No driver: not available, and a preferred ThinkPad leaves the mouse in control.
    EXPECT_EQ(ThinkPad_IsAvailable(), 0);
    DllControllers_Init("ThinkPad");
    EXPECT_EQ(g_nActiveController, -1);
    DllControllers_Close();

    WriteFile(m_Position, "(100,-7)\n");
    EXPECT_EQ(ThinkPad_IsAvailable(), 1);
    DllControllers_Init("ThinkPad");
    ASSERT_EQ(g_nActiveController, 0);
    // A laptop held tilted at the start reads as level.
    PollController();
    EXPECT_FLOAT_EQ(g_fControllerX, 0.0f);
    EXPECT_FLOAT_EQ(g_fControllerY, 0.0f);
    // Ten more samples still set the centre: after 11 in all, sums 100 x 6 + 111 x 5 = 1155.
    WriteFile(m_Position, "(111,-7)\n");
    for (int i = 0; i < 5; ++i)
        PollController();
    WriteFile(m_Position, "(100,-7)\n");
    for (int i = 0; i < 5; ++i)
        PollController();
    // Centre a = 1155 / 11 = 105; from now on it stays.
    WriteFile(m_Position, "(169,-7)\n");  // 169 - 105 = 64: half of full scale
    PollController();
    EXPECT_NEAR(g_fControllerX, 1.0f / 3.0f, 1e-5f);  // asin(0.5) x 2 / pi
    EXPECT_NEAR(g_fControllerY, 0.0f, 1e-6f);
    WriteFile(m_Position, "(1000,-300)\n");
    PollController();
    EXPECT_NEAR(g_fControllerX, 1.0f, 1e-5f);  // clamped to a quarter turn
    EXPECT_NEAR(g_fControllerY, -1.0f, 1e-5f);
    // A read that gives nothing is a level table for that frame.
    WriteFile(m_Position, "");
    PollController();
    EXPECT_EQ(g_fControllerX, 0.0f);
    EXPECT_EQ(ThinkPad_IsAvailable(), 1);
}

TEST_F(ControllersTest, JoystickFollowsTheStickOverFiftyMilliseconds)
{
    EXPECT_EQ(Joystick_IsAvailable(), 0);
    InputScript_SetJoystick(true, 32767, -32768, 0x3);
    EXPECT_EQ(Joystick_IsAvailable(), 1);
    DllControllers_Init("Joystick");
    ASSERT_EQ(g_nActiveController, 1);
    SetFrameDelta(0.1f);  // longer than 50 ms: the stick's value at once
    PollController();
    EXPECT_FLOAT_EQ(g_fControllerX, 1.0f);
    EXPECT_FLOAT_EQ(g_fControllerY, 1.0f);  // the y axis points up
    EXPECT_EQ(g_dwControllerButtons, 3u);
    EXPECT_EQ(g_dwControllerPressed, 3u);
    InputScript_SetJoystick(true, 0, 0, 0x2);
    SetFrameDelta(0.025f);  // half of 50 ms: half way
    PollController();
    EXPECT_NEAR(g_fControllerX, 0.5f, 0.001f);
    EXPECT_EQ(g_dwControllerPressed, 0u);
    // Unplugged: tilt 0 for the frame.
    InputScript_SetJoystick(false, 0, 0, 0);
    PollController();
    EXPECT_EQ(g_fControllerX, 0.0f);
    EXPECT_EQ(g_fControllerY, 0.0f);
    PlayController();
    EXPECT_EQ(g_dwControllerButtons, 0u);
}

TEST_F(ControllersTest, AvailabilityIsAskedOnceAndCached)
{
    DllControllers_Init("");
    EXPECT_EQ(AnyControllerAvailable(), 1);  // the test plug-ins say they are
    DllControllers_Close();
    EXPECT_EQ(AnyControllerAvailable(), 1) << "cached for the rest of the run";
}

namespace {

// SDL's virtual joystick stands in for a real one, unplugged and plugged in again.
class VirtualJoystick {
public:
    // Plugs a two-axis, two-button joystick in; false when SDL cannot make one.
    bool Plug()
    {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
        m_nInstance = index < 0 ? -1 : SDL_JoystickGetDeviceInstanceID(index);
        return m_nInstance >= 0;
    }
    void Unplug()
    {
        if (m_pStick)
            SDL_JoystickClose(m_pStick);
        m_pStick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == m_nInstance)
                (void)SDL_JoystickDetachVirtual(i);
        m_nInstance = -1;
    }
    // The stick's position (SDL's range) and button 0; seen with the next update.
    void Set(int16_t x, int16_t y, bool bButton)
    {
        if (!m_pStick)
            for (int i = 0; i < SDL_NumJoysticks() && !m_pStick; ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == m_nInstance)
                    m_pStick = SDL_JoystickOpen(i);
        ASSERT_NE(m_pStick, nullptr) << SDL_GetError();
        EXPECT_EQ(SDL_JoystickSetVirtualAxis(m_pStick, 0, x), 0);
        EXPECT_EQ(SDL_JoystickSetVirtualAxis(m_pStick, 1, y), 0);
        EXPECT_EQ(SDL_JoystickSetVirtualButton(m_pStick, 0, bButton ? 1 : 0), 0);
    }

private:
    SDL_JoystickID m_nInstance = -1;
    SDL_Joystick* m_pStick = nullptr;
};

}  // namespace

TEST_F(ControllersTest, AStoredJoystickStartsBeforeTheInputManagerAndComesBackWhenPluggedInAgain)
{
    // The real joystick layer, with no input manager started: start-up sets the
    // controllers up in the device-ready step, before the input manager opens.
    InputScript_Enable(false);
    VirtualJoystick stick;
    ASSERT_TRUE(stick.Plug()) << SDL_GetError();
    DllControllers_Init("Joystick");
    ASSERT_EQ(g_nActiveController, 1) << "a stored joystick must take control";
    stick.Set(32767, -32768, true);
    PollController();
    EXPECT_FLOAT_EQ(g_fControllerX, 1.0f);
    EXPECT_FLOAT_EQ(g_fControllerY, 1.0f);
    EXPECT_EQ(g_dwControllerButtons, 1u);
    EXPECT_EQ(g_dwControllerPressed, 1u);

    // Unplugged: a level table, frame after frame.
    stick.Unplug();
    for (int frame = 0; frame < 3; ++frame) {
        PollController();
        EXPECT_EQ(g_fControllerX, 0.0f);
        EXPECT_EQ(g_fControllerY, 0.0f);
    }
    // Plugged in again: the same row reads it.
    ASSERT_TRUE(stick.Plug()) << SDL_GetError();
    stick.Set(-32768, 0, false);
    PollController();
    EXPECT_EQ(g_nActiveController, 1);
    EXPECT_FLOAT_EQ(g_fControllerX, -1.0f);
    EXPECT_NEAR(g_fControllerY, 0.0f, 0.001f);
    EXPECT_EQ(g_dwControllerButtons, 0u);
    stick.Unplug();
}
