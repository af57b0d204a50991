// The world's shared resources from the built game pack on the recording
// device, the collision sound picked for each impact and its volume, silence
// while re-simulating, and that every reference and sample taken is given back.
#include "scene/WorldResources.h"

#include "foundation/ErrorReport.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "foundation/Folders.h"
#include "graphics/DXBase.h"
#include "graphics/resources/Primitives.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Image.h"
#include "graphics/Resource.h"
#include "graphics/SurfaceFormat.h"
#include "graphics/resources/Texture.h"
#include "platform/audio/PlatformAudio.h"
#include "platform/d3d8/D3D.h"
#include "platform/d3d8/D3DRecording.h"
#include "platform/d3d8/D3DWindowSetup.h"
#include "platform/os/OsFile.h"
#include "sound/Sound.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"
#include "scene/Mesh.h"
#include "tests/support/RecordingTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks loading, impact sounds and release mostly by counting: g_nTicks counts calls of the
// loading hook, CacheReferences adds up the texture cache, and Playing and PlayingCount ask the
// mixer for each sample's channels. The pack is mounted once for the suite, while each test gets
// its own device and mixer. TearDown lets go of sounds, fonts, textures and bindings before the
// device, so that the device's release can report whatever is left. A test of impacts fills the
// lists with LoadLevelSounds and calls StopAll between hits it wants to judge singly.
int g_nTicks = 0;

// Adds the counts, not the slots: a texture fetched twice sits in one slot but counts as 2. That
// makes a missing or doubled release visible.
uint32_t CacheReferences()
{
    uint32_t total = 0;
    for (const Texture& t : g_TextureCache)
        total += t.m_nRefCount;
    return total;
}

class WorldResources : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_pPack = g_FileSystem.Mount(ZENTHAR_GAME_DIR "/Zenthar.dat", nullptr, &g_PackScrambler);
    }
    static void TearDownTestSuite()
    {
        g_FileSystem.CloseAll();
        s_pPack = nullptr;
    }
    void SetUp() override
    {
        // Asserted here and not at the mount, so each test reports a missing pack and skips its
        // body.
        ASSERT_NE(s_pPack, nullptr) << "the built Zenthar.dat does not mount";
        // The folders are reset after the variable changes, here and again in TearDown, so that no
        // folder found under the old value stays in use.
        setenv("ZENTHAR_DATA_DIR", ZENTHAR_TEST_DATA_DIR, 1);
        Folders_ResetForTests();
        m_PreviousSink = RecordingTestDevice_Prepare();
        // A fatal failure inside a helper only leaves the helper; the wrapper makes SetUp stop as
        // well.
        ASSERT_NO_FATAL_FAILURE(RecordingTestDevice_Create(m_pD3D, m_Window, 800, 600));
        g_dwScreenWidth = 800;
        g_dwScreenHeight = 600;
        g_BackBufferFormat = D3DWindow_TestParams(800, 600).BackBufferFormat;
        ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
        g_bSilentSim = 0;
        g_nTicks = 0;
        // Names one hook and leaves the others at their defaults. The counter is a global because
        // the lambda captures nothing.
        WorldResources_SetHooks(WorldResourceHooks{.pfnLoadingTick = [] { ++g_nTicks; }});
    }
    void TearDown() override
    {
        // Samples are freed while the mixer still runs; Audio_Free comes later.
        FreeLevelSounds();
        World_SetSound(nullptr);
        World_SetAssets(nullptr);
        WorldResources_SetHooks(WorldResourceHooks{});
        g_bSilentSim = 0;
        g_bSimPaused = 0;
        Audio_Free();
        // Fonts hold references to cached textures, so they let go before the cache is reset.
        g_FontSmall.Release();
        g_FontTip.Release();
        g_FontTipSnap.Release();
        TextureCache_ResetForTests();
        // Null if SetUp failed early. A bound texture or vertex stream is still referenced by the
        // device, so both are unbound before the check for leftovers.
        if (g_pd3dDevice) {
            (void)g_pd3dDevice->SetTexture(0, nullptr);
            (void)g_pd3dDevice->SetStreamSource(0, nullptr, 0);
        }
        RecordingTestDevice_Release(m_pD3D, "a device object outlived the world's resources");
        g_dwScreenWidth = 0;
        g_dwScreenHeight = 0;
        ErrorReport_SetSink(m_PreviousSink);
        Resource_ResetRegistryForTests();
        unsetenv("ZENTHAR_DATA_DIR");
        Folders_ResetForTests();
    }

    // Fills the three collision lists as a level's scene start does.
    static void LoadLevelSounds()
    {
        // The order is part of the rule: a harder hit picks a higher index, so Wall1 is for the
        // softest hits and Wall3 for the hardest.
        for (const char* szName : {"Sound/Wall1.wav", "Sound/Wall2.wav", "Sound/Wall3.wav"})
            AddCollisionSound(g_WallSounds, szName);
        // Indices 0 and 1 are the low sounds and 2 to 5 the high ones, again from soft to hard.
        for (const char* szName : {"Sound/Low1.wav", "Sound/Low2.wav", "Sound/Hi1.wav", "Sound/Hi2.wav",
                                   "Sound/Hi3.wav", "Sound/Hi4.wav"})
            AddCollisionSound(g_BallSounds, szName);
        AddCollisionSound(g_SpringSounds, "Sound/Spring1.wav");
    }

    static void StopAll()
    {
        for (TArray<CSound*>* pList : {&g_WallSounds, &g_BallSounds, &g_SpringSounds})
            for (CSound* pSound : *pList)
                pSound->StopAll();
    }

    // The index of the one sample of the list that plays (-1 none, -2 more
    // than one) and that channel's volume.
    static int Playing(TArray<CSound*>& list, int32_t* pVolume)
    {
        int found = -1;
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            // Room for more channels than a collision sample may have at once; the test of a
            // fourth hit shows that the limit is 3.
            AudioHandle channels[8];
            const int n = Audio_SampleGetChannels(list[i]->m_hSample, channels);
            if (n <= 0)
                continue;
            // Two channels of one sample and one channel each of two samples both give -2, so an
            // index of 0 or more means exactly one playback in the list.
            if (n > 1 || found != -1)
                return -2;
            found = static_cast<int>(i);
            int32_t frequency = 0;
            int32_t pan = 0;
            // The volume is written only when a channel was found; the caller sets it beforehand
            // to tell the difference.
            EXPECT_TRUE(Audio_ChannelGetAttributes(channels[0], &frequency, pVolume, &pan));
        }
        return found;
    }

    // Covers the three lists together, so it also finds a sound started from the wrong one.
    static int PlayingCount()
    {
        int total = 0;
        for (TArray<CSound*>* pList : {&g_WallSounds, &g_BallSounds, &g_SpringSounds})
            for (CSound* pSound : *pList)
                total += Audio_SampleGetChannels(pSound->m_hSample, nullptr);
        return total;
    }

    static inline const CFileSystem* s_pPack = nullptr;
    CD3D* m_pD3D = nullptr;
    WindowHandle m_Window{};
    ErrorReportSink m_PreviousSink = nullptr;
};

TEST_F(WorldResources, LoadsEverySharedResourceWithItsTicksAndGivesEveryReferenceBack)
{
    // The second round shows that a release leaves everything ready for another load.
    for (int round = 0; round < 2; ++round) {
        LoadGameResources();
        // One load makes 23 ticks and the counter is not reset, so 23 is expected after the first
        // round and 46 after the second.
        EXPECT_EQ(g_nTicks, 23 * (round + 1));
        EXPECT_TRUE(Os_IsFolder((std::string(GetUserDataFolder()) + "Records").c_str()));
        EXPECT_TRUE(Os_IsFolder((std::string(GetCommonDataFolder()) + "Levels").c_str()));
        EXPECT_TRUE(g_FontSmall.IsLoaded());
        EXPECT_TRUE(g_FontTip.IsLoaded());
        EXPECT_TRUE(g_FontTipSnap.IsLoaded());
        EXPECT_EQ(g_FontTipSnap.m_bPixelSnap, 1u);

        const std::vector<std::pair<Texture*, const char*>> textures = {
            {g_pTexLevelComplete, "levelComplete.tga"}, {g_pTexGo, "go.tga"},
            {g_pTexLine, "line.tga"},                   {g_pTexBallShadow, "ballShadow.tga"},
            {g_pTexMagnet1, "magnet1.tga"},             {g_pTexMagnet2, "magnet2.tga"},
            {g_pTexHole, "hole.tga"},                   {g_pTexSpring, "spring.tga"},
            {g_pTexHelper, "helper.tga"},               {g_pTexReplay, "r.tga"}};
        for (const auto& [pTexture, szName] : textures) {
            ASSERT_NE(pTexture, nullptr) << szName;
            EXPECT_GT(pTexture->m_nWidth, 0u) << szName;
            // Only the file name is compared, and without regard to case.
            EXPECT_STRCASEEQ(TextureFileName(pTexture->m_szFileName), szName);
        }
        // Slot 0 stays empty: the digit pictures start at num1.tga, and the loop below at 1.
        EXPECT_EQ(g_pTexDigits[0], nullptr);
        for (int i = 1; i < kDigitTextures; ++i) {
            ASSERT_NE(g_pTexDigits[i], nullptr) << i;
            EXPECT_STRCASEEQ(TextureFileName(g_pTexDigits[i]->m_szFileName),
                             ("num" + std::to_string(i) + ".tga").c_str());
        }
        EXPECT_NE(g_SoundFinished.m_hSample, 0u);
        ASSERT_NE(g_pScreenImage, nullptr);
        EXPECT_EQ(g_pScreenImage->m_nWidth, 800u);
        EXPECT_EQ(g_pScreenImage->m_nHeight, 600u);

        // The finish circle comes from the loading screen; it is given back here too.
        g_texFinish = GetTexture("Tmap/finish.tga");
        ASSERT_NE(g_texFinish, nullptr);

        ReleaseWorldResources();
        // The list copies the pointers after the release, so it sees the values the release left
        // behind.
        for (const Texture* pTexture : {g_pTexLevelComplete, g_pTexGo, g_pTexLine, g_pTexBallShadow, g_pTexMagnet1,
                                        g_pTexMagnet2, g_pTexHole, g_pTexSpring, g_pTexHelper, g_pTexReplay,
                                        g_texFinish})
            EXPECT_EQ(pTexture, nullptr);
        for (const Texture* pDigit : g_pTexDigits)
            EXPECT_EQ(pDigit, nullptr);
        EXPECT_EQ(g_pScreenImage, nullptr);
        EXPECT_EQ(g_SoundFinished.m_hSample, 0u);
        // Only the three fonts (two of one file) still hold their textures.
        EXPECT_EQ(CacheReferences(), 3u);
        // Released by hand so that the count reaches 0 and the next round starts from nothing.
        g_FontSmall.Release();
        g_FontTip.Release();
        g_FontTipSnap.Release();
        EXPECT_EQ(CacheReferences(), 0u);
    }
}

TEST_F(WorldResources, ReleaseWithoutLoadIsHarmless)
{
    ReleaseWorldResources();
    EXPECT_EQ(CacheReferences(), 0u);
    // The lists were never filled in this test, so freeing has to accept empty ones.
    FreeLevelSounds();
    EXPECT_TRUE(g_WallSounds.IsEmpty());
}

// Which sample plays, and how loud, for each impact kind and strength.
TEST_F(WorldResources, ImpactPicksTheSampleAndVolumeByStrength)
{
    LoadLevelSounds();
    ASSERT_EQ(g_WallSounds.GetCount(), 3u);
    ASSERT_EQ(g_BallSounds.GetCount(), 6u);
    ASSERT_EQ(g_SpringSounds.GetCount(), 1u);
    // An empty sample would stay silent without an error, and the cases expecting silence would
    // pass for the wrong reason.
    for (TArray<CSound*>* pList : {&g_WallSounds, &g_BallSounds, &g_SpringSounds})
        for (CSound* pSound : *pList)
            ASSERT_NE(pSound->m_hSample, 0u);

    enum Kind { Wall, Ball, Spring };
    struct Case {
        Kind kind;
        float strength;
        int index;  // -1: silent
        int32_t volume;
    };
    // Wall and ball volume is strength * 100, at most 100: 0.36 gives 36 and 3.0 gives 100. Pairs
    // such as 0.36 and 0.38, or 0.73 and 0.75, lie on either side of a change of sample, and 0.019
    // and 0.02 on either side of silence. The spring is never silent: its volumes fit 30 + 70 *
    // strength with the strength held between 0.2 and 1, so 0.5 gives 65 and anything up to 0.2
    // gives 44.
    const Case cases[] = {
        {Wall, 0.01f, -1, 0},    {Wall, 0.019f, -1, 0},  {Wall, -1.0f, -1, 0},  {Wall, 0.02f, 0, 2},
        {Wall, 0.36f, 0, 36},    {Wall, 0.38f, 1, 38},   {Wall, 0.5f, 1, 50},   {Wall, 0.73f, 1, 73},
        {Wall, 0.75f, 2, 75},    {Wall, 1.0f, 2, 100},   {Wall, 3.0f, 2, 100},  {Ball, 0.01f, -1, 0},
        {Ball, 0.1f, 0, 10},     {Ball, 0.2f, 1, 20},    {Ball, 0.4f, 2, 40},   {Ball, 0.6f, 3, 60},
        {Ball, 0.75f, 4, 75},    {Ball, 0.95f, 5, 95},   {Ball, 1.0f, 5, 100},  {Ball, 50.0f, 5, 100},
        {Spring, 0.0f, 0, 44},   {Spring, -5.0f, 0, 44}, {Spring, 0.2f, 0, 44}, {Spring, 0.5f, 0, 65},
        {Spring, 1.0f, 0, 100},  {Spring, 9.0f, 0, 100},
    };
    for (const Case& c : cases) {
        // Ends the previous case's sound, which would otherwise turn the result into -2 or raise
        // the total.
        StopAll();
        // The list to look in follows the kind, so that the index can be compared with the table.
        TArray<CSound*>* pList = nullptr;
        switch (c.kind) {
        case Wall:
            PlayWallHitSound(c.strength);
            pList = &g_WallSounds;
            break;
        case Ball:
            PlayBallHitSound(c.strength);
            pList = &g_BallSounds;
            break;
        case Spring:
            PlaySpringSound(c.strength);
            pList = &g_SpringSounds;
            break;
        }
        int32_t volume = -1;
        const int index = Playing(*pList, &volume);
        EXPECT_EQ(index, c.index) << c.kind << " " << c.strength;
        // For a silent case volume is still -1 while the table says 0, so it is compared only when
        // a sample should sound.
        if (c.index >= 0) {
            EXPECT_EQ(volume, c.volume) << c.kind << " " << c.strength;
        }
        // Catches a second sound in one of the other two lists, which Playing does not see.
        EXPECT_EQ(PlayingCount(), c.index >= 0 ? 1 : 0) << c.kind << " " << c.strength;
    }
}

TEST_F(WorldResources, AFourthHitOnABusySampleTakesOverTheOneThatHasPlayedLongest)
{
    LoadLevelSounds();
    for (float strength : {1.0f, 0.8f, 0.9f, 0.75f})  // all "Sound/Wall3.wav"; the loudest is the first
        PlayWallHitSound(strength);
    AudioHandle channels[kCollisionPlaybacks] = {};
    // Four hits leave three channels. The count is asserted so that each handle read below is a
    // real one.
    ASSERT_EQ(Audio_SampleGetChannels(g_WallSounds[2]->m_hSample, channels), kCollisionPlaybacks);
    std::vector<int32_t> volumes;
    for (AudioHandle channel : channels) {
        int32_t frequency = 0;
        int32_t volume = 0;
        int32_t pan = 0;
        ASSERT_TRUE(Audio_ChannelGetAttributes(channel, &frequency, &volume, &pan));
        volumes.push_back(volume);
    }
    // Sorted because the order in which the mixer lists its channels does not matter here. The
    // hits had volumes 100, 80, 90 and 75; the first is gone. Giving up the quietest, 80, would
    // have left 75, 90 and 100.
    std::sort(volumes.begin(), volumes.end());
    EXPECT_EQ(volumes, (std::vector<int32_t>{75, 80, 90})) << "not the quietest, the oldest was taken over";
}

// Re-simulation, empty lists, a silent mixer and the null hook play nothing.
TEST_F(WorldResources, NothingPlaysWhenSoundIsOff)
{
    // Empty lists: silent, however hard.
    PlayWallHitSound(1.0f);
    PlayBallHitSound(1.0f);
    PlaySpringSound(1.0f);

    LoadLevelSounds();
    // From here the calls go through World_Sound(), as the physics makes them, and no longer
    // straight to the functions.
    WorldResources_Install();
    g_bSilentSim = 1;
    for (float s : {0.05f, 0.5f, 1.0f, 100.0f}) {
        World_Sound().PlayWallHitSound(s);
        World_Sound().PlayBallHitSound(s);
        World_Sound().PlaySpringSound(s);
    }
    EXPECT_EQ(PlayingCount(), 0);

    g_bSilentSim = 0;
    // The counterpart to the silence above: with the same lists and hook a hit is heard once the
    // flag is down, so the flag alone was the cause.
    World_Sound().PlayWallHitSound(0.5f);
    EXPECT_EQ(PlayingCount(), 1) << "the installed hook plays";
    StopAll();
    // The lists stay loaded, so the silence that follows comes from the missing hook and not from
    // missing samples.
    World_SetSound(nullptr);
    World_Sound().PlayWallHitSound(0.5f);
    EXPECT_EQ(PlayingCount(), 0) << "the null hook is silent";
    FreeLevelSounds();

    // Without a mixer the samples stay empty and the impacts do nothing.
    Audio_Free();
    // The lists still get their entries, each with a handle of 0, so the play functions meet
    // samples they cannot start.
    LoadLevelSounds();
    for (TArray<CSound*>* pList : {&g_WallSounds, &g_BallSounds, &g_SpringSounds})
        for (CSound* pSound : *pList)
            EXPECT_EQ(pSound->m_hSample, 0u);
    PlayWallHitSound(1.0f);
    PlayBallHitSound(1.0f);
    PlaySpringSound(1.0f);
    FreeLevelSounds();
    // Brings the mixer back as SetUp left it, so TearDown finds one to free.
    ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
}

TEST_F(WorldResources, FreeLevelSoundsPausesAndEmptiesTheListsForTheNextLevel)
{
    for (int level = 0; level < 3; ++level) {
        // Lowered in each round, so the 1 below must come from this round's FreeLevelSounds.
        g_bSimPaused = 0;
        LoadLevelSounds();
        // Two samples are started first, so the lists are freed while they may still be playing.
        PlayBallHitSound(0.5f);
        PlaySpringSound(0.5f);
        FreeLevelSounds();
        EXPECT_EQ(g_bSimPaused, 1);
        EXPECT_TRUE(g_WallSounds.IsEmpty());
        EXPECT_TRUE(g_BallSounds.IsEmpty());
        EXPECT_TRUE(g_SpringSounds.IsEmpty());
        EXPECT_GT(g_BallSounds.GetCapacity(), 0u) << "the lists keep their storage";
    }
}

TEST_F(WorldResources, LevelTexturesAndBackgroundThroughTheAssetHook)
{
    WorldResources_Install();
    // The ball and its mirror image get the same file on purpose, to see one cached texture taken
    // twice.
    World_Assets().LoadTextures("Levels\\ballSprite.tga", "Levels\\ballSprite.tga", "Levels\\tex1.jpg");
    ASSERT_NE(g_pBallTexture, nullptr);
    EXPECT_EQ(g_pBallMirrorTexture, g_pBallTexture) << "one cache slot, two references";
    ASSERT_NE(pGround, nullptr);
    // Two references to the ball sprite and one to the ground.
    EXPECT_EQ(CacheReferences(), 3u);
    ASSERT_EQ(World_Assets().LoadBackground("Levels\\ZentharBack1.jpg"), 1);
    ASSERT_NE(g_pBackground, nullptr);
    EXPECT_EQ(g_pBackground->m_bScreenSized, 1u);
    // A failed load returns 0 and also drops the background that was there, so the old level's
    // picture does not stay on.
    EXPECT_EQ(World_Assets().LoadBackground("Levels\\noSuchBackground.jpg"), 0);
    EXPECT_EQ(g_pBackground, nullptr);
    // Loaded again so that Release has a background to free as well as the three textures.
    ASSERT_EQ(World_Assets().LoadBackground("Levels\\ZentharBack1.jpg"), 1);
    World_Assets().Release();
    EXPECT_EQ(g_pBallTexture, nullptr);
    EXPECT_EQ(g_pBallMirrorTexture, nullptr);
    EXPECT_EQ(pGround, nullptr);
    EXPECT_EQ(g_pBackground, nullptr);
    EXPECT_EQ(CacheReferences(), 0u);
}

}  // namespace
