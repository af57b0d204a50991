/*
 * Turns a folder and a pattern into list rows, and clicks on those rows into a new folder or a
 * chosen path. FillList builds the rows from m_szFolder and m_szPattern; OnRowClick either
 * rewrites m_szFolder and calls FillList again, or loads a preview and stores the path in
 * m_szChosen. A non-empty m_szChosen is the sign of a choice for GetValue, GetChosenName and
 * OnRowActivate. Row numbers are indices into m_aEntries, so the item count has to be set again
 * whenever that array is refilled.
 */
#include "gui/FileList.h"

#include "foundation/FileFind.h"
#include "graphics/resources/Draw2D.h"
#include "graphics/resources/Font.h"
#include "graphics/resources/Texture.h"
#include "gui/ClickSounds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr uint32_t kSelectedFill = 0x5F000000;
constexpr uint32_t kHoverFill = 0x1FFFFFFF;
constexpr uint32_t kTextColor = 0xFFFFFFFF;
constexpr int32_t kRowHeight = 18;

// The name after the last separator of a search result's path.
const char* BareName(const char* szPath)
{
    const char* name = szPath;
    for (const char* p = szPath; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

// Joins folder and name with '\\' (no separator after an empty folder); false
// when the result does not fit.
bool JoinPath(char* szOut, size_t capacity, const char* szFolder, const char* szName)
{
    const int n = szFolder[0] ? snprintf(szOut, capacity, "%s\\%s", szFolder, szName)
                              : snprintf(szOut, capacity, "%s", szName);
    return n >= 0 && static_cast<size_t>(n) < capacity;
}

}  // namespace

void CFileList::ReleasePreview()
{
    // The pointer is cleared after the release, so a repeated call, such as Destroy after a folder
    // click, gives nothing back twice.
    if (m_pPreview)
        ReleaseTexture(m_pPreview);
    m_pPreview = nullptr;
}

void CFileList::Destroy()
{
    ReleasePreview();
    CScrollList::Destroy();
}

void CFileList::Open(CWindow* owner, const GuiRect& rect, const char* szTitle, const char* szFolder,
                     const char* szFilter)
{
    // The folder, root and pattern are set before the base class opens the list, so a FillList
    // from then on finds them ready. Each is cut to 255 characters.
    snprintf(m_szRoot, sizeof m_szRoot, "%s", szFolder ? szFolder : "");
    snprintf(m_szPattern, sizeof m_szPattern, "%s", szFilter && szFilter[0] ? szFilter : "*.*");
    snprintf(m_szFolder, sizeof m_szFolder, "%s", m_szRoot);
    m_szChosen[0] = '\0';
    CScrollList::Open(owner, rect, kRowHeight, szTitle, 1, 1);
}

void CFileList::FillList()
{
    m_aEntries.Clear();
    // Comparing lengths is enough: the folder starts as a copy of the root and changes only by
    // appending a name or cutting the last one off. With root "Maps" (4) and a folder A inside it
    // (6 with the separator) the flag is 1.
    m_bBelowRoot = std::strlen(m_szFolder) > std::strlen(m_szRoot) ? 1 : 0;
    if (m_bBelowRoot) {
        FileListEntry up;
        std::strcpy(up.szName, "..");
        up.bFolder = 1;
        m_aEntries.Add(up);
    }
    char szSearch[512];
    // Folder and pattern hold at most 255 characters each, so with the separator they need 511 and
    // fit the 512 bytes with the terminator.
    if (JoinPath(szSearch, sizeof szSearch, m_szFolder, m_szPattern)) {
        CFileFind find;
        find.Find(szSearch, kFindDisk | kFindPacks);
        char szFound[256];
        while (find.Next(szFound)) {
            const char* szName = BareName(szFound);
            // Never a way out of the folder, whatever a pack's directory holds.
            if (!szName[0] || std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
                continue;
            bool bListed = false;  // found on disk and in a pack (names ignore case on disk)
            // Compares the result with the entries added so far. The first one found stays, and
            // with it its spelling and its folder flag.
            for (const FileListEntry& e : m_aEntries)
                if (strcasecmp(e.szName, szName) == 0)
                    bListed = true;
            if (bListed)
                continue;
            FileListEntry entry;
            snprintf(entry.szName, sizeof entry.szName, "%s", szName);
            entry.bFolder = find.IsFolder() ? 1 : 0;
            m_aEntries.Add(entry);
        }
    }
    // The up entry stays first; the rest: folders first, then by name.
    FileListEntry* first = m_aEntries.begin() + m_bBelowRoot;
    // The flag m_bBelowRoot also serves as the number of up entries: at 1 the sort starts at the
    // second element and ".." keeps row 0, which OnRowClick relies on.
    std::stable_sort(first, m_aEntries.end(), [](const FileListEntry& a, const FileListEntry& b) {
        if (a.bFolder != b.bFolder)
            return a.bFolder > b.bFolder;
        return strcasecmp(a.szName, b.szName) < 0;
    });
    SetItemCount(static_cast<int32_t>(m_aEntries.GetCount()));
    // The choice belonged to the rows just replaced, so entering or leaving a folder drops it.
    m_szChosen[0] = '\0';
    char szLabel[512];
    snprintf(szLabel, sizeof szLabel, "%s\\%s", m_szFolder, m_szPattern);
    m_PathLabel.SetText(szLabel);
}

void CFileList::DrawRow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t row, int bSelected, int bHover)
{
    if (row < 0 || static_cast<uint32_t>(row) >= m_aEntries.GetCount())
        return;
    if (bSelected)
        DrawFilledRect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                       static_cast<float>(y2 - y1), kSelectedFill);
    else if (bHover)
        DrawFilledRect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                       static_cast<float>(y2 - y1), kHoverFill);
    if (!m_pFont)
        return;
    const FileListEntry& entry = m_aEntries[static_cast<uint32_t>(row)];
    // A name of 255 characters with its brackets and spaces takes 259, which fits.
    char szText[300];
    if (entry.bFolder)
        snprintf(szText, sizeof szText, "[ %s ]", row == 0 && m_bBelowRoot ? ".." : entry.szName);
    else
        snprintf(szText, sizeof szText, "%s", entry.szName);
    m_pFont->SetAlign(0);
    m_pFont->SetColor(kTextColor);
    m_pFont->DrawText(szText, static_cast<float>(x1 + 2),
                      static_cast<float>(y1) + (static_cast<float>(y2 - y1) - m_pFont->GetLineHeight()) * 0.5f, 0);
}

void CFileList::OnRowClick(int32_t row)
{
    // Enter is the lowest id and so wins over whatever is pending. It is played at once and then
    // cleared, so that a later PlayGuiSound does not repeat it.
    RequestGuiSound(kGuiSoundEnter);
    PlayGuiSound();
    ClearGuiSound();
    if (row < 0 || static_cast<uint32_t>(row) >= m_aEntries.GetCount())
        return;
    // A copy, not a reference, because FillList below empties the array it comes from.
    const FileListEntry entry = m_aEntries[static_cast<uint32_t>(row)];
    if (!entry.bFolder) {
        ReleasePreview();
        char szPath[256];
        if (!JoinPath(szPath, sizeof szPath, m_szFolder, entry.szName))
            return;  // a path that does not fit is never chosen
        m_pPreview = GetTexture(szPath);
        ResetMaxTextureSize();
        // Both buffers are 256 bytes, so the whole of szPath is copied, its terminator included.
        std::memcpy(m_szChosen, szPath, sizeof szPath);
        return;
    }
    ReleasePreview();
    if (row == 0 && m_bBelowRoot) {
        if (std::strlen(m_szFolder) > std::strlen(m_szRoot)) {
            // Cuts off the last name, so that folder B inside A becomes A again. Without a
            // separator the folder was a single name below an empty root, and the result is the
            // empty folder.
            char* cut = std::strrchr(m_szFolder, '\\');
            if (cut)
                *cut = '\0';
            else
                m_szFolder[0] = '\0';
        }
        FillList();
        return;
    }
    char szFolder[256];
    // Joined in a local buffer because snprintf must not read from the string it writes. It also
    // leaves the current folder untouched when the longer path does not fit.
    if (!JoinPath(szFolder, sizeof szFolder, m_szFolder, entry.szName))
        return;
    std::memcpy(m_szFolder, szFolder, sizeof szFolder);
    FillList();
}

void CFileList::OnRowActivate(int32_t row)
{
    if (row < 0 || static_cast<uint32_t>(row) >= m_aEntries.GetCount() || m_aEntries[static_cast<uint32_t>(row)].bFolder)
        return;
    // The presses of a double click have already gone through OnRowClick, which stores the path.
    // With nothing stored there is nothing to confirm.
    if (m_szChosen[0])
        Confirm();
}

void CFileList::DrawPreview(const GuiRect& area)
{
    // The source sizes are divisors below, so a picture without a width or height is not drawn.
    if (!m_pPreview || m_pPreview->m_nSourceWidth == 0 || m_pPreview->m_nSourceHeight == 0)
        return;
    const auto areaW = static_cast<float>(area.x2 - area.x1);
    const auto areaH = static_cast<float>(area.y2 - area.y1);
    const auto w = static_cast<float>(m_pPreview->m_nSourceWidth);
    const auto h = static_cast<float>(m_pPreview->m_nSourceHeight);
    // The smaller ratio makes both sides fit. A 512 x 256 picture in a 256 x 256 area gets
    // min(0.5, 1) = 0.5, is drawn 256 x 128 and starts 64 px down. Smaller pictures are enlarged
    // by the same rule.
    const float scale = std::min(areaW / w, areaH / h);
    const float dw = w * scale, dh = h * scale;
    DrawTextureStretched(m_pPreview, static_cast<float>(area.x1) + (areaW - dw) * 0.5f,
                         static_cast<float>(area.y1) + (areaH - dh) * 0.5f, dw, dh);
}

uint32_t CFileList::GetValue()
{
    return m_szChosen[0] ? 1 : 0;
}

const char* CFileList::GetChosenName() const
{
    return m_szChosen[0] ? m_szChosen : nullptr;
}
