// The file dialog: the entries of a folder that match a pattern list, found on
// disk and in the mounted packs, with folders to walk into (never above the
// root folder), a preview of a picture file and the chosen file's path.
// Thread: main.
#pragma once

#include "foundation/Array.h"
#include "gui/ScrollList.h"

#include <cstdint>

class Texture;

struct FileListEntry {
    char szName[256] = {};  // the name alone, without its folder
    uint32_t bFolder = 0;
};

class CFileList : public CScrollList {
public:
    // Gives back the preview, then closes as a scroll list.
    void Destroy() override;
    // Empties and searches the current folder: ".." first while below the
    // root, then folders before files, each by name without regard to case; a
    // name found on disk and in a pack is listed once.
    void FillList() override;
    // Folders show "[ .. ]" or "[ name ]", files their name; the selected row
    // is darkened, the hovered one lightened.
    void DrawRow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t row, int bSelected, int bHover) override;
    // A file is previewed and chosen; a folder is entered (".." goes up).
    void OnRowClick(int32_t row) override;
    // A double click on a chosen file confirms it, as the OK button does.
    void OnRowActivate(int32_t row) override;
    // The preview scaled to fit the area with its aspect ratio kept, centred.
    void DrawPreview(const GuiRect& area) override;
    // 1 when a file was chosen (its path is GetChosenName), else 0.
    uint32_t GetValue() override;

    // Opens the dialog on a folder (empty: the current folder) with a pattern
    // list ("*.*" when none): rows of 18 px, a path line and a preview area.
    void Open(CWindow* owner, const GuiRect& rect, const char* szTitle, const char* szFolder, const char* szFilter);
    // The chosen file's path (current folder and name), or null when none was chosen.
    const char* GetChosenName() const;

    TArray<FileListEntry> m_aEntries{16};
    char m_szRoot[256] = {};
    char m_szFolder[256] = {};   // the current folder
    char m_szPattern[256] = {};
    char m_szChosen[256] = {};
    uint32_t m_bBelowRoot = 0;
    Texture* m_pPreview = nullptr;

private:
    void ReleasePreview();
};
