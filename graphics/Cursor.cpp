// The cursor: shown or hidden, system arrow or hardware cursor, confined in full screen.
#include "graphics/Cursor.h"

#include "graphics/DXBase.h"

#include <vector>

bool g_bCursorVisible = true;

namespace {

constexpr uint32_t kArrowSize = 32;

// The arrow drawn from its outline: a black-edged white arrow, 12 x 19 pixels in a
// 32 x 32 picture, hot spot at the tip.
struct ArrowCursor {
    uint8_t aMask[kArrowSize * 2 * (kArrowSize / 8)];
    CursorImage image;

    ArrowCursor()
    {
        // Row y of the arrow is filled from x = 0 to the edge: widths grow by one per
        // row down to row 11, then the tail narrows to a stem.
        const int kRowWidth[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 7, 7, 7, 4, 4, 3, 2};
        constexpr uint32_t rowBytes = kArrowSize / 8;
        for (uint8_t& byte : aMask)
            byte = 0;
        // AND mask: 1 everywhere (transparent) except the arrow.
        for (uint32_t y = 0; y < kArrowSize; ++y)
            for (uint32_t x = 0; x < kArrowSize; ++x) {
                const bool bInside = y < 19 && static_cast<int>(x) < kRowWidth[y];
                if (!bInside)
                    aMask[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        // XOR mask (the lower half): white inside, black on the edge.
        for (uint32_t y = 0; y < 19; ++y)
            for (uint32_t x = 0; static_cast<int>(x) < kRowWidth[y]; ++x) {
                const bool bEdge = x == 0 || static_cast<int>(x) == kRowWidth[y] - 1 || y == 18 ||
                                   (y == 11 && x >= 7);
                if (!bEdge)
                    aMask[(kArrowSize + y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        image = CursorImage{kArrowSize, kArrowSize * 2, aMask, nullptr, 0, 0};
    }
};

bool MaskBit(const uint8_t* pBits, uint32_t width, uint32_t x, uint32_t y)
{
    const uint32_t rowBytes = (width + 7) / 8;
    return (pBits[y * rowBytes + x / 8] & (0x80 >> (x % 8))) != 0;
}

}  // namespace

const CursorImage& GetArrowCursor()
{
    static const ArrowCursor arrow;
    return arrow.image;
}

uint32_t ConvertCursorMasks(const CursorImage& cursor, uint32_t* pPixels)
{
    const bool bMonochrome = cursor.pColorPixels == nullptr;
    const uint32_t height = bMonochrome ? cursor.dwMaskHeight / 2 : cursor.dwMaskHeight;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < cursor.dwWidth; ++x) {
            uint32_t color = 0;
            if (bMonochrome)
                color = MaskBit(cursor.pMaskBits, cursor.dwWidth, x, y + height) ? 0x00FFFFFF : 0;
            else
                color = cursor.pColorPixels[y * cursor.dwWidth + x] & 0x00FFFFFF;
            const bool bOpaque = !MaskBit(cursor.pMaskBits, cursor.dwWidth, x, y);
            pPixels[y * cursor.dwWidth + x] = bOpaque ? (0xFF000000 | color) : 0;
        }
    return height;
}

HRESULT BuildHardwareCursor(CD3DDevice* pDevice, const CursorImage* pCursor)
{
    if (!pCursor)
        return S_OK;
    if (!pDevice || !pCursor->pMaskBits || pCursor->dwWidth == 0 || pCursor->dwMaskHeight == 0)
        return E_FAIL;
    const uint32_t height = pCursor->pColorPixels ? pCursor->dwMaskHeight : pCursor->dwMaskHeight / 2;
    std::vector<uint32_t> pixels(static_cast<size_t>(pCursor->dwWidth) * height);
    ConvertCursorMasks(*pCursor, pixels.data());
    CD3DSurface* pSurface = nullptr;
    HRESULT hr = pDevice->CreateImageSurface(pCursor->dwWidth, height, D3DFMT_A8R8G8B8, &pSurface);
    if (FAILED(hr))
        return hr;
    D3DLOCKED_RECT locked{};
    hr = pSurface->LockRect(&locked, nullptr, 0);
    if (SUCCEEDED(hr)) {
        for (uint32_t y = 0; y < height; ++y) {
            auto* pRow = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (uint32_t x = 0; x < pCursor->dwWidth; ++x)
                pRow[x] = pixels[y * pCursor->dwWidth + x];
        }
        (void)pSurface->UnlockRect();
        hr = pDevice->SetCursorProperties(pCursor->dwHotSpotX, pCursor->dwHotSpotY, pSurface);
    }
    pSurface->Release();
    return hr;
}

void ClipCursorToClient()
{
    if (!g_hWnd)
        return;
    if (CDXBase::m_bWindowed) {
        Window_ClipCursor(g_hWnd, nullptr);
        return;
    }
    WinRect client;
    Window_GetClientRect(g_hWnd, &client);
    // One column on the right and four rows at the bottom stay out of reach.
    client.right -= 1;
    client.bottom -= 4;
    Window_ClipCursor(g_hWnd, &client);
}

void UpdateCursor()
{
    if (CDXBase::m_bWindowed) {
        if (g_pd3dDevice)
            (void)g_pd3dDevice->ShowCursor(0);
        Window_ShowCursor(g_bCursorVisible);
    } else {
        if (g_pd3dDevice) {
            (void)BuildHardwareCursor(g_pd3dDevice, &GetArrowCursor());  // the old cursor stays on failure
            (void)g_pd3dDevice->ShowCursor(g_bCursorVisible ? 1 : 0);
        }
    }
    ClipCursorToClient();
}

void SetCursorVisible(bool bVisible)
{
    g_bCursorVisible = bVisible;
    UpdateCursor();
}

int TrackMouseLeave(HWND hWnd)
{
    return Window_TrackMouseLeave(hWnd) ? 1 : 0;
}
