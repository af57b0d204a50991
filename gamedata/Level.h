// The level catalogue: every "*.lev" file below "Levels\\" in the mounted packs
// is a CLevel with its id, icon, records and replay database; the folders form a
// tree of CLevelPackNode that the level-selection screen walks. Packs that the
// update list offers but that are not installed show as empty folders. Within a
// folder, levels open one after another as the current player sets records.
// Thread: built by the loader thread, or under the GUI lock by the online task.
#pragma once

#include "gamedata/Records.h"
#include "gamedata/ReplayDB.h"
#include "foundation/Array.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class Texture;

constexpr size_t kLevelFieldSize = 64;

class CLevel {
public:
    CLevel();
    ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // Reads the name, folder, id, records and icon of a level file; false when
    // the file is missing, its path does not fit, or its id is 0 or taken
    // (isIDTaken tells; the scan asks its set of the catalogue's ids).
    bool LoadInfo(const char* szFilePath, const std::function<bool(uint32_t)>& isIDTaken = {});
    // Loads the level into the world; 0 when the file cannot be opened.
    int LoadLevel();

    const char* GetName() const { return m_szName; }
    const char* GetDirectory() const { return m_szDirectory; }
    const char* GetFilePath() const { return m_szFilePath; }
    const char* GetIconPath() const { return m_szIconPath; }
    uint32_t GetID() const { return m_dwLevelID; }
    Texture* GetIcon() const { return m_pIcon; }
    CLevelRecords& GetRecords() { return m_Records; }
    const CLevelRecords& GetRecords() const { return m_Records; }
    CReplayDB& GetReplayDB() { return m_ReplayDB; }
    const CReplayDB& GetReplayDB() const { return m_ReplayDB; }

    // Records and replay database read anew (after a run or a download).
    void RefreshRecords();
    void LoadIcon();
    void ReleaseIcon();

private:
    char m_szName[kLevelFieldSize];
    char m_szDirectory[kLevelFieldSize];
    char m_szFilePath[kLevelFieldSize];
    char m_szIconPath[260];
    uint32_t m_dwLevelID = 0;
    Texture* m_pIcon = nullptr;
    CLevelRecords m_Records;
    CReplayDB m_ReplayDB;
};

// The id in a level file's text: the first line (read up to 255 characters)
// whose first word is "levelID", letter case ignored, gives it through
// "0x%08x"; 0 when that line holds none or there is no such line.
uint32_t ScanLevelID(const uint8_t* pText, size_t size);

class CLevelPackNode {
public:
    CLevel* pLevel = nullptr;         // null for a folder
    int bFolder = 0;
    TArray<CLevelPackNode*> children{2};
    char szName[kLevelFieldSize] = {};
    CLevelPackNode* pParent = nullptr;
    int nScrollPos = 0;               // the level list's scroll position in this folder

    int GetDepth() const;
    const char* GetName() const { return szName; }
    int IsFolder() const { return bFolder; }
};

extern TList<CLevel*> g_Levels;
extern TList<CLevelPackNode*> g_PackNodes;
extern CLevelPackNode* g_pPackRoot;
extern CLevelPackNode* g_pCurrentPackNode;
extern char g_szCurrentFolderPath[256];
extern CLevel* g_pCurrentLevel;
extern CLevel* g_pPendingLevel;
extern int g_bLevelIcons;

// Called by SetCurrentLevel, so that the playing state forgets its remembered
// chart places (null: nothing to tell).
extern void (*g_pfnCurrentLevelChanged)();
// Called once for every level entered into the catalogue (the loading bar's step).
extern void (*g_pfnLevelScanned)();

void RescanLevels();
void RescanLevelsKeep();
void ClearLevels();

void SetCurrentFolder(const char* szPath);
const char* GetCurrentFolderPath();
CLevelPackNode* GetCurrentPackNode();
int GetFolderItemCount();
CLevelPackNode* GetFolderItem(int index);

void SetCurrentLevel(CLevel* pLevel);
void SetPendingLevel(CLevel* pLevel);
void ApplyPendingLevel();
CLevel* GetNextLevel();
CLevel* FindLevelByID(uint32_t dwLevelID);

void EnableLevelIcons();
void DisableLevelIcons();

// The unlock rule, shared by the catalogue, the level list and "Next Level":
// in a folder, open starts at 3; a folder item adds 1; the first level item whose
// index is not below open is locked (and every item after it); a level before it
// in which the player (gameUID, playerUID) holds a local record adds 1.
// Returns the index of the first locked item, or the item count when none is.
int GetFirstLockedItem(const CLevelPackNode* pFolder, uint32_t dwGameUID, uint32_t dwPlayerUID);
// For a level of the current folder and the current player.
int IsLevelUnlocked(const CLevel* pLevel);
// The ids of every open level of the tree (a record of any player opens the next).
int CollectUnlockedLevels(TArray<uint32_t>& out);
