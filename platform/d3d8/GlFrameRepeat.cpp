// Signatures of a frame's commands and the commands held back while a frame
// repeats the one on screen (see GlFrameRepeat.h).
#include "platform/d3d8/GlFrameRepeat.h"

#include <algorithm>
#include <cstring>

namespace
{
// Above this many bytes a buffer's contents are signed by one hash per version
// instead of per draw: large buffers are the static meshes, drawn often.
constexpr uint32_t kLargeBuffer = 64 * 1024;

// A 64-bit hash over bytes, eight at a time. Frames compare by these; a
// collision would let one changed frame go unshown, once in 2^64.
class CHash
{
public:
    void Add(const void* pData, size_t nBytes)
    {
        // Bytes are taken eight at a time and what is left over, 0 to 7 bytes, goes in as one last
        // word. A 12-byte input mixes one full word, then a word holding 4 bytes.
        const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
        for (; nBytes >= 8; nBytes -= 8, pBytes += 8)
        {
            uint64_t nWord;
            std::memcpy(&nWord, pBytes, 8);
            Mix(nWord);
        }
        uint64_t nTail = 0;
        std::memcpy(&nTail, pBytes, nBytes);
        // The tail is mixed even when it is empty, with its byte count in the top byte. Without
        // the count, a tail of one zero byte and one of two zero bytes would hash alike.
        Mix(nTail ^ (static_cast<uint64_t>(nBytes) << 56));
    }
    template <class T>
    void AddValue(const T& value)
    {
        // Hashes the object's raw bytes, so T must be a plain value: a pointer inside it would be
        // signed as an address, not as what it points to.
        Add(&value, sizeof value);
    }
    uint64_t Value() const
    {
        // Works on a copy of the state, so more can be added after a value has been read.
        uint64_t n = m_nState;
        n ^= n >> 33;
        n *= 0xFF51AFD7ED558CCDull;
        n ^= n >> 33;
        return n;
    }

private:
    void Mix(uint64_t nWord)
    {
        // The multiplication carries low bits upwards and the shift brings high bits back down, so
        // the result depends on the order of the words as well as on their values.
        m_nState = (m_nState ^ nWord) * 0x9E3779B97F4A7C15ull;
        m_nState ^= m_nState >> 29;
    }
    uint64_t m_nState = 0x243F6A8885A308D3ull;
};

// The whole of a large buffer, once per version of it.
template <class TBuffer>
uint64_t LargeBufferHash(const TBuffer& buffer)
{
    struct SCached
    {
        uint32_t nId = 0;
        uint32_t nVersion = 0;
        uint64_t nHash = 0;
    };
    // Each buffer type has its own cache, as this is a static of a template. Within one, ids 3 and
    // 19 share slot 3 and evict each other, which costs a rehash but never gives a wrong hash,
    // because id and version are both checked.
    static SCached s_aCache[16]; // Thread: main
    SCached& cached = s_aCache[buffer.Id() % 16];
    if (cached.nId != buffer.Id() || cached.nVersion != buffer.Version())
    {
        CHash hash;
        hash.Add(buffer.Data(), buffer.Size());
        cached = {buffer.Id(), buffer.Version(), hash.Value()};
    }
    return cached.nHash;
}

const uint8_t* VertexBytes(const SDrawCall& draw)
{
    // A bound buffer wins over caller memory. The result can be null, which HoldDraw checks for.
    return draw.pVertexBuffer ? draw.pVertexBuffer->Data() : draw.pVertexMemory;
}

const uint8_t* IndexBytes(const SDrawCall& draw)
{
    return draw.pIndexBuffer ? draw.pIndexBuffer->Data() : static_cast<const uint8_t*>(draw.pIndexMemory);
}

uint32_t IndexAt(const SDrawCall& draw, const uint8_t* pIndices, uint32_t i)
{
    if (draw.bIndex32)
    {
        uint32_t n;
        // Copied rather than read through a cast pointer, as the bytes need not be aligned. With
        // 16-bit indices, nStartIndex 6 and i 2 read bytes 16 and 17.
        std::memcpy(&n, pIndices + (static_cast<size_t>(draw.nStartIndex) + i) * 4, 4);
        return n;
    }
    uint16_t n;
    std::memcpy(&n, pIndices + (static_cast<size_t>(draw.nStartIndex) + i) * 2, 2);
    return n;
}

// The vertex bytes a draw reads (the vertices its indices name, or its range).
void SignVertices(CHash& hash, const SDrawCall& draw)
{
    const uint8_t* pVertices = VertexBytes(draw);
    if (draw.pVertexBuffer && draw.pVertexBuffer->Size() > kLargeBuffer)
    {
        // The hash covers the whole buffer, so the draw's place in it must be signed separately;
        // otherwise two draws of different parts would look the same.
        hash.AddValue(LargeBufferHash(*draw.pVertexBuffer));
        hash.AddValue(draw.nFirstVertex);
        hash.AddValue(draw.nBaseVertex);
        return;
    }
    if (!draw.bIndexed)
    {
        // Only the bytes are signed here, not their offset: the same vertices written elsewhere in
        // a small buffer give the same signature.
        hash.Add(pVertices + static_cast<size_t>(draw.nFirstVertex) * draw.dwStride,
                 static_cast<size_t>(draw.nVertexCount) * draw.dwStride);
        return;
    }
    // With base vertex 100, lowest index 4, 8 vertices and a stride of 32, this hashes 256 bytes
    // from offset 3328.
    hash.Add(pVertices + (static_cast<size_t>(draw.nBaseVertex) + draw.nMinIndex) * draw.dwStride,
             static_cast<size_t>(draw.nNumVertices) * draw.dwStride);
}

void SignIndices(CHash& hash, const SDrawCall& draw)
{
    const size_t nIndexBytes = draw.bIndex32 ? 4 : 2;
    if (draw.pIndexBuffer && draw.pIndexBuffer->Size() > kLargeBuffer)
    {
        hash.AddValue(LargeBufferHash(*draw.pIndexBuffer));
        hash.AddValue(draw.nStartIndex);
        return;
    }
    // For an indexed draw nVertexCount is the number of indices.
    hash.Add(IndexBytes(draw) + draw.nStartIndex * nIndexBytes, draw.nVertexCount * nIndexBytes);
}
} // namespace

CFrameRepeat::~CFrameRepeat()
{
    ReleaseHeld(m_aHeld);
}

void CFrameRepeat::Enable(bool bEnabled)
{
    m_bEnabled = bEnabled;
    // Starts from nothing in both directions, so commands held before the switch are dropped and
    // none is held until two frames have matched again.
    Forget();
}

uint64_t CFrameRepeat::SignClear(const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color, float fZ,
                                 uint32_t dwStencil)
{
    CHash hash;
    hash.AddValue(uint32_t{1}); // the kind of command
    hash.Add(aRects.data(), aRects.size() * sizeof(RECT));
    hash.AddValue(dwFlags);
    hash.AddValue(color);
    hash.AddValue(fZ);
    hash.AddValue(dwStencil);
    return hash.Value();
}

uint64_t CFrameRepeat::SignDraw(const SDeviceState& state, const SDrawCall& draw)
{
    CHash hash;
    // Clears are signed with 1, draws with 2 and back buffer writes with 3, which keeps equal
    // bytes of different commands apart.
    hash.AddValue(uint32_t{2});
    hash.AddValue(state.adwRender);
    hash.AddValue(state.adwStage);
    hash.AddValue(state.aTransforms);
    hash.AddValue(state.viewport);
    hash.AddValue(state.material);
    // Only enabled lights count, so editing a light that is off does not make the frame look
    // changed.
    for (const auto& entry : state.lights)
        if (entry.second.bEnabled)
        {
            hash.AddValue(entry.first);
            hash.AddValue(entry.second.light);
        }
    for (const CTextureImpl* pTexture : state.apTextures)
    {
        // A texture is signed by id and version instead of its pixels; an empty stage signs as two
        // zeros.
        const uint32_t adwTexture[2] = {pTexture ? pTexture->Id() : 0u, pTexture ? pTexture->Version() : 0u};
        hash.AddValue(adwTexture);
    }
    const uint32_t adwDraw[5] = {static_cast<uint32_t>(draw.type), draw.nVertexCount, draw.dwFvf, draw.dwStride,
                                 (draw.bIndexed ? 1u : 0u) | (draw.bIndex32 ? 2u : 0u)};
    hash.AddValue(adwDraw);
    SignVertices(hash, draw);
    if (draw.bIndexed)
        SignIndices(hash, draw);
    return hash.Value();
}

uint64_t CFrameRepeat::SignBackBufferWrite(const RECT& rect, const uint8_t* pSource, int32_t nPitch, uint32_t nBytes)
{
    CHash hash;
    hash.AddValue(uint32_t{3});
    hash.AddValue(rect);
    const size_t nRow = static_cast<size_t>(rect.right - rect.left) * nBytes;
    // Row by row, so that padding between rows stays out of the hash. The signed offset lets a
    // negative pitch work too.
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        hash.Add(pSource + static_cast<ptrdiff_t>(y - rect.top) * nPitch, nRow);
    return hash.Value();
}

bool CFrameRepeat::CanHold(uint64_t nSignature) const
{
    // The number of commands so far is the position of the next one, so it must match the last
    // frame's signature at that same place. After five commands of a five-command frame, a sixth
    // cannot be held.
    return m_bHolding && m_aThisFrame.size() < m_aLastFrame.size() && m_aLastFrame[m_aThisFrame.size()] == nSignature;
}

bool CFrameRepeat::TextureChangedSinceHeld(const SDeviceState& state) const
{
    for (const SHeldCommand& held : m_aHeld)
    {
        if (held.bClear)
            continue;
        // A held draw executed later would see the texture's present contents, so the version
        // noted when it was held must still be current. All stages are searched, as a texture held
        // on stage 0 may now be bound on stage 1.
        for (uint32_t nStage = 0; nStage < kD3DTextureStageCount; ++nStage)
            for (const CTextureImpl* pTexture : state.apTextures)
                if (pTexture && held.state.apTextures[nStage] == pTexture &&
                    held.adwTextureVersions[nStage] != pTexture->Version())
                    return true;
    }
    return false;
}

void CFrameRepeat::HoldClear(uint64_t nSignature, const std::vector<RECT>& aRects, uint32_t dwFlags, D3DCOLOR color,
                             float fZ, uint32_t dwStencil)
{
    SHeldCommand held;
    held.bClear = true;
    held.aRects = aRects;
    held.dwFlags = dwFlags;
    held.color = color;
    held.fZ = fZ;
    held.dwStencil = dwStencil;
    m_aHeld.push_back(std::move(held));
    // A held command is signed like a drawn one, or the positions CanHold relies on would shift.
    m_aThisFrame.push_back(nSignature);
}

// Copies all the vertices and indices the draw needs, so the caller may reuse its memory
// afterwards. On false nothing has been recorded and no texture binding taken, and the command is
// still the caller's to handle.
bool CFrameRepeat::HoldDraw(uint64_t nSignature, const SDeviceState& state, const SDrawCall& draw)
{
    SHeldCommand held;
    held.draw = draw;
    const uint8_t* pVertices = VertexBytes(draw);
    if (!pVertices)
        return false;
    uint32_t nFirst = draw.nFirstVertex;
    uint32_t nCount = draw.nVertexCount;
    if (draw.bIndexed)
    {
        // The indices, made to count from the lowest vertex they name.
        const uint8_t* pIndices = IndexBytes(draw);
        if (!pIndices)
            return false;
        uint32_t nLow = UINT32_MAX;
        uint32_t nHigh = 0;
        for (uint32_t i = 0; i < draw.nVertexCount; ++i)
        {
            const uint32_t n = IndexAt(draw, pIndices, i);
            nLow = std::min(nLow, n);
            nHigh = std::max(nHigh, n);
        }
        // With no indices the loop leaves nLow at UINT32_MAX, which must not reach the sums below.
        if (draw.nVertexCount == 0)
            nLow = nHigh = 0;
        // Indices 10, 12, 11 with base vertex 100 give nFirst 110 and nCount 3, and are stored as
        // 0, 2, 1.
        nFirst = draw.nBaseVertex + nLow;
        nCount = nHigh - nLow + 1;
        // Computed in 64 bits so that a large index cannot wrap round and pass the test. Caller
        // memory has no known size, so the range the draw declares is its limit.
        const uint64_t nEnd = (static_cast<uint64_t>(draw.nBaseVertex) + nHigh + 1) * draw.dwStride;
        const uint64_t nAvailable = draw.pVertexBuffer
                                        ? draw.pVertexBuffer->Size()
                                        : (static_cast<uint64_t>(draw.nMinIndex) + draw.nNumVertices) * draw.dwStride;
        if (nEnd > nAvailable)
            return false;
        held.aIndices.resize(static_cast<size_t>(draw.nVertexCount) * (draw.bIndex32 ? 4 : 2));
        for (uint32_t i = 0; i < draw.nVertexCount; ++i)
        {
            const uint32_t n = IndexAt(draw, pIndices, i) - nLow;
            if (draw.bIndex32)
                std::memcpy(&held.aIndices[static_cast<size_t>(i) * 4], &n, 4);
            else
            {
                // Fits, since the difference of two 16-bit indices is at most 65535.
                const uint16_t n16 = static_cast<uint16_t>(n);
                std::memcpy(&held.aIndices[static_cast<size_t>(i) * 2], &n16, 2);
            }
        }
        held.draw.pIndexBuffer = nullptr;
        // Points into the command's own array. A held command must therefore be moved, not copied:
        // a copy's pointers would still lead to the original's arrays.
        held.draw.pIndexMemory = held.aIndices.data();
        held.draw.nStartIndex = 0;
        // The base vertex is already part of nFirst, where the copied vertices begin, so keeping
        // it would add it twice.
        held.draw.nBaseVertex = 0;
        held.draw.nMinIndex = 0;
        held.draw.nNumVertices = nCount;
    }
    held.aVertices.assign(pVertices + static_cast<size_t>(nFirst) * draw.dwStride,
                          pVertices + (static_cast<size_t>(nFirst) + nCount) * draw.dwStride);
    held.draw.pVertexBuffer = nullptr;
    held.draw.pVertexMemory = held.aVertices.data();
    held.draw.nFirstVertex = 0;

    held.state = state;
    held.state.pStream = nullptr;
    held.state.pIndices = nullptr;
    for (uint32_t nStage = 0; nStage < kD3DTextureStageCount; ++nStage)
        if (CTextureImpl* pTexture = held.state.apTextures[nStage])
        {
            // Copying the state copied bare pointers; this binding is the one ReleaseHeld gives
            // back.
            pTexture->AddBinding();
            held.adwTextureVersions[nStage] = pTexture->Version();
        }
    m_aHeld.push_back(std::move(held));
    m_aThisFrame.push_back(nSignature);
    return true;
}

void CFrameRepeat::NoteDrawn(uint64_t nSignature)
{
    // For a command that was executed at once: it takes its place in the frame's list with nothing
    // held.
    m_aThisFrame.push_back(nSignature);
}

std::vector<SHeldCommand> CFrameRepeat::TakeHeld()
{
    // Holding stays off for the rest of the frame, so later commands cannot be held behind ones
    // already taken. The texture bindings pass to the caller, who must hand the list to
    // ReleaseHeld.
    m_bHolding = false;
    std::vector<SHeldCommand> aHeld;
    aHeld.swap(m_aHeld);
    // The moved vectors keep their buffers, so the copied draws still point into them.
    return aHeld;
}

void CFrameRepeat::ReleaseHeld(std::vector<SHeldCommand>& aHeld)
{
    for (SHeldCommand& held : aHeld)
        for (CTextureImpl*& pTexture : held.state.apTextures)
            if (pTexture)
            {
                pTexture->ReleaseBinding();
                // Cleared so that a binding cannot be given back twice.
                pTexture = nullptr;
            }
    aHeld.clear();
}

bool CFrameRepeat::FrameRepeats() const
{
    // Comparing sizes is enough when every command went through CanHold, which has matched each
    // signature already. A frame that stops after four of five commands is no repeat.
    return m_bHolding && m_aThisFrame.size() == m_aLastFrame.size();
}

void CFrameRepeat::EndFrame(bool bRepeated)
{
    // Whatever is still held is dropped without being executed, so a frame that must be shown
    // needs TakeHeld first.
    ReleaseHeld(m_aHeld);
    const bool bSame = bRepeated || m_aThisFrame == m_aLastFrame;
    // This frame becomes the one to compare with, and the old list's storage is reused for the
    // next. For frames A, B, B, holding begins with the fourth.
    m_aLastFrame.swap(m_aThisFrame);
    m_aThisFrame.clear();
    // Two frames alike: the next one is likely a third.
    m_bHolding = m_bEnabled && bSame;
}

void CFrameRepeat::Forget()
{
    // The bindings go back before the lists are emptied. m_bEnabled is untouched, so holding can
    // resume once two frames match.
    ReleaseHeld(m_aHeld);
    m_aLastFrame.clear();
    m_aThisFrame.clear();
    m_bHolding = false;
}
