// The tutorials' fixed data and the rules of their hints: three levels of the
// catalogue are tutorials, each with a window text, a picture, a recorded
// demonstration in "Levels\\tutorials.replayDB" and up to five timed hint
// bubbles that point at the table, a ball, a finish circle, a spring or a hole
// while the demonstration plays. Thread: main.
#pragma once

#include "foundation/Vector.h"
#include "gui/TextButton.h"

#include <cstdint>

constexpr int kTutorialCount = 3;
constexpr int kTutorialHintsPer = 5;

// Anchor kinds of a hint.
constexpr int32_t kHintFixed0 = 0;  // a fixed point of the screen
constexpr int32_t kHintFixed1 = 1;
constexpr int32_t kHintBall = 2;
constexpr int32_t kHintFinish = 3;
constexpr int32_t kHintMushroom = 4;
constexpr int32_t kHintHole = 5;

struct TutorialHint {
    char szText[512];       // empty: the record is skipped
    float fStart;           // s of run time
    float fEnd;
    int32_t nAnchorKind;
    int32_t nAnchorIndex;   // into the level's list of that kind
};

// The tutorial window's buttons: "Watch replay" (or "Replay again") and "Play".
extern CTextButton g_TutorialWatchButton;
extern CTextButton g_TutorialPlayButton;

extern const uint32_t g_TutorialLevelIDs[kTutorialCount];
extern const char g_szTutorialTitles[kTutorialCount][32];
extern const char g_szTutorialTexts[kTutorialCount][256];
extern const TutorialHint g_TutorialHints[kTutorialCount][kTutorialHintsPer];

// The tutorial a level id is, or -1.
int Tutorial_Find(uint32_t dwLevelID);
// A hint's opacity at the run time: rising over 0.3 s after its start and
// falling over 0.3 s before its end, 1 between; 0 or below when not shown.
float Tutorial_HintFade(const TutorialHint& hint, float runTime);
// The world point a hint of an object kind points at (the table's own
// coordinates; a ball's point lies twice its radius up). The index is limited
// to the last object of the list. False for a fixed anchor or an empty list.
bool Tutorial_HintAnchor(const TutorialHint& hint, Vec3* pPoint);
// The hints of the current tutorial at the run time, over the world drawn this frame.
void Tutorial_DrawHints(int tutorial, float runTime);
