// The level catalogue, its pack tree and the unlock rule.
#include "gamedata/Level.h"

#include "gamedata/IconTextures.h"
#include "gamedata/Players.h"
#include "gamedata/Storage.h"
#include "gamedata/Updates.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// Builds the list of levels found in the mounted packs, arranges them in a tree of folders, and
// works out which of them are open to play. g_Levels owns the levels and g_PackNodes owns the tree
// nodes; the parent, child and level pointers inside the tree own nothing. A rescan mounts the
// packs, scans the folders, adds placeholder folders and then sorts, and each step relies on the
// one before. The unlock rule counts positions in a folder's sorted children, so the sort order
// decides which levels are open. The current folder, current level and pending level are plain
// pointers into these lists.
TList<CLevel*> g_Levels(16);
TList<CLevelPackNode*> g_PackNodes(16);
CLevelPackNode* g_pPackRoot = nullptr;
CLevelPackNode* g_pCurrentPackNode = nullptr;
// Belongs to g_pCurrentPackNode: SetCurrentFolder updates both, and RescanLevelsKeep uses the path
// to find the node again when there is none.
char g_szCurrentFolderPath[256] = {};
CLevel* g_pCurrentLevel = nullptr;
CLevel* g_pPendingLevel = nullptr;
int g_bLevelIcons = 1;
// Called by SetCurrentLevel after the pointer has changed, also when the same level or null is
// set; may be null.
void (*g_pfnCurrentLevelChanged)() = nullptr;
// Called during a scan once for each level added, after the level is in both the list and the
// tree; may be null.
void (*g_pfnLevelScanned)() = nullptr;
IconTextureCalls g_IconTextureCalls;

namespace {

constexpr char kLevelsFolder[] = "Levels\\";

// Lookups that keep the scan linear in the number of levels.
struct ScanIndex {
    std::set<std::string> paths;  // upper-cased, '/' as '\\'
    std::set<uint32_t> ids;
};

// Returns zero for equal strings, otherwise the difference at the first mismatch. A shorter string
// ends in a mismatch against its 0, so neither pointer runs past its end. The casts matter because
// toupper is undefined for negative char values.
int CompareNoCase(const char* szA, const char* szB)
{
    for (;; ++szA, ++szB) {
        const int a = std::toupper(static_cast<unsigned char>(*szA));
        const int b = std::toupper(static_cast<unsigned char>(*szB));
        if (a != b || a == 0)
            return a - b;
    }
}

// Gives one key for all spellings of a path: "Levels/a.lev" and "levels\A.LEV" both become
// "LEVELS\A.LEV".
std::string PathKey(const char* szPath)
{
    std::string key(szPath);
    for (char& c : key)
        c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// Accepts both separators. A path that ends in one gives an empty string, which is why ScanFolder
// drops the trailing separator first.
const char* LastComponent(const char* szPath)
{
    const char* pBack = std::strrchr(szPath, '\\');
    const char* pSlash = std::strrchr(szPath, '/');
    const char* pLast = pBack > pSlash ? pBack : pSlash;
    return pLast ? pLast + 1 : szPath;
}

// Copies a name without its extension, cut to the field.
void CopyWithoutExtension(char* szOut, size_t capacity, const char* szName, size_t length)
{
    // The last dot counts, so "a.b.lev" gives "a.b" and a name without a dot stays whole. szName
    // need not end in 0, but capacity must be at least 1, or capacity - 1 wraps around.
    const char* pDot = nullptr;
    for (size_t i = 0; i < length; ++i)
        if (szName[i] == '.')
            pDot = szName + i;
    if (pDot)
        length = static_cast<size_t>(pDot - szName);
    const size_t n = std::min(length, capacity - 1);
    std::memcpy(szOut, szName, n);
    szOut[n] = 0;
}

// Registers the node for deletion by ClearLevels, but does not add it to the parent's children;
// the caller does that.
CLevelPackNode* NewNode(CLevelPackNode* pParent)
{
    auto* pNode = new CLevelPackNode();
    pNode->pParent = pParent;
    g_PackNodes.Add(pNode);
    return pNode;
}

// Folder names match exactly, letter case included.
CLevelPackNode* FindFolderChild(const CLevelPackNode* pNode, const char* szName)
{
    // The bFolder test keeps a level with the same name from being taken for the folder.
    for (CLevelPackNode* pChild : pNode->children)
        if (pChild->bFolder && std::strcmp(pChild->szName, szName) == 0)
            return pChild;
    return nullptr;
}

// Fills pNode from one folder: first its levels, then its subfolders by recursion. folderPath is
// relative to kLevelsFolder and either empty (the root) or ends in a backslash. It may run again
// over an existing tree: levels whose paths are in the index are skipped and folder nodes are
// reused, so only new items are added.
void ScanFolder(CLevelPackNode* pNode, const std::string& folderPath, CLevelPackNode* pParent, ScanIndex& index)
{
    std::string last = folderPath;
    if (!last.empty() && last.back() == '\\')
        last.pop_back();
    const char* szLast = LastComponent(last.c_str());
    CopyWithoutExtension(pNode->szName, sizeof(pNode->szName), szLast, std::strlen(szLast));
    pNode->bFolder = 1;
    pNode->pParent = pParent;

    char szPattern[600];
    std::vector<StorageFound> found;
    // For the folder path "Pack\" the pattern is "Levels\Pack\*.lev".
    std::snprintf(szPattern, sizeof(szPattern), "%s%s*.lev", kLevelsFolder, folderPath.c_str());
    Storage_FindInPacks(szPattern, found);
    for (const StorageFound& item : found) {
        if (item.bFolder)
            continue;
        // Checked before the file is opened, so a level that is already known is not read again.
        const std::string key = PathKey(item.szName);
        if (index.paths.count(key))
            continue;
        auto* pLevel = new CLevel();
        // The scan keeps the ids in a set: a walk over the catalogue for every
        // level would make it quadratic.
        if (!pLevel->LoadInfo(item.szName, [&index](uint32_t id) { return index.ids.count(id) != 0; })) {
            // The level is in no list yet, so it has to be deleted here. Its path stays out of the
            // index, and a later scan tries the file again. Of two levels with the same ID, the
            // first one found stays.
            delete pLevel;
            continue;
        }
        index.paths.insert(key);
        index.ids.insert(pLevel->GetID());
        g_Levels.Add(pLevel);
        CLevelPackNode* pLevelNode = NewNode(pNode);
        pLevelNode->pLevel = pLevel;
        std::snprintf(pLevelNode->szName, sizeof(pLevelNode->szName), "%s", pLevel->GetName());
        pNode->children.Add(pLevelNode);
        if (g_pfnLevelScanned)
            g_pfnLevelScanned();
    }

    found.clear();
    std::snprintf(szPattern, sizeof(szPattern), "%s%s*.*", kLevelsFolder, folderPath.c_str());
    Storage_FindInPacks(szPattern, found);
    for (const StorageFound& item : found) {
        if (!item.bFolder)
            continue;
        const char* szChild = LastComponent(item.szName);
        char szChildName[kLevelFieldSize];
        CopyWithoutExtension(szChildName, sizeof(szChildName), szChild, std::strlen(szChild));
        // An existing node may be a placeholder from AddPlaceholders; reusing it fills that folder
        // with its levels instead of adding a second one of the same name.
        CLevelPackNode* pChild = FindFolderChild(pNode, szChildName);
        if (!pChild) {
            pChild = NewNode(pNode);
            pNode->children.Add(pChild);
        }
        // The path takes the folder's full name, because the search needs it; the name without
        // extension serves the node and its lookup.
        ScanFolder(pChild, folderPath + szChild + "\\", pNode, index);
    }
}

// Must run before ScanFolder, which searches the mounted packs. A pack that cannot be mounted is
// logged and the others still follow.
void MountLevelPacks()
{
    const char* szCommon = Storage_CommonFolder();
    char szPattern[600];
    std::snprintf(szPattern, sizeof(szPattern), "%sLevels\\*.dat", szCommon);
    std::vector<StorageFound> found;
    Storage_FindOnDisk(szPattern, found);
    const size_t commonLength = std::strlen(szCommon);
    for (const StorageFound& item : found) {
        if (item.bFolder)
            continue;
        // With the common folder "C:\Game\", the file "C:\Game\Levels\Pack1.dat" becomes
        // "Levels\Pack1.dat" and is mounted as "Levels\Pack1", below the folder that ScanFolder
        // searches.
        const char* szRelative = item.szName;
        if (std::strncmp(szRelative, szCommon, commonLength) == 0)
            szRelative += commonLength;
        char szFolder[260];
        const char* szLast = LastComponent(szRelative);
        std::snprintf(szFolder, sizeof(szFolder), "%.*s", static_cast<int>(szLast - szRelative), szRelative);
        const size_t folderLength = std::strlen(szFolder);
        CopyWithoutExtension(szFolder + folderLength, sizeof(szFolder) - folderLength, szLast, std::strlen(szLast));
        if (!Storage_MountLevelPack(item.szName, szFolder))
            LogPrintf("RescanLevels: cannot mount %s\n", item.szName);
    }
}

// Adds empty folders below the root for offered and installed packs that have no folder there. It
// runs after the scan, so that folders with levels are found first, and the lookup also keeps two
// records of the same name from giving two folders.
void AddPlaceholders()
{
    for (const UpdateRecord* pUpdate : g_Updates) {
        const char* szSource = nullptr;
        if (pUpdate->dwType == kUpdateOffered)
            szSource = pUpdate->szFolder;
        else if (pUpdate->dwType == kUpdateInstalledPack)
            szSource = pUpdate->szName;
        if (!szSource || !szSource[0])
            continue;
        char szName[kLevelFieldSize];
        CopyWithoutExtension(szName, sizeof(szName), szSource, std::strlen(szSource));
        if (FindFolderChild(g_pPackRoot, szName))
            continue;
        CLevelPackNode* pNode = NewNode(g_pPackRoot);
        pNode->bFolder = 1;
        std::snprintf(pNode->szName, sizeof(pNode->szName), "%s", szName);
        g_pPackRoot->children.Add(pNode);
    }
}

void SortTree()
{
    // Folders come first, by name without regard to case; levels compare as equal among
    // themselves. The sort must be stable: an unstable one could reorder the levels, and with them
    // the ones that GetFirstLockedItem opens.
    for (CLevelPackNode* pNode : g_PackNodes)
        std::stable_sort(pNode->children.begin(), pNode->children.end(),
                         [](const CLevelPackNode* pA, const CLevelPackNode* pB) {
                             if (pA->bFolder != pB->bFolder)
                                 return pA->bFolder > pB->bFolder;
                             if (!pA->bFolder)
                                 return false;  // levels keep their scan order
                             return CompareNoCase(pA->szName, pB->szName) < 0;
                         });
}

// Seeds the index with the levels already loaded, so that RescanLevelsKeep does not add them
// twice.
ScanIndex BuildScanIndex()
{
    ScanIndex index;
    for (const CLevel* pLevel : g_Levels) {
        index.paths.insert(PathKey(pLevel->GetFilePath()));
        index.ids.insert(pLevel->GetID());
    }
    return index;
}

bool HasRecordOf(const CLevel* pLevel, bool bAnyPlayer, uint32_t dwGameUID, uint32_t dwPlayerUID)
{
    const CLevelRecords& records = pLevel->GetRecords();
    // The two IDs are ignored in this case, so callers may pass 0.
    if (bAnyPlayer)
        return records.GetRecordCount(kLocalChart) > 0;
    return records.FindRecordByPlayer(kLocalChart, dwGameUID, dwPlayerUID) != nullptr;
}

void CollectFolder(const CLevelPackNode* pFolder, TArray<uint32_t>& out)
{
    // Same counting as GetFirstLockedItem, but a record of any player opens a further level. With
    // five levels, no folders and a record on the first, open grows to 4: four IDs are added and
    // the fifth level ends the loop.
    uint32_t open = 3;
    for (uint32_t i = 0; i < pFolder->children.GetCount(); ++i) {
        const CLevelPackNode* pItem = pFolder->children[i];
        if (pItem->bFolder) {
            ++open;
            CollectFolder(pItem, out);
            continue;
        }
        // Ends the whole folder, subfolders behind this item included. SortTree puts folders
        // first, so by then they have been visited.
        if (i >= open)
            return;
        out.Add(pItem->pLevel->GetID());
        if (HasRecordOf(pItem->pLevel, true, 0, 0))
            ++open;
    }
}

}  // namespace

CLevel::CLevel()
{
    m_szName[0] = 0;
    m_szDirectory[0] = 0;
    m_szFilePath[0] = 0;
    m_szIconPath[0] = 0;
}

CLevel::~CLevel()
{
    ReleaseIcon();
    m_Records.Clear();
}

// Fills the level from its file. The name, directory and ID must be set before RefreshRecords,
// which builds the record path from them, and a level refused for its ID never gets as far as
// opening records. After a failure the fields may be partly filled; ScanFolder then deletes the
// object.
bool CLevel::LoadInfo(const char* szFilePath, const std::function<bool(uint32_t)>& isIDTaken)
{
    // A path that is too long is refused, since a shortened one would name another file.
    if (!szFilePath || std::strlen(szFilePath) >= kLevelFieldSize)
        return false;
    std::vector<uint8_t> text;
    if (Storage_ReadAll(szFilePath, EStorageFilter::None, text) != EStorageRead::Ok)
        return false;
    std::snprintf(m_szFilePath, sizeof(m_szFilePath), "%s", szFilePath);
    const char* szLast = LastComponent(szFilePath);
    CopyWithoutExtension(m_szName, sizeof(m_szName), szLast, std::strlen(szLast));
    std::snprintf(m_szDirectory, sizeof(m_szDirectory), "%.*s", static_cast<int>(szLast - szFilePath), szFilePath);

    m_dwLevelID = ScanLevelID(text.data(), text.size());
    // ID 0 stands for "none found". An empty isIDTaken skips the duplicate test.
    if (m_dwLevelID == 0 || (isIDTaken && isIDTaken(m_dwLevelID)))
        return false;

    RefreshRecords();

    // The dot is searched in the file name alone, so a dot in a folder name does no harm.
    // "Levels\Pack\A.lev" gives "Levels\Pack\AIcon.jpg".
    const char* pDot = std::strrchr(szLast, '.');
    const size_t stemLength = pDot ? static_cast<size_t>(pDot - szFilePath) : std::strlen(szFilePath);
    std::snprintf(m_szIconPath, sizeof(m_szIconPath), "%.*sIcon.jpg", static_cast<int>(stemLength), szFilePath);
    LoadIcon();
    return true;
}

// The first line that holds levelID and a value decides: "levelID 0x0000002A" gives 42, while a
// value without the 0x prefix gives 0 and no later line is tried. The text needs no final 0, as
// the scan is bounded by size.
uint32_t ScanLevelID(const uint8_t* pText, size_t size)
{
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && pText[end] != '\n' && pText[end] != '\r')
            ++end;
        char szLine[256];
        // A longer line is cut to 255 characters and its rest is dropped, because start moves on
        // from the real line end. The cut also keeps both words within their buffers.
        const size_t length = std::min<size_t>(end - start, sizeof(szLine) - 1);
        std::memcpy(szLine, pText + start, length);
        szLine[length] = 0;
        start = end + 1;
        char szWord[256], szValue[256];
        if (std::sscanf(szLine, "%255s %255s", szWord, szValue) == 2 && CompareNoCase(szWord, "levelID") == 0) {
            unsigned int id = 0;
            if (std::sscanf(szValue, "0x%08x", &id) == 1)
                return id;
            return 0;
        }
    }
    return 0;
}

void CLevel::RefreshRecords()
{
    char szBase[kRecordPathSize];
    BuildRecordBaseName(szBase, sizeof(szBase), m_szDirectory, m_szName, m_dwLevelID);
    LogPrintf("RefreshRecords() %s\n", szBase);
    const std::string replayDB = std::string(szBase) + ".replayDB";
    m_ReplayDB.Open(replayDB.c_str(), 0);
    m_Records.LoadRecords(szBase, this);
    // Pruning goes by the records, so it has to follow LoadRecords.
    m_ReplayDB.Prune(m_Records);
}

void CLevel::LoadIcon()
{
    // An icon that is already loaded is kept, so a repeated call does not load a second texture
    // over it.
    if (!m_pIcon && m_szIconPath[0] && g_IconTextureCalls.pfnLoadFile)
        m_pIcon = g_IconTextureCalls.pfnLoadFile(m_szIconPath);
}

void CLevel::ReleaseIcon()
{
    if (m_pIcon && g_IconTextureCalls.pfnRelease)
        g_IconTextureCalls.pfnRelease(m_pIcon);
    m_pIcon = nullptr;
}

int CLevelPackNode::GetDepth() const
{
    // The root has depth 0, an item directly in it depth 1.
    int depth = 0;
    for (const CLevelPackNode* pNode = pParent; pNode; pNode = pNode->pParent)
        ++depth;
    return depth;
}

// Frees all levels and nodes, then clears the globals that pointed at them. Pointers to levels or
// nodes kept elsewhere are invalid afterwards, and g_pfnCurrentLevelChanged is not called.
void ClearLevels()
{
    for (CLevel* pLevel : g_Levels)
        delete pLevel;
    g_Levels.Clear();
    for (CLevelPackNode* pNode : g_PackNodes)
        delete pNode;
    g_PackNodes.Clear();
    g_pPackRoot = nullptr;
    g_pCurrentPackNode = nullptr;
    g_szCurrentFolderPath[0] = 0;
    g_pCurrentLevel = nullptr;
    g_pPendingLevel = nullptr;
}

void RescanLevels()
{
    ClearLevels();
    MountLevelPacks();
    g_pPackRoot = NewNode(nullptr);
    ScanIndex index;
    ScanFolder(g_pPackRoot, "", nullptr, index);
    AddPlaceholders();
    SortTree();
    SetCurrentFolder("");
    // This is the first level in scan order, not in the sorted tree. When none was found, the
    // current level stays null and the callback is not called.
    if (!g_Levels.IsEmpty())
        SetCurrentLevel(g_Levels[0]);
}

// Adds new levels and folders without deleting anything, so existing level and node pointers stay
// valid and the current level is kept. Levels whose files have gone also stay in the list.
void RescanLevelsKeep()
{
    MountLevelPacks();
    if (!g_pPackRoot)
        g_pPackRoot = NewNode(nullptr);
    ScanIndex index = BuildScanIndex();
    // Taken before the scan adds to the list, so that the loop at the end refreshes just the older
    // levels.
    const uint32_t knownLevels = g_Levels.GetCount();
    ScanFolder(g_pPackRoot, "", nullptr, index);
    AddPlaceholders();
    SortTree();
    if (!g_pCurrentPackNode)
        SetCurrentFolder(g_szCurrentFolderPath);
    // The new levels read their records while they were scanned.
    for (uint32_t i = 0; i < knownLevels; ++i)
        g_Levels[i]->RefreshRecords();
}

// Walks the path from the root, one folder name at a time. Null or an empty path selects the root,
// empty components are skipped, and a name that is not found falls back to the root with an empty
// path.
void SetCurrentFolder(const char* szPath)
{
    CLevelPackNode* pNode = g_pPackRoot;
    const char* p = szPath ? szPath : "";
    while (pNode && *p) {
        const char* pEnd = std::strchr(p, '\\');
        const size_t length = pEnd ? static_cast<size_t>(pEnd - p) : std::strlen(p);
        if (length > 0) {
            const std::string component(p, length);
            pNode = FindFolderChild(pNode, component.c_str());
        }
        p += length;
        if (*p == '\\')
            ++p;
    }
    if (!pNode) {
        g_pCurrentPackNode = g_pPackRoot;
        g_szCurrentFolderPath[0] = 0;
        return;
    }
    g_pCurrentPackNode = pNode;
    // RescanLevelsKeep passes this very buffer; snprintf with overlapping source and target is
    // undefined, so the copy is skipped then.
    if (g_szCurrentFolderPath != szPath)
        std::snprintf(g_szCurrentFolderPath, sizeof(g_szCurrentFolderPath), "%s", szPath ? szPath : "");
}

const char* GetCurrentFolderPath()
{
    return g_szCurrentFolderPath;
}

CLevelPackNode* GetCurrentPackNode()
{
    return g_pCurrentPackNode;
}

int GetFolderItemCount()
{
    return g_pCurrentPackNode ? static_cast<int>(g_pCurrentPackNode->children.GetCount()) : 0;
}

CLevelPackNode* GetFolderItem(int index)
{
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (!g_pCurrentPackNode || index < 0 || static_cast<uint32_t>(index) >= g_pCurrentPackNode->children.GetCount())
        return nullptr;
    return g_pCurrentPackNode->children[static_cast<uint32_t>(index)];
}

void SetCurrentLevel(CLevel* pLevel)
{
    g_pCurrentLevel = pLevel;
    if (g_pfnCurrentLevelChanged)
        g_pfnCurrentLevelChanged();
}

void SetPendingLevel(CLevel* pLevel)
{
    g_pPendingLevel = pLevel;
}

// Does nothing without a pending level. After several SetPendingLevel calls, the last one counts.
void ApplyPendingLevel()
{
    if (!g_pPendingLevel)
        return;
    SetCurrentLevel(g_pPendingLevel);
    g_pPendingLevel = nullptr;
}

CLevel* GetNextLevel()
{
    if (!g_pCurrentPackNode || !g_pCurrentLevel)
        return nullptr;
    const TArray<CLevelPackNode*>& items = g_pCurrentPackNode->children;
    // Written as i + 1 < count because count - 1 would wrap around in an empty folder. The result
    // is null for the last item, before a folder, or when the current level is not in the current
    // folder; locks are not checked.
    for (uint32_t i = 0; i + 1 < items.GetCount(); ++i)
        if (items[i]->pLevel == g_pCurrentLevel)
            return items[i + 1]->bFolder ? nullptr : items[i + 1]->pLevel;
    return nullptr;
}

CLevel* FindLevelByID(uint32_t dwLevelID)
{
    for (CLevel* pLevel : g_Levels)
        if (pLevel->GetID() == dwLevelID)
            return pLevel;
    return nullptr;
}

void EnableLevelIcons()
{
    g_bLevelIcons = 1;
    if (g_IconTextureCalls.pfnSetEnabled)
        for (CLevel* pLevel : g_Levels)
            if (pLevel->GetIcon())
                g_IconTextureCalls.pfnSetEnabled(pLevel->GetIcon(), 1);
}

void DisableLevelIcons()
{
    g_bLevelIcons = 0;
    if (g_IconTextureCalls.pfnSetEnabled)
        for (CLevel* pLevel : g_Levels)
            if (pLevel->GetIcon())
                g_IconTextureCalls.pfnSetEnabled(pLevel->GetIcon(), 0);
}

// Returns the index of the first locked level, or the item count when nothing is locked. Three
// levels are open at the start, a folder makes up for the position it takes, and each open level
// with a record of this player opens one more. With a folder at 0, levels at 1 to 5 and a record
// on the level at 2, open goes 3, 4, 5 and the result is 5.
int GetFirstLockedItem(const CLevelPackNode* pFolder, uint32_t dwGameUID, uint32_t dwPlayerUID)
{
    if (!pFolder)
        return 0;
    const uint32_t count = pFolder->children.GetCount();
    uint32_t open = 3;
    for (uint32_t i = 0; i < count; ++i) {
        const CLevelPackNode* pItem = pFolder->children[i];
        if (pItem->bFolder) {
            ++open;
            continue;
        }
        if (i >= open)
            return static_cast<int>(i);
        // Player 0 means no player: no records count, and the first three levels stay the only
        // open ones.
        if (dwPlayerUID != 0 && HasRecordOf(pItem->pLevel, false, dwGameUID, dwPlayerUID))
            ++open;
    }
    return static_cast<int>(count);
}

// Looks in the current folder alone, so a level in another folder counts as locked.
int IsLevelUnlocked(const CLevel* pLevel)
{
    if (!pLevel || !g_pCurrentPackNode)
        return 0;
    const uint32_t playerUID = g_pCurrentPlayer ? g_pCurrentPlayer->dwPlayerUID : 0;
    const int firstLocked = GetFirstLockedItem(g_pCurrentPackNode, gameUID, playerUID);
    const TArray<CLevelPackNode*>& items = g_pCurrentPackNode->children;
    for (uint32_t i = 0; i < items.GetCount() && static_cast<int>(i) < firstLocked; ++i)
        if (items[i]->pLevel == pLevel)
            return 1;
    return 0;
}

// Covers the whole tree and counts records of any player, unlike IsLevelUnlocked. IDs are
// appended, so the returned count includes whatever out held before.
int CollectUnlockedLevels(TArray<uint32_t>& out)
{
    if (g_pPackRoot)
        CollectFolder(g_pPackRoot, out);
    return static_cast<int>(out.GetCount());
}
