// The click sounds from the built game pack: which sample each frame's request
// plays on the mixer's dummy output, the lowest id winning within a frame,
// silence without a mixer, and every sample given back by FreeClickSounds.
#include "gui/ClickSounds.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "platform/audio/PlatformAudio.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

int g_nTicks = 0;

CSound* const kAll[] = {&g_sndClickUpDown, &g_sndClickLeftRight, &g_sndClickEnter, &g_sndClickCancel};

class ClickSounds : public ::testing::Test {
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
        ASSERT_NE(s_pPack, nullptr) << "the built Zenthar.dat does not mount";
        g_nTicks = 0;
        g_pfnGuiLoadingTick = [] { ++g_nTicks; };
        ClearGuiSound();
    }
    void TearDown() override
    {
        FreeClickSounds();
        g_pfnGuiLoadingTick = nullptr;
        ClearGuiSound();
        if (Audio_IsStarted())
            Audio_Free();
    }

    // Stops every click, plays the requests of one frame and returns the one
    // sample that sounds (null for silence; a failure when more than one does).
    static const CSound* Frame(std::initializer_list<int> requests)
    {
        for (CSound* p : kAll)
            p->StopAll();
        ClearGuiSound();
        for (int id : requests)
            RequestGuiSound(id);
        PlayGuiSound();
        return Sounding();
    }
    static const CSound* Sounding()
    {
        const CSound* pFound = nullptr;
        for (CSound* p : kAll)
            if (Audio_SampleGetChannels(p->m_hSample, nullptr) > 0) {
                EXPECT_EQ(pFound, nullptr) << "two clicks sound in one frame";
                pFound = p;
            }
        return pFound;
    }

    static inline void* s_pPack = nullptr;
};

TEST_F(ClickSounds, LoadTakesFourSamplesWithOneStepEachAndFreeGivesThemBack)
{
    ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
    LoadClickSounds();
    EXPECT_EQ(g_nTicks, 4);
    for (CSound* p : kAll)
        EXPECT_NE(p->m_hSample, 0u) << "a click sample did not load";
    EXPECT_NE(g_sndClickEnter.m_hSample, g_sndClickCancel.m_hSample);

    const AudioHandle enter = g_sndClickEnter.m_hSample;
    FreeClickSounds();
    for (CSound* p : kAll)
        EXPECT_EQ(p->m_hSample, 0u);
    AudioSampleInfo info{};
    EXPECT_FALSE(Audio_SampleGetInfo(enter, &info)) << "the sample outlived FreeClickSounds";
    FreeClickSounds();  // a second free is harmless

    LoadClickSounds();  // and the sounds load again after a free
    for (CSound* p : kAll)
        EXPECT_NE(p->m_hSample, 0u);
}

TEST_F(ClickSounds, EachFramePlaysItsLowestRequestOnce)
{
    ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
    LoadClickSounds();
    struct Case {
        std::initializer_list<int> requests;
        const CSound* pExpected;
        int32_t pending;
    };
    const Case kCases[] = {
        {{}, nullptr, kGuiSoundNone},
        {{kGuiSoundEnter}, &g_sndClickEnter, kGuiSoundEnter},
        {{kGuiSoundCancel}, &g_sndClickCancel, kGuiSoundCancel},
        {{kGuiSoundHover}, nullptr, kGuiSoundHover},
        {{kGuiSoundLeftRight}, &g_sndClickLeftRight, kGuiSoundLeftRight},
        {{kGuiSoundHover, kGuiSoundEnter}, &g_sndClickEnter, kGuiSoundEnter},
        {{kGuiSoundEnter, kGuiSoundCancel}, &g_sndClickEnter, kGuiSoundEnter},
        {{kGuiSoundLeftRight, kGuiSoundHover, kGuiSoundCancel}, &g_sndClickCancel, kGuiSoundCancel},
        {{kGuiSoundCancel, kGuiSoundLeftRight, kGuiSoundHover}, &g_sndClickCancel, kGuiSoundCancel},
    };
    int row = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(row++);
        EXPECT_EQ(Frame(c.requests), c.pExpected);
        EXPECT_EQ(g_nGuiSound, c.pending) << "playing changed the pending click";
    }
}

TEST_F(ClickSounds, PlayingTwiceWithoutAClearSoundsTwice)
{
    ASSERT_TRUE(Audio_Init(kAudioDeviceNone, 44100));
    LoadClickSounds();
    ASSERT_EQ(Frame({kGuiSoundCancel}), &g_sndClickCancel);
    g_sndClickCancel.StopAll();
    ASSERT_EQ(Sounding(), nullptr);
    PlayGuiSound();
    EXPECT_EQ(Sounding(), &g_sndClickCancel);
    // One voice each: a click cut short by its next play never piles up.
    PlayGuiSound();
    EXPECT_EQ(Audio_SampleGetChannels(g_sndClickCancel.m_hSample, nullptr), 1);
}

TEST_F(ClickSounds, WithoutAMixerEverythingIsSilentAndHarmless)
{
    ASSERT_FALSE(Audio_IsStarted());
    LoadClickSounds();
    EXPECT_EQ(g_nTicks, 4) << "the loading screen still counts its steps";
    for (CSound* p : kAll)
        EXPECT_EQ(p->m_hSample, 0u);
    for (int id : {kGuiSoundEnter, kGuiSoundCancel, kGuiSoundHover, kGuiSoundLeftRight}) {
        ClearGuiSound();
        RequestGuiSound(id);
        PlayGuiSound();
        EXPECT_EQ(g_nGuiSound, id);
    }
    FreeClickSounds();
}

}  // namespace
