// The narrow interfaces through which the playfield reaches code that lives in
// higher layers or arrives later: the editor's snapping, picking and icons, the
// outline and mesh drawing, collision and finish sounds, the replay recorder,
// input and controllers, options, the level's textures and files, and the
// chart and replay bookkeeping after a run. Each has a null implementation that
// does nothing (and reports "nothing there"), so the world links and runs
// headless; the owners install the real ones at start-up. Thread: main.
#pragma once

#include "foundation/Vector.h"

#include <cstddef>
#include <cstdint>

class CLevelObject;
class CWall;
class CHole;
class CMushroom;
class CMesh;

// Editor grid, pick radius and handle icons.
class IWorldEditor {
public:
    virtual ~IWorldEditor() = default;
    // Rounds x, y and z to the grid when snapping is on.
    virtual void SnapVec3(Vec3* /*point*/) {}
    virtual float SnapScalar(float length) { return length; }
    virtual float SnapAngle(float angle) { return angle; }
    // 0 switches the cursor's grid snapping off while an angle is dragged.
    virtual void SetCursorSnap(int /*bOn*/) {}
    // Pick radius in world units.
    virtual float GetPickRadius() { return 0.2f; }
    virtual void DrawMoveIcon(float /*x*/, float /*y*/, float /*z*/, uint32_t /*colour*/) {}
    virtual void DrawScaleIcon(float /*x*/, float /*y*/, float /*z*/, float /*angle*/, uint32_t /*colour*/) {}
    // A handle label in the debug font, centred 6 px below the point's screen position.
    virtual void DrawHandleLabel(const char* /*szText*/, const Vec3* /*point*/, uint32_t /*colour*/) {}
};

// Outline drawing and the arc segment count of the drawing primitives.
class IWorldDraw {
public:
    virtual ~IWorldDraw() = default;
    virtual void DrawLine3D(const Vec3* /*from*/, const Vec3* /*to*/, uint32_t /*colour*/) {}
    virtual void BeginPolyline() {}
    virtual void AddPolylinePoint(float /*x*/, float /*y*/, float /*z*/, uint32_t /*colour*/) {}
    virtual void DrawPolyline(int /*bClosed*/) {}
    // Segments for an arc of the given radius and angle; at least 1.
    virtual int GetArcSegments(float radius, float angle);
    // Direction of the scene's light (the walls' shadows follow it).
    virtual Vec3 GetLightDir() { return Vec3{0.0f, 0.0f, -1.0f}; }
};

// Meshes of walls, holes and springs (built when a level is shown).
class IWorldMesh {
public:
    virtual ~IWorldMesh() = default;
    virtual void BuildWallMesh(CWall* /*wall*/) {}
    virtual void BuildHoleMesh(CHole* /*hole*/) {}
    virtual void BuildMushroomMesh(CMushroom* /*spring*/) {}
    // Releases an object's embedded mesh part (holes and springs); null is allowed.
    virtual void ReleaseMesh(CMesh* /*mesh*/) {}
};

// Collision, finish and GUI sounds. The real ones stay quiet while g_bSilentSim is set.
class IWorldSound {
public:
    virtual ~IWorldSound() = default;
    virtual void PlayWallHitSound(float /*strength*/) {}
    virtual void PlayBallHitSound(float /*strength*/) {}
    virtual void PlaySpringSound(float /*strength*/) {}
    virtual void PlayFinishedSound() {}
    virtual void RequestGuiSound(int /*sound*/) {}
};

// The replay recorder and player of the run (one per program).
class IWorldReplay {
public:
    virtual ~IWorldReplay() = default;
    virtual int IsPlaying() { return 0; }
    virtual int IsRecording() { return 0; }
    virtual int IsFinished() { return 0; }
    // Once per tick while playing: puts this tick's stored bytes into
    // g_TiltSample (and a key frame into the table and the balls); 0 at the end.
    virtual int PlayFrame() { return 0; }
    // Once per tick while recording: stores g_TiltSample (and key frames).
    virtual int RecordFrame() { return 1; }
    virtual void Finish() {}
    // The recorded run's time in seconds.
    virtual float GetTime() { return 0.0f; }
    virtual void Rewind() {}
};

// Keys, mouse and the active tilt controller.
class IWorldInput {
public:
    virtual ~IWorldInput() = default;
    // Scan codes of the keyboard (0x39 space, 0x2E C, 0x13 R).
    virtual int IsKeyDown(int /*scanCode*/) { return 0; }
    virtual int WasKeyPressed(int /*scanCode*/) { return 0; }
    // Mouse movement of this frame.
    virtual float GetMouseDX() { return 0.0f; }
    virtual float GetMouseDY() { return 0.0f; }
    // Polls the input devices (pending input is dropped by polling twice).
    virtual void Update() {}
    // Index of the active controller; negative when the mouse steers.
    virtual int GetActiveController() { return -1; }
    // The active controller's axes, -1..1.
    virtual float GetControllerX() { return 0.0f; }
    virtual float GetControllerY() { return 0.0f; }
    virtual int WasControllerButtonPressed(int /*button*/) { return 0; }
    // Tells the active controller that a run starts.
    virtual void PlayController() {}
};

// Options the run reads.
class IWorldOptions {
public:
    virtual ~IWorldOptions() = default;
    virtual float GetSensitivity() { return 0.5f; }
    virtual int GetInvertY() { return 0; }
};

// Files for the level loader. The default goes to the file-system root
// (loose files first, then the mounted packs); tests put their own files here.
class IWorldFiles {
public:
    virtual ~IWorldFiles() = default;
    virtual int Exists(const char* szPath);
    // Reads a whole file (opened with "rt") into a block from memAlloc (freed
    // with memFree) of the bytes read plus a terminating 0; null when it cannot
    // be opened. *pSize gets the file's size and *pRead the bytes read.
    virtual char* LoadText(const char* szPath, size_t* pSize, size_t* pRead);
};

// The level's textures and background picture (the texture cache and images).
class IWorldAssets {
public:
    virtual ~IWorldAssets() = default;
    // Takes the ball, mirror and ground textures from the texture cache.
    virtual void LoadTextures(const char* /*szBall*/, const char* /*szMirror*/, const char* /*szGround*/) {}
    // Replaces the background picture; 0 when it could not be loaded (no background then).
    virtual int LoadBackground(const char* /*szPath*/) { return 0; }
    // Releases the textures and deletes the background.
    virtual void Release() {}
};

// The run's outside effects: cursor, charts and replay database.
class IWorldGame {
public:
    virtual ~IWorldGame() = default;
    virtual void SetCursorVisible(int /*bVisible*/) {}
    // Cuts the current level's global chart to the option's length.
    virtual void TruncateGlobalRecords() {}
    // Stores the run's replay in the level's replay database.
    virtual void SaveReplay() {}
    // Reloads the current level's records.
    virtual void RefreshRecords() {}
};

// The hooks in use. Setting null restores the null implementation.
IWorldEditor& World_Editor();
IWorldDraw& World_Draw();
IWorldMesh& World_Mesh();
IWorldSound& World_Sound();
IWorldReplay& World_Replay();
IWorldInput& World_Input();
IWorldOptions& World_Options();
IWorldFiles& World_Files();
IWorldAssets& World_Assets();
IWorldGame& World_Game();

void World_SetEditor(IWorldEditor* pHooks);
void World_SetDraw(IWorldDraw* pHooks);
void World_SetMesh(IWorldMesh* pHooks);
void World_SetSound(IWorldSound* pHooks);
void World_SetReplay(IWorldReplay* pHooks);
void World_SetInput(IWorldInput* pHooks);
void World_SetOptions(IWorldOptions* pHooks);
void World_SetFiles(IWorldFiles* pHooks);
void World_SetAssets(IWorldAssets* pHooks);
void World_SetGame(IWorldGame* pHooks);
