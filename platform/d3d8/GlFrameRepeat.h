// Inside of the gl backend: recognising a frame that repeats the one on
// screen, command for command, so that the backend can leave it undrawn. Each
// clear and draw of a frame gets a signature (its state, parameters, vertex
// and index bytes, and the versions of its textures). When a frame's
// signatures were those of the frame before, the next frame's commands are
// held back while they keep matching; if that frame ends as a repeat, nothing
// is drawn or presented and the window keeps the same picture. The first
// command that differs, or anything that needs the back buffer's pixels, has
// the held commands drawn first, in order, from copies taken when they came.
#pragma once

#include "platform/d3d8/D3DLocal.h"

#include <cstdint>
#include <vector>

// One held command. A draw keeps its own copy of the vertices and indices it
// used (so that a buffer changed after the draw does not change it) and
// binding references on its textures.
struct SHeldCommand
{
    bool bClear = false;
    std::vector<RECT> aRects;
    uint32_t dwFlags = 0;
    D3DCOLOR color = 0;
    float fZ = 0.0f;
    uint32_t dwStencil = 0;

    SDeviceState state{};
    SDrawCall draw{};
    std::vector<uint8_t> aVertices;
    std::vector<uint8_t> aIndices;
    uint32_t adwTextureVersions[kD3DTextureStageCount] = {};
};

class CFrameRepeat
{
public:
    CFrameRepeat() = default;
    CFrameRepeat(const CFrameRepeat&) = delete;
    CFrameRepeat& operator=(const CFrameRepeat&) = delete;
    ~CFrameRepeat();

    // Off: every command is drawn at once (the backend's behaviour without it).
    void Enable(bool bEnabled);

    static uint64_t SignClear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                              uint32_t dwStencil);
    static uint64_t SignDraw(const SDeviceState& state, const SDrawCall& draw);
    static uint64_t SignBackBufferWrite(const RECT& rect, const uint8_t* pSource, int32_t nPitch, uint32_t nBytes);

    // Whether a command with this signature can be held back: the frame so far
    // repeats the last one and this command is the last frame's next one.
    bool CanHold(uint64_t nSignature) const;
    // Whether a texture a draw would hold differs in version from the one an
    // earlier held draw uses (the earlier draw must then be drawn first).
    bool TextureChangedSinceHeld(const SDeviceState& state) const;
    void HoldClear(uint64_t nSignature, const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                   uint32_t dwStencil);
    // False when the draw cannot be copied (indices outside what it names):
    // the caller then draws everything held and this draw at once.
    bool HoldDraw(uint64_t nSignature, const SDeviceState& state, const SDrawCall& draw);
    // A command drawn at once.
    void NoteDrawn(uint64_t nSignature);

    // The held commands, to be drawn now in order; from here on the frame's
    // commands are drawn as they come. The caller releases them (ReleaseHeld).
    std::vector<SHeldCommand> TakeHeld();
    static void ReleaseHeld(std::vector<SHeldCommand>& aHeld);

    // At Present: true when the frame repeats the last one and everything in it
    // was held back; nothing needs drawing or presenting.
    bool FrameRepeats() const;
    // Ends the frame (after FrameRepeats, or after the frame was drawn and presented).
    void EndFrame(bool bRepeated);
    // Forgets the last frame (a reset back buffer, a lost picture) and drops what is held.
    void Forget();

private:
    bool m_bEnabled = false;
    bool m_bHolding = false;                // the commands of this frame are held back
    std::vector<uint64_t> m_aLastFrame;     // signatures of the frame on screen
    std::vector<uint64_t> m_aThisFrame;
    std::vector<SHeldCommand> m_aHeld;
};
