// The editor state: entry, exit, the per-frame driver, the editing step's
// keys and mouse rules, and the edit view's drawing.
#include "editor/LevelEditor.h"

#include "app/StateMachine.h"
#include "editor/CursorWnd.h"
#include "editor/EditorCamera.h"
#include "editor/EditorDraw.h"
#include "editor/EditorHandOver.h"
#include "editor/EditorLevel.h"
#include "editor/EditorObjects.h"
#include "editor/EditorSnap.h"
#include "editor/EditorText.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorUndo.h"
#include "editor/LevelDataWnd.h"
#include "editor/LevelWriter.h"
#include "editor/ObjectDataWnd.h"
#include "editor/ObjectDump.h"
#include "foundation/Log.h"
#include "foundation/MathHelpers.h"
#include "foundation/Timer.h"
#include "graphics/DXBase.h"
#include "graphics/Lights.h"
#include "graphics/MatrixStack.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Image.h"
#include "graphics/resources/Primitives.h"
#include "gui/Screen.h"
#include "gui/WindowManager.h"
#include "input/Input.h"
#include "scene/WorldResources.h"
#include "scene/WorldScene.h"
#include "world/Level.h"
#include "world/LevelObject.h"
#include "world/Physics.h"
#include "world/Run.h"
#include "world/WorldHooks.h"

#include <cinttypes>
#include <cstdio>
#include <string>

// Runs the level editor as a game state: Init sets it up, Render drives each frame and Close takes
// it down. While editing, a frame first updates windows, keys, camera and the current drag or
// creation, then draws. The drawing also finds the table cursor under the mouse, so an update
// works with the cursor the last drawing left. captureMode, g_nCameraDrag and g_pCreating carry a
// gesture from frame to frame, and a finished left drag or creation is recorded by PushUndo.
// SetEditorState switches between editing and the play-test.
gsLevelEditor g_LevelEditor;

int g_nEditorState = kEditorStateClosed;
int g_bShowInfo = 0;

namespace {

constexpr uint32_t kClearColour = 0xFF004872;
constexpr uint32_t kHoverColour = 0xFFFFFFFF;
constexpr uint32_t kSelectedColour = 0xFFFF0000;
constexpr uint32_t kOutlineColour = 0xFF7F7F7F;
constexpr uint32_t kCrosshairColour = 0xFF000000;
constexpr uint32_t kCursorCrossColour = 0xFFFF00FF;
constexpr uint32_t kInfoColour = 0xFFFFFFFF;
constexpr uint32_t kVersionColour = 0xFF00FF00;
constexpr float kBallSpriteScale = 1.06f;

// The fixed point of a scale drag: UpdateModify sets it to the snapped cursor at the press, and
// RunCapture uses it until the release, however far the cursor moves.
Vec3 g_vScalePivot{0.0f, 0.0f, 0.0f};

// The windows' side of the editor core.
class CEditorHost final : public IEditorHost {
public:
    void ReleaseMouseCapture() override;
    // The objects of the level have been exchanged, so the panel may not hold on to the one it was
    // showing.
    void ObjectsReplaced() override { g_ObjectDataWnd.ForgetObject(); }
};

CEditorHost g_Host;

// Answers yes for as long as it is installed; Close ends that by setting empty hooks.
int IsEditorScene()
{
    return 1;
}

// The mouse capture that a left drag, a creation or a camera drag took goes
// only when none of them runs any more: ending one must not strand another.
void ReleaseEditorCapture()
{
    // The owner is tested as well, because a capture held by some other window is not the editor's
    // to release.
    if (captureMode == kCaptureNone && g_nCameraDrag == kCameraDragNone && captureWnd == desktopWnd)
        ReleaseCaptureWnd();
}

void CEditorHost::ReleaseMouseCapture()
{
    ReleaseEditorCapture();
}

bool KeysReachEditor()
{
    // A window with the key focus, or a modal box, takes the keys.
    return (!keyFocusWnd || keyFocusWnd == desktopWnd) && !modalWnd;
}

bool Pressed(int scanCode)
{
    return g_Input.WasKeyPressed(scanCode) != 0;
}

bool Held(int scanCode)
{
    return g_Input.IsKeyDown(scanCode) != 0;
}

void HandleKeys()
{
    // These are separate tests, not an else chain, so several keys pressed in the same frame all
    // act, in this order.
    if (Pressed(DIK_I))
        g_bShowInfo = !g_bShowInfo;
    if (Pressed(DIK_U))
        (void)Undo();  // a creation in progress is cancelled first
    if (Pressed(DIK_R))
        (void)Redo();
    if (Pressed(DIK_S))
        snap = !snap;
    if (Pressed(DIK_A))
        EditorCamera_Home();
    if (Pressed(DIK_C))
        DeselectAll();
    if (Pressed(DIK_F3))
        (void)Editor_ReloadLevel();  // an unreadable file changes nothing
    // The save runs only if F2 was pressed, as && stops at the first false operand.
    if (Pressed(DIK_F2) && !SaveEditorLevel(g_szEditorLevel))
        LogPrintf("Editor: '%s' could not be saved\n", g_szEditorLevel);
    if (Pressed(DIK_DELETE)) {
        // Deleting the selection becomes an undo step of its own. A half-made object goes without
        // one, because no snapshot ever held it.
        if (editorMode == kModeModify) {
            DeleteSelectedObjects();
            PushUndo();
        } else if (g_pCreating) {
            CancelCreation();
        }
    }
    // A creation in progress also counts as a capture. Changing to Modify then would strand
    // g_pCreating, as UpdateCreating would no longer run to finish it.
    if (Pressed(DIK_SPACE) && captureMode == kCaptureNone) {
        if (g_EditorToolbar.m_bCreated)
            g_EditorToolbar.CheckModify();
        editorMode = kModeModify;
    }
}

// A left drag ends when its release reaches the desktop, or once the button
// is seen up at all (a release that went to another window).
bool LeftDragEnds()
{
    return g_bDeskLButtonUp || !g_Input.bMouseDown[0];
}

void RunCapture(const Vec3& delta)
{
    bool bEnded = false;
    switch (captureMode) {
    case kCaptureHandles:
        // Handles follow the position of the cursor, while a move and a scale use its step since
        // the last frame and add up over the drag. In each case the step comes before the release
        // test, so the movement of the last frame still counts.
        Editor_MoveHandles(&g_vCursor);
        if (LeftDragEnds()) {
            Editor_ReleaseHandles();
            bEnded = true;
        }
        break;
    case kCaptureMove:
        Editor_TranslateSelection(&delta);
        bEnded = LeftDragEnds();
        break;
    case kCaptureScale:
        Editor_ScaleSelection(&g_vScalePivot, Editor_ScaleFactor(delta.y));
        bEnded = LeftDragEnds();
        break;
    // A creation lands here too; UpdateCreating does its work.
    default:
        break;
    }
    if (bEnded) {
        // The mode is cleared first, since ReleaseEditorCapture does nothing while it is set. The
        // snapshot comes once at the end, so a whole drag is undone in one step.
        captureMode = kCaptureNone;
        ReleaseEditorCapture();
        PushUndo();
    }
}

void UpdateModify(bool bCtrl, bool bShift, bool bAlt)
{
    CLevelObject* hovered = Editor_FindHovered(&g_vCursor, g_fPickRadius);
    // While a left drag runs, no object is lit and no new press is taken.
    if (captureMode != kCaptureNone)
        return;
    // An object that lies behind a window is not lit, because hoverWnd is then that window.
    if (hovered && hoverWnd == desktopWnd)
        hovered->bHover = 1;
    if (!g_bDeskLButtonDown)
        return;
    // One press starts one action, chosen in this order: Ctrl toggles the hovered object, Shift
    // moves the selection, Alt scales it, and a plain press takes a handle if one is in reach.
    // Handles therefore win over an object under the same cursor.
    if (bCtrl) {
        if (hovered)
            hovered->bSelected = !hovered->bSelected;
    } else if (bShift) {
        CaptureDesktop();
        captureMode = kCaptureMove;
    } else if (bAlt) {
        CaptureDesktop();
        captureMode = kCaptureScale;
        g_vScalePivot = g_vSnapCursor;
    } else if (Editor_PickHandles(&g_vCursor)) {
        CaptureDesktop();
        captureMode = kCaptureHandles;
    } else {
        // A plain press replaces the selection, so a press on an empty spot just clears it.
        DeselectAll();
        if (hovered)
            hovered->bSelected = 1;
    }
}

void UpdateCreating()
{
    // The last argument is 0 for a cursor movement and 1 for a click, so the unfinished object can
    // follow the mouse between clicks.
    if (captureMode == kCaptureCreate && g_pCreating)
        (void)g_pCreating->CreateStep(g_vCursor.x, g_vCursor.y, g_vCursor.z, 0);
    if (!g_bDeskLButtonDown)
        return;
    captureMode = kCaptureCreate;
    CaptureDesktop();
    if (!g_pCreating) {
        // The first click makes the object at the snapped cursor and then goes on to the click
        // step below, so an object whose step returns 0 at once is finished by that same click.
        CLevelObject* obj = EditorMode_CreateObject(editorMode, &g_vSnapCursor);
        // An object that the level lists refuse has no owner yet and is deleted here. The capture
        // taken above is then given back, so the next click starts afresh.
        if (obj && !AddToLevelLists(obj)) {
            delete obj;
            obj = nullptr;
        }
        if (!obj) {
            captureMode = kCaptureNone;
            ReleaseEditorCapture();
            return;
        }
        g_pCreating = obj;
        g_pCurrentObject = obj;
        RebuildEditorList();
    }
    // 0 means the object is complete: it stops being the current creation and is recorded. Any
    // other result waits for the next click.
    if (g_pCreating->CreateStep(g_vCursor.x, g_vCursor.y, g_vCursor.z, 1) == 0) {
        g_pCreating = nullptr;
        g_pCurrentObject = nullptr;
        captureMode = kCaptureNone;
        ReleaseEditorCapture();
        PushUndo();
    }
}

void UpdateCamera(bool bCtrl)
{
    EditorCamera_Wheel(static_cast<float>(GetWheelDelta(desktopWnd)));
    if (g_nCameraDrag != kCameraDragNone) {
        EditorCamera_Drag();
        if (g_bDeskRButtonUp || !g_Input.bMouseDown[1]) {
            EditorCamera_EndDrag();
            // This leaves the capture in place if a left drag or a creation is still under way.
            ReleaseEditorCapture();
        }
    } else if (g_bDeskRButtonDown) {
        EditorCamera_BeginDrag(bCtrl ? 1 : 0);
        CaptureDesktop();
    }
}

void SetEditLights()
{
    g_vLightDir = Vec3{0.0f, 0.0f, -1.0f};
    const float ambient[4] = {0.0f, 0.8f, 0.85f, 0.9f};  // a, r, g, b
    const float white[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    SetLightAmbient(0, ambient);
    SetLightDiffuse(0, white);
    SetLightSpecular(0, white);
    ApplyLights();
}

void SetEditCamera(int width, int height)
{
    EditorCamera_SetEye(Held(DIK_F12), g_TotalTime);
    // This is height over width, so 800 x 600 gives 0.75; the projection matrix and the cursor
    // projection get the same value.
    const float aspect = static_cast<float>(height) / static_cast<float>(width);
    MatrixMode(kMatrixModeView);
    SetLookAt(&g_vCamEye, &g_vCamAt, &g_vCamUp);
    MatrixMode(kMatrixModeProjection);
    SetPerspective(kEditorFieldOfView, aspect, g_fNearPlane, g_fFarPlane);
    ApplyViewProjection();
    MatrixMode(kMatrixModeModel);
    ResetMatrixStack();
    // This matrix stays pushed when the function returns; DrawEditing pops it at its end.
    PushMatrixIdentity();
    SetViewportLayout(0);
    EditorCamera_SetProjection(kEditorFieldOfView, aspect);
}

uint32_t OutlineColour(const CLevelObject* obj)
{
    // Hover wins over selection, so a selected object under the cursor is drawn white, not red.
    if (obj->bHover)
        return kHoverColour;
    return obj->bSelected ? kSelectedColour : kOutlineColour;
}

void AppendWindow(std::string* pText, const char* szName, const CWindow* window)
{
    // The longest name passed in, "keyFocusWnd", makes a line of 11 + 5 + 16 + 1 = 33 characters,
    // so the buffer cuts nothing.
    char szLine[64];
    std::snprintf(szLine, sizeof szLine, "%s = 0x%016" PRIxPTR "\n", szName, reinterpret_cast<uintptr_t>(window));
    *pText += szLine;
}

}  // namespace

void SetEditorState(int state)
{
    // Asking for the present state only refreshes the windows and the caption. On a real change a
    // running play-test ends before the run is reset, and a new one begins after it, so it starts
    // from the reset run.
    if (state != g_nEditorState) {
        if (g_nEditorState == kEditorStatePlayTest)
            EditorPlayTest_End();
        g_nEditorState = state;
        ResetRun();
        if (state == kEditorStatePlayTest)
            EditorPlayTest_Begin();
    }
    ShowEditorWindows(g_nEditorState == kEditorStateEdit);
    if (g_PlayTestButton.m_bCreated)
        g_PlayTestButton.UpdateText();
}

int32_t gsLevelEditor::Init()
{
    LogPrintf("FUNC:   gsLevelEditor.Init()\n");
    SetPanel(nullptr);
    SwitchScreen(nullptr);
    g_FontGui.Load("Tmap/_font.fnt");
    g_FontGui.SetPixelSnap(1);
    EditorDraw_LoadIcons();
    Vec3Set(&g_vTableTilt, 0.0f, 0.0f, 1.0f);
    Vec3Set(&g_vTiltInput, 0.0f, 0.0f, 1.0f);
    Vec3Set(&g_vGravity, 0.0f, -0.0f, -9.81f);

    // A second session starts from scratch: no capture, drag, current
    // object or remembered panel of the last one.
    EditorCore_Reset();
    // Starting from closed makes the later SetEditorState(kEditorStateEdit) a real change, so that
    // ResetRun is called.
    g_nEditorState = kEditorStateClosed;
    g_bShowInfo = 0;
    World_SetEditor(&g_EditorDrawHooks);
    Editor_SetHost(&g_Host);
    WorldSceneHooks sceneHooks;
    sceneHooks.pfnIsEditor = IsEditorScene;
    WorldScene_SetHooks(sceneHooks);

    (void)Editor_OpenLevel();  // an unreadable level starts an empty table
    // The state is set before the windows are made, because the play-test button takes its caption
    // and the panels their visibility from it.
    SetEditorState(kEditorStateEdit);
    CreateEditorWindows();
    InitLevelScene();
    TimerInit();
    g_fRunTime = 0.0f;
    g_Input.Update();
    g_Input.Update();
    // Render makes no update while the screen fades, so this one pass gives the windows and the
    // editing state their first values.
    UpdateEditing();
    FadeIn();
    return 0;
}

int32_t gsLevelEditor::Close()
{
    LogPrintf("FUNC:   gsLevelEditor.Close()\n");
    // A running play-test is ended here, while its level and windows still exist.
    SetEditorState(kEditorStateClosed);
    DestroyEditorWindows();
    FreeLevelSounds();
    Editor_CloseLevel();  // the history and the level's objects, textures and background
    EditorDraw_ReleaseIcons();
    if (g_pBackground) {
        delete g_pBackground;
        g_pBackground = nullptr;
    }
    g_FontGui.Release();
    EditorCore_Reset();
    // The hooks and the host are taken out after the level is closed, as that may still report
    // through them.
    World_SetEditor(nullptr);
    Editor_SetHost(nullptr);
    WorldScene_SetHooks(WorldSceneHooks{});
    return 0;
}

int32_t gsLevelEditor::Render()
{
    TimerUpdate();
    g_Input.Update();
    // Without the input devices (the window lost the focus) the last frame's
    // presses and key edges would be read again and repeat an editing step.
    const bool bInput = g_Input.bActive != 0;
    // During a fade the updates stand still, but the frame is still drawn and the windows slide.
    if (bInput && !Editor_IsFading()) {
        if (g_nEditorState == kEditorStateEdit) {
            UpdateEditing();
        } else {
            // The windows are served in a play-test too; otherwise the button back to the editor
            // could not be clicked.
            GuiFrameMove();
            g_ObjectDataWnd.UpdatePanel();
            EditorPlayTest_Frame();
        }
    }
    // The state is read again because a click handled above may have switched it; the frame is
    // then drawn in the new state.
    if (g_nEditorState == kEditorStatePlayTest) {
        EditorPlayTest_Draw();
        LayoutEditorWindows();
        GuiRender();
    } else {
        DrawEditing();
    }
    if (g_FontDebug.IsLoaded()) {
        g_FontDebug.SetAlign(1);
        g_FontDebug.DrawText(g_szEditorLevel, static_cast<float>(g_dwScreenWidth) * 0.5f,
                             static_cast<float>(g_dwScreenHeight) - 20.0f, 0);
        // The alignment goes back to 0, so that the text printed after the centred level path
        // starts at the left.
        g_FontDebug.SetAlign(0);
        if (g_bShowInfo) {
            g_FontDebug.SetColor(kVersionColour);
            g_FontDebug.SetCursor(0.0f, 0.0f);
            g_FontDebug.Printf("ZENTHAR v0.02\nfps: %.0f\n", static_cast<double>(Timer_GetSmoothedFrameRate()));
        }
    }
    return 0;
}

void gsLevelEditor::UpdateEditing()
{
    // The windows go first, as a click on them may change the tool or cancel a creation before
    // keys and mouse are looked at.
    GuiFrameMove();
    g_ObjectDataWnd.UpdatePanel();
    const bool bShift = Held(DIK_LSHIFT);
    const bool bCtrl = Held(DIK_LCONTROL);
    const bool bAlt = Held(DIK_LMENU);
    if (KeysReachEditor())
        HandleKeys();

    // Snapping is switched on in each update and off again below while a camera drag runs, so it
    // returns by itself once the drag ends.
    g_bCursorSnap = 1;
    Vec3 delta;
    Vec3Sub(&delta, &g_vCursor, &g_vPrevCursor);

    // A camera drag ends before the left capture rules run, so that its end
    // never takes the capture from a left drag that is still under way.
    UpdateCamera(bCtrl);
    RunCapture(delta);

    // A hover lasts for one update: all flags are cleared here, and UpdateModify then sets at most
    // one.
    for (CLevelObject* obj : g_EditorObjects)
        obj->bHover = 0;
    // A drag begun by this press gets its first step in the next update, because RunCapture has
    // already run.
    if (editorMode == kModeModify)
        UpdateModify(bCtrl, bShift, bAlt);
    else
        UpdateCreating();

    if (g_nCameraDrag != kCameraDragNone)
        g_bCursorSnap = 0;
    g_pCurrentObject = Editor_FindCurrentObject();
    EditorCamera_Clamp();
    Editor_SyncHandles();
}

void gsLevelEditor::DrawEditing()
{
    const int width = static_cast<int>(g_dwScreenWidth);
    const int height = static_cast<int>(g_dwScreenHeight);
    // Without this test a width of 0 would reach the division for the aspect ratio.
    if (width <= 0 || height <= 0)
        return;
    SetDefaultRenderStates();
    SetEditLights();
    SetEditCamera(width, height);
    if (g_pd3dDevice)
        (void)g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, 1.0f, 0);
    UpdateEditorCamera(width);
    // Holding L shows the table scene as wireframe; solid fill is set again before the windows are
    // drawn.
    if (g_pd3dDevice)
        (void)g_pd3dDevice->SetRenderState(D3DRS_FILLMODE, Held(DIK_L) ? D3DFILL_WIREFRAME : D3DFILL_SOLID);

    PushMatrixIdentity();
    MultMatrix(&g_matTable);
    for (CBall* ball : g_Balls) {
        // The height is set to 0, so the sprite lies in the table plane whatever z the ball has.
        const Vec3 point{ball->vPos.x, ball->vPos.y, 0.0f};
        DrawProjectedSprite(g_pBallTexture, &point, ball->R * kBallSpriteScale, 0xFFFFFFFF, 0xFF000000);
    }
    // This is done while the camera and the table matrix of this frame are in place. The next
    // UpdateEditing works with the cursor found here.
    EditorCamera_UpdateCursor(static_cast<float>(g_Input.nCursorX), static_cast<float>(g_Input.nCursorY), width,
                              height);
    for (CLevelObject* obj : g_EditorObjects)
        obj->DrawOutline(OutlineColour(obj), 0.0f);
    // A second pass puts the handles over the outlines of all objects, not just over their own.
    for (CLevelObject* obj : g_EditorObjects)
        obj->DrawHandles();

    Vec3 screen{};
    // The lines cross at the snapped cursor, not at the mouse, and so show where a new object
    // would start.
    ProjectToScreen(&screen, &g_vSnapCursor);
    DrawLine2D(0.0f, screen.y, static_cast<float>(width), screen.y, kCrosshairColour);
    DrawLine2D(screen.x, 0.0f, screen.x, static_cast<float>(height), kCrosshairColour);
    DrawCross3D(&g_vSnapCursor, kCursorCrossColour);
    // The first pop takes off the table matrix pushed above, the second the one that SetEditCamera
    // left.
    PopMatrix();
    PopMatrix();
    if (g_pd3dDevice)
        (void)g_pd3dDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);

    LayoutEditorWindows();
    GuiRender();

    if (g_bShowInfo && g_FontDebug.IsLoaded()) {
        g_FontDebug.SetColor(kInfoColour);
        g_FontDebug.SetCursor(0.0f, 0.0f);
        const std::string info = Editor_InfoText();
        g_FontDebug.DrawText(info.c_str(), 0.0f, 0.0f, 1);
    }
}

std::string Editor_InfoText()
{
    std::string text = "editorMode = ";
    text += EditorMode_GetName(editorMode);
    // The position counts from 0 and the total from 1: after three recorded changes the text reads
    // undo(3/4), and one undo makes it undo(2/4).
    text += "\nundo(";
    EditorText_AppendInt(&text, undo);
    text += "/";
    EditorText_AppendInt(&text, static_cast<long long>(g_UndoHistory.GetCount()));
    text += ")\ncursor = ";
    // The first cursor line is the snapped position on the table, the second the mouse position on
    // the screen.
    EditorText_AppendFixed(&text, g_vSnapCursor.x, 2);
    text += ", ";
    EditorText_AppendFixed(&text, g_vSnapCursor.y, 2);
    text += "\ncursor = ";
    EditorText_AppendInt(&text, g_Input.nCursorX);
    text += ", ";
    EditorText_AppendInt(&text, g_Input.nCursorY);
    text += "\nsnap = ";
    EditorText_AppendInt(&text, snap);
    text += "\ncaptureMode = ";
    EditorText_AppendInt(&text, captureMode);
    text += "\n";
    AppendWindow(&text, "hoverWnd", hoverWnd);
    AppendWindow(&text, "captureWnd", captureWnd);
    AppendWindow(&text, "keyFocusWnd", keyFocusWnd);
    text += DumpObject(g_pCurrentObject);
    return text;
}
