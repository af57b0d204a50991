// The input layer: the scan-code table, acquire and focus rules on the
// scripted devices, joystick ranges, and the plug-in folder and file checks.
#include "platform/input/DikCodes.h"
#include "platform/input/PlatformInput.h"
#include "platform/input/PluginLibrary.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

// The first loop checks chosen pairs, with 0 expected for keys that have no code. The second walks
// every scan code to show that the table never gives one code to two keys.
TEST(PlatformInput, ScancodesMapToTheirKeysAndNoTwoKeysShareACode)
{
    const struct {
        SDL_Scancode scancode;
        uint8_t dik;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, DIK_ESCAPE}, {SDL_SCANCODE_A, DIK_A},         {SDL_SCANCODE_Z, DIK_Z},
        {SDL_SCANCODE_1, DIK_1},           {SDL_SCANCODE_0, DIK_0},         {SDL_SCANCODE_RETURN, DIK_RETURN},
        {SDL_SCANCODE_KP_ENTER, DIK_NUMPADENTER}, {SDL_SCANCODE_F12, DIK_F12}, {SDL_SCANCODE_UP, DIK_UP},
        {SDL_SCANCODE_RCTRL, DIK_RCONTROL}, {SDL_SCANCODE_SPACE, DIK_SPACE}, {SDL_SCANCODE_KP_0, DIK_NUMPAD0},
        {SDL_SCANCODE_PAGEDOWN, DIK_NEXT}, {SDL_SCANCODE_UNKNOWN, 0},       {SDL_SCANCODE_MUTE, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Input_ScancodeToDik(c.scancode), c.dik) << SDL_GetScancodeName(c.scancode);
    std::set<uint8_t> seen;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        // Many scan codes may give 0, meaning no key, so zeros are left out of the duplicate
        // check.
        const uint8_t dik = Input_ScancodeToDik(scancode);
        if (dik && scancode != SDL_SCANCODE_NONUSHASH) {  // the ISO '#' key shares the backslash key's place
            // insert reports false in second when the code is already in the set, which names the
            // later of two clashing scan codes.
            EXPECT_TRUE(seen.insert(dik).second) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
        }
    }
    // An empty table would pass the loop above without a single insert, so the count shows that it
    // is really filled.
    EXPECT_GT(seen.size(), 100u);
}

// The steps depend on their order: each expected result follows from the acquire and focus state
// that the previous calls left behind.
TEST(PlatformInput, DevicesNeedTheFocusAndAreLostWithIt)
{
    ASSERT_EQ(Input_Startup(), kInputOk);
    InputScript_Enable(true);
    uint8_t keys[256] = {};
    EXPECT_EQ(Input_ReadKeyboard(keys), kInputErrNotAcquired);
    EXPECT_EQ(Input_Acquire(EInputDevice::Keyboard), kInputOk);
    // Acquiring a device that is already held gives its own result, distinct from both success and
    // failure.
    EXPECT_EQ(Input_Acquire(EInputDevice::Keyboard), kInputNoEffect);
    InputScript_SetKey(DIK_Q, true);
    ASSERT_EQ(Input_ReadKeyboard(keys), kInputOk);
    // A held key reads as 0x80, the high bit of its byte, not as 1.
    EXPECT_EQ(keys[DIK_Q], 0x80);
    InputScript_SetFocus(false);
    // The mark 7 is neither 0 nor 0x80, so a failed read that cleared or refilled the buffer would
    // be noticed.
    keys[DIK_Q] = 7;
    EXPECT_EQ(Input_ReadKeyboard(keys), kInputErrInputLost);
    EXPECT_EQ(keys[DIK_Q], 7) << "a failed read leaves the buffer";
    EXPECT_EQ(Input_Acquire(EInputDevice::Keyboard), kInputErrNoFocus);

    // Mouse motion counts only while acquired, and a read takes it.
    InputScript_SetFocus(true);
    // This motion comes before the mouse is acquired and must be dropped. The read below expects 3
    // + 1 = 4 in lX; counting this move would give 9.
    InputScript_MoveMouse(5, 5, 0);
    ASSERT_EQ(Input_Acquire(EInputDevice::Mouse), kInputOk);
    InputScript_MoveMouse(3, -2, -240);
    InputScript_MoveMouse(1, 0, 0);
    InputMouseState mouse{};
    ASSERT_EQ(Input_ReadMouse(&mouse), kInputOk);
    EXPECT_EQ(mouse.lX, 4);
    EXPECT_EQ(mouse.lY, -2);
    EXPECT_EQ(mouse.lZ, -240);
    // Nothing moved since the last read, so a total of 0 shows that the first read used the motion
    // up.
    ASSERT_EQ(Input_ReadMouse(&mouse), kInputOk);
    EXPECT_EQ(mouse.lX, 0);
    InputScript_Enable(false);
    Input_Shutdown();
}

// One scripted joystick is taken through start, open, range, acquire and poll, and is then
// unplugged while still held.
TEST(PlatformInput, JoystickAxesAreScaledToTheirRange)
{
    InputScript_Enable(true);
    // The button mask 0x5 is binary 101, so buttons 0 and 2 are down and button 1 is up, as the
    // state checks below expect.
    InputScript_SetJoystick(true, -32768, 32767, 0x5);
    EXPECT_EQ(Input_JoystickCount(), 0) << "no joystick before joystick access is started";
    ASSERT_EQ(Input_JoystickStartup(), kInputOk);
    // With access started but no stick present, the count is still 0 and opening index 0 gives
    // null.
    InputScript_SetJoystick(false, 0, 0, 0);
    EXPECT_EQ(Input_JoystickCount(), 0);
    EXPECT_EQ(Input_JoystickOpen(0), nullptr);
    InputScript_SetJoystick(true, -32768, 32767, 0x5);
    ASSERT_EQ(Input_JoystickCount(), 1);
    InputJoystick* pJoystick = Input_JoystickOpen(0);
    ASSERT_NE(pJoystick, nullptr);
    EXPECT_EQ(Input_JoystickSetRange(pJoystick, 0, -1000, 1000), kInputOk);
    EXPECT_EQ(Input_JoystickSetRange(pJoystick, 1, -1000, 1000), kInputOk);
    // Axes 0 and 1 took a range above; axis 2 is refused.
    EXPECT_EQ(Input_JoystickSetRange(pJoystick, 2, -1000, 1000), kInputErrFail);
    EXPECT_EQ(Input_JoystickPoll(pJoystick), kInputErrNotAcquired);
    ASSERT_EQ(Input_JoystickAcquire(pJoystick), kInputOk);
    // The raw span of 65535 steps maps onto 2000. For 16384, 49152 * 2000 / 65535 is about
    // 1500.02, and less 1000 that gives 500. For -1 the result is about -0.015, which must come
    // out as 0, so cutting the offset 999.98 down to 999 before subtracting would give -1 and
    // fail.
    const struct {
        int32_t raw;
        int32_t scaled;
    } cases[] = {{-32768, -1000}, {32767, 1000}, {0, 0}, {-1, 0}, {16384, 500}};
    for (const auto& c : cases) {
        InputScript_SetJoystick(true, c.raw, c.raw, 0x5);
        // The poll comes after the script change and before the state is read, so each row sees
        // its own raw value.
        ASSERT_EQ(Input_JoystickPoll(pJoystick), kInputOk);
        InputJoystickState state{};
        ASSERT_EQ(Input_JoystickGetState(pJoystick, &state), kInputOk);
        EXPECT_EQ(state.lX, c.scaled) << c.raw;
        EXPECT_EQ(state.rgbButtons[0], 0x80);
        EXPECT_EQ(state.rgbButtons[1], 0);
        EXPECT_EQ(state.rgbButtons[2], 0x80);
    }
    InputScript_SetJoystick(false, 0, 0, 0);
    // Unplugging turns the poll of an acquired joystick into a lost-input error, and acquiring it
    // again fails while it is absent.
    EXPECT_EQ(Input_JoystickPoll(pJoystick), kInputErrInputLost);
    EXPECT_EQ(Input_JoystickAcquire(pJoystick), kInputErrFail);
    Input_JoystickClose(pJoystick);
    Input_JoystickShutdown();
    EXPECT_EQ(Input_JoystickCount(), 0);
    InputScript_Enable(false);
}

TEST(PluginLibrary, OnlyAbsolutePathsAreLoaded)
{
    char error[256] = {};
    // The system loader can find a bare name like this on its own search path, so the refusal has
    // to come from the path check, as the error text confirms.
    EXPECT_EQ(Plugin_Load("libm.so.6", error, sizeof(error)), nullptr);
    EXPECT_STREQ(error, "not an absolute path");
    // The error buffer may be left out, and the load still just returns null.
    EXPECT_EQ(Plugin_Load("./ZentharController_X.so"), nullptr);
    EXPECT_EQ(Plugin_Load("/nonexistent/ZentharController_X.so", error, sizeof(error)), nullptr);
    EXPECT_NE(error[0], '\0');
    EXPECT_EQ(Plugin_GetSymbol(nullptr, "Start"), nullptr);
    // Freeing null must be harmless; the loop over refused files below relies on it.
    Plugin_Free(nullptr);
}

TEST(PluginLibrary, TheProgramsFolderIsTheExecutablesNotTheCurrentOne)
{
    char folder[4096];
    ASSERT_TRUE(Plugin_GetProgramFolder(folder, sizeof(folder)));
    char real[PATH_MAX];
    // realpath resolves links and relative parts, so both folders are compared in the same form.
    ASSERT_NE(realpath(ZENTHAR_TEST_PROGRAM_DIR, real), nullptr);
    EXPECT_STREQ(folder, real);
    char current[4096];
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    // The current folder is now the root, so an answer built from it would no longer match.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_TRUE(Plugin_GetProgramFolder(folder, sizeof(folder)));
    EXPECT_STREQ(folder, real);
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(chdir(current), 0);
    // Four bytes hold three characters and the terminator, too few for the folder's path, so the
    // call must report failure.
    char tiny[4];
    EXPECT_FALSE(Plugin_GetProgramFolder(tiny, sizeof(tiny)));
}

TEST(PluginLibrary, LinksAndFilesThatOtherUsersCanChangeAreRefused)
{
    char scratch[] = "/tmp/zenthar-plugins-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string folder = scratch;
    auto copy = [&](const char* szName, mode_t mode) {
        const std::string to = folder + "/" + szName;
        std::ifstream in(ZENTHAR_TEST_PLUGIN, std::ios::binary);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before chmod. Setting the mode afterwards also makes it exact whatever the
        // umask is, and lets a 0500 file be written first.
        std::ofstream(to, std::ios::binary) << in.rdbuf();
        EXPECT_EQ(chmod(to.c_str(), mode), 0);
        return to;
    };
    struct Case {
        std::string path;
        const char* szRefusal;  // null: loaded
    };
    // The copies are made while this list is built. Mode 0775 adds the group write bit (020) and
    // 0757 the write bit for others (002); 0755 and 0500 have neither and load.
    std::vector<Case> cases = {
        {copy("Own.so", 0755), nullptr},
        {copy("ReadOnly.so", 0500), nullptr},
        {copy("GroupWritable.so", 0775), "other users may write it"},
        {copy("WorldWritable.so", 0757), "other users may write it"},
        {folder + "/Link.so", "a symbolic link"},
        {folder, "not a plain file"},
    };
    // The link's row only named a path until now; the link must exist before the loop, and its
    // target is a file that loads when named directly.
    ASSERT_EQ(symlink((folder + "/Own.so").c_str(), (folder + "/Link.so").c_str()), 0);
    // Giving a file to another owner normally needs root, so this row is added only then.
    if (geteuid() == 0) {
        const std::string foreign = copy("Foreign.so", 0755);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({foreign, "belongs to another user"});
    }
    for (const Case& c : cases) {
        char error[256] = {};
        PluginLibrary* pLibrary = Plugin_Load(c.path.c_str(), error, sizeof(error));
        if (c.szRefusal) {
            EXPECT_EQ(pLibrary, nullptr) << c.path;
            EXPECT_STREQ(error, c.szRefusal) << c.path;
        } else {
            ASSERT_NE(pLibrary, nullptr) << c.path << ": " << error;
            EXPECT_NE(Plugin_GetSymbol(pLibrary, "GetZentharControllerName"), nullptr) << c.path;
        }
        Plugin_Free(pLibrary);
        // The folder is itself a row and is left for rmdir, which succeeds only once the files in
        // it are gone.
        if (c.path != folder)
            std::remove(c.path.c_str());
    }
    rmdir(scratch);
}
