// The mount chain: opening by name (loose file first, then pack entries in
// mount order), mounting and unmounting packs, and atomic saves.
#include "foundation/FileSystem.h"

#include "foundation/FileFilter.h"
#include "foundation/FileSystemLocal.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/Pack.h"
#include "platform/os/OsFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

// Turns names into handles, trying the disk first and then a linked chain of nodes, with
// g_FileSystem as a head and mounted packs as the nodes behind it. InitPack reads a pack's
// directory into a CPackArchive with a sorted name index, which FindEntry searches node by node.
// Archives are shared: an open entry holds its own reference, so unmounting does not pull the data
// from under it. Saves go through OpenReplace, where Close commits and Discard drops the new
// contents.
CFileSystem g_FileSystem;

// Recursive because Mount holds it while calling Exists and Unmount, which take it again.
std::recursive_mutex& FileSystem_Lock()
{
    // A function-local object: usable by other globals' constructors too.
    static std::recursive_mutex lock;
    return lock;
}

namespace {

bool NameFits(const char* szName)
{
    return szName && std::strlen(szName) < kFileNameSize;
}

bool IsWriteMode(const char* szMode)
{
    return szMode && std::strpbrk(szMode, "wa+") != nullptr;
}

void CopyCut(char* szOut, size_t outSize, const char* szIn)
{
    const size_t length = strnlen(szIn, outSize - 1);
    std::memcpy(szOut, szIn, length);
    szOut[length] = '\0';
}

}  // namespace

// Compares without regard to letter case or slash direction, so data/A.lev equals DATA\a.lev. The
// same order sorts the name index and searches it, so a change here affects both.
int ComparePaths(const char* szA, const char* szB)
{
    if (!szA || !szB)
        return szA == szB ? 0 : 1;
    for (;; ++szA, ++szB) {
        int a = std::toupper(static_cast<unsigned char>(*szA));
        int b = std::toupper(static_cast<unsigned char>(*szB));
        if (a == '/')
            a = '\\';
        if (b == '/')
            b = '\\';
        if (a != b)
            return a - b;
        if (a == 0)
            return 0;
    }
}

void CFileCloser::operator()(CFile* pFile) const
{
    // A replace handle that reaches here commits; callers that need the result
    // close explicitly with CFileSystem::Close.
    (void)g_FileSystem.Close(pFile);
}

CPackArchive::~CPackArchive()
{
    if (m_pPackFile) {
        m_pPackFile->Close();
        delete m_pPackFile;
    }
    memFree(m_pEntries);
    memFree(m_pProperties);
}

void CPackArchive::BuildNameIndex()
{
    m_aNameOrder.resize(m_nEntries);
    for (uint32_t i = 0; i < m_nEntries; ++i)
        m_aNameOrder[i] = i;
    // Sorts indices, not entries, so that GetEntry keeps the directory order. The sort is stable:
    // of two equal names the one earlier in the directory is found.
    std::stable_sort(m_aNameOrder.begin(), m_aNameOrder.end(), [this](uint32_t a, uint32_t b) {
        return ComparePaths(m_pEntries[a].szName, m_pEntries[b].szName) < 0;
    });
}

const PackEntry* CPackArchive::FindByName(const char* szName) const
{
    const auto first = std::lower_bound(m_aNameOrder.begin(), m_aNameOrder.end(), szName,
                                        [this](uint32_t index, const char* szKey) {
                                            return ComparePaths(m_pEntries[index].szName, szKey) < 0;
                                        });
    // lower_bound gives the first name not below szName, which may be a different one, hence the
    // second comparison.
    if (first == m_aNameOrder.end() || ComparePaths(m_pEntries[*first].szName, szName) != 0)
        return nullptr;
    return &m_pEntries[*first];
}

CFileSystem::CFileSystem()
{
    m_szName[0] = '\0';
}

CFileSystem::~CFileSystem() = default;

bool CFileSystem::FindEntry(const char* szName, std::shared_ptr<CPackArchive>& archive, const PackEntry*& pEntry)
{
    std::scoped_lock lock(FileSystem_Lock());
    // The first pack that has the name wins, so earlier mounts hide later ones.
    for (CFileSystem* pNode = this; pNode; pNode = pNode->m_pNext) {
        const CPackArchive* pArchive = pNode->m_pArchive.get();
        if (!pArchive)
            continue;
        if (const PackEntry* pFound = pArchive->FindByName(szName)) {
            // Taken under the lock: this reference keeps pEntry valid if the pack is unmounted
            // right afterwards.
            archive = pNode->m_pArchive;
            pEntry = pFound;
            return true;
        }
    }
    return false;
}

CFile* CFileSystem::Open(const char* szName, const char* szMode)
{
    if (!NameFits(szName) || !szMode)
        return nullptr;
    // A loose file hides a pack entry of the same name.
    if (FILE* pStream = Os_OpenFile(szName, szMode)) {
        CFile* pFile = new CFile;
        pFile->m_pStream = pStream;
        pFile->SetNames(szName);
        if (szMode[0] == 'a')
            pFile->m_dwPosition = pFile->Size();  // appended bytes get their real positions
        return pFile;
    }
    // Pack entries are read-only: a write mode must not end up reading one.
    if (IsWriteMode(szMode))
        return nullptr;
    std::shared_ptr<CPackArchive> archive;
    const PackEntry* pEntry = nullptr;
    if (!FindEntry(szName, archive, pEntry))
        return nullptr;
    CFile* pFile = new CFile;
    pFile->m_pEntry = pEntry;
    pFile->m_pArchive = std::move(archive);
    pFile->SetNames(szName);
    return pFile;
}

int CFileSystem::Exists(const char* szName)
{
    if (!NameFits(szName))
        return 0;
    if (FILE* pStream = Os_OpenFile(szName, "rb")) {
        std::fclose(pStream);
        return 1;
    }
    std::shared_ptr<CPackArchive> archive;
    const PackEntry* pEntry = nullptr;
    return FindEntry(szName, archive, pEntry) ? 1 : 0;
}

int CFileSystem::Close(CFile* pFile)
{
    if (!pFile)
        return 1;
    const int result = pFile->Close();
    delete pFile;
    return result;
}

CFile* CFileSystem::OpenReplace(const char* szName)
{
    if (!NameFits(szName))
        return nullptr;
    std::string tempPath;
    FILE* pStream = Os_BeginReplace(szName, tempPath);
    if (!pStream)
        return nullptr;
    CFile* pFile = new CFile;
    pFile->m_pStream = pStream;
    // Marks the handle so that CFile::Close commits the temporary file to szName; until then the
    // destructor aborts it.
    pFile->m_bReplace = true;
    pFile->m_TempPath = std::move(tempPath);
    pFile->SetNames(szName);
    return pFile;
}

void CFileSystem::Discard(CFile* pFile)
{
    delete pFile;  // the destructor removes an uncommitted temporary file
}

int CFileSystem::SaveFile(const char* szName, const void* pData, uint32_t size, CFileFilter* pFilter)
{
    CFile* pFile = OpenReplace(szName);
    if (!pFile)
        return 0;
    pFile->m_pFilter = pFilter;
    // An empty save commits an empty file; a short write discards the new contents and returns 0.
    if (size > 0 && pFile->Write(pData, size) != size) {
        Discard(pFile);
        return 0;
    }
    return Close(pFile);
}

CFileSystem* CFileSystem::Mount(const char* szFileName, const char* szFolder, CFileFilter* pFilter)
{
    if (!NameFits(szFileName))
        return nullptr;
    std::scoped_lock lock(FileSystem_Lock());
    CFileSystem* pLast = this;
    // Removes an older mount of this file, so it moves to the end: with a, b, c mounted, mounting
    // a again gives b, c, a. pLast stays put after a removal because it then has a new successor
    // to check.
    while (pLast->m_pNext) {
        if (std::strcmp(pLast->m_pNext->m_szName, szFileName) == 0)
            pLast->Unmount(szFileName);
        else
            pLast = pLast->m_pNext;
    }
    if (!Exists(szFileName))
        return nullptr;
    CFileSystem* pNode = new CFileSystem;
    pNode->InitPack(szFileName, szFolder, pFilter);
    // Linked once InitPack is done; a damaged pack still gets its node, without entries.
    pLast->m_pNext = pNode;
    return pNode;
}

// Compares just the node directly behind this one, so it has to be called on the predecessor, as
// Mount and CloseAll do; another name leaves the chain as it is.
void CFileSystem::Unmount(const char* szFileName)
{
    if (!szFileName)
        return;
    CFileSystem* pVictim = nullptr;
    {
        std::scoped_lock lock(FileSystem_Lock());
        if (!m_pNext || std::strcmp(m_pNext->m_szName, szFileName) != 0)
            return;
        pVictim = m_pNext;
        m_pNext = pVictim->m_pNext;
        pVictim->m_pNext = nullptr;
    }
    // Closes the pack now, or when the last handle on one of its entries closes.
    delete pVictim;
}

// File names are compared exactly, letter case included, unlike entry names. The pointer holds
// until that pack is unmounted.
CFileSystem* CFileSystem::FindPack(const char* szFileName)
{
    if (!szFileName)
        return nullptr;
    std::scoped_lock lock(FileSystem_Lock());
    for (CFileSystem* pNode = this; pNode; pNode = pNode->m_pNext)
        if (std::strcmp(pNode->m_szName, szFileName) == 0)
            return pNode;
    return nullptr;
}

void CFileSystem::CloseAll()
{
    std::scoped_lock lock(FileSystem_Lock());
    // Each pass removes the node behind this one; the name passed lies in that node, and Unmount
    // reads it before the delete.
    while (m_pNext)
        Unmount(m_pNext->m_szName);
    m_pArchive.reset();
}

uint32_t CFileSystem::GetEntryCount() const
{
    std::scoped_lock lock(FileSystem_Lock());
    return m_pArchive ? m_pArchive->m_nEntries : 0;
}

uint32_t CFileSystem::GetPropertyCount() const
{
    std::scoped_lock lock(FileSystem_Lock());
    return m_pArchive ? m_pArchive->m_nProperties : 0;
}

bool CFileSystem::GetEntry(uint32_t index, PackEntry& entry) const
{
    std::scoped_lock lock(FileSystem_Lock());
    if (!m_pArchive || index >= m_pArchive->m_nEntries)
        return false;
    // Copied out under the lock, so the caller's record outlives an unmount.
    entry = m_pArchive->m_pEntries[index];
    return true;
}

bool CFileSystem::GetProperty(uint32_t index, PackProperty& property) const
{
    std::scoped_lock lock(FileSystem_Lock());
    if (!m_pArchive || index >= m_pArchive->m_nProperties)
        return false;
    property = m_pArchive->m_pProperties[index];
    return true;
}

// visit runs with the lock held, so it should be short, and it must not unmount packs, since the
// walk goes on from the current node.
void CFileSystem::ForEachEntry(const std::function<void(const PackEntry&)>& visit)
{
    std::scoped_lock lock(FileSystem_Lock());
    for (CFileSystem* pNode = this; pNode; pNode = pNode->m_pNext)
        if (const CPackArchive* pArchive = pNode->m_pArchive.get())
            for (uint32_t i = 0; i < pArchive->m_nEntries; ++i)
                visit(pArchive->m_pEntries[i]);
}

void CFileSystem::InitPack(const char* szFileName, const char* szFolder, CFileFilter* pFilter)
{
    CopyCut(m_szName, sizeof(m_szName), szFileName);
    // Packs are loose files only, never looked up inside other packs.
    FILE* pStream = Os_OpenFile(szFileName, "rb");
    if (!pStream)
        return;
    CFile* pPack = new CFile;
    pPack->m_pStream = pStream;
    pPack->SetNames(szFileName);
    // Set before the directory is read, so those reads are decoded too; positions count from the
    // start of the pack file.
    pPack->m_pFilter = pFilter;

    std::vector<PackProperty> properties;
    std::vector<PackEntry> entries;
    const char* szReason = "";
    if (!Pack_ReadDirectory(*pPack, properties, entries, szReason)) {
        // Mounted without entries, so that what it should hold reads as missing.
        LogPrintf("Damaged pack file '%s': %s\n", szFileName, szReason);
        m_bDamaged = true;
        delete pPack;
        return;
    }

    const bool bFolder = szFolder && szFolder[0];
    const uint32_t nEntries = static_cast<uint32_t>(entries.size()) + (bFolder ? 1 : 0);
    auto archive = std::make_shared<CPackArchive>();
    archive->m_pEntries = static_cast<PackEntry*>(memAlloc(nEntries * sizeof(PackEntry)));
    archive->m_pProperties = static_cast<PackProperty*>(memAlloc(properties.size() * sizeof(PackProperty)));
    if (!archive->m_pEntries || !archive->m_pProperties) {
        // The archive does not own pPack yet, so it is deleted by hand; the archive's destructor
        // gives back whichever array was obtained.
        delete pPack;
        return;  // the allocator has reported it
    }
    archive->m_pPackFile = pPack;
    if (!properties.empty())
        std::memcpy(archive->m_pProperties, properties.data(), properties.size() * sizeof(PackProperty));
    archive->m_nProperties = static_cast<uint32_t>(properties.size());
    memZero(archive->m_pEntries, nEntries * sizeof(PackEntry));
    for (size_t i = 0; i < entries.size(); ++i) {
        PackEntry& entry = archive->m_pEntries[i];
        entry = entries[i];
        if (bFolder) {
            const size_t folderLength = std::strlen(szFolder);
            const bool bSeparator = szFolder[folderLength - 1] == '\\';
            std::string joined = std::string(szFolder) + (bSeparator ? "" : "\\") + entries[i].szName;
            CopyCut(entry.szName, sizeof(entry.szName), joined.c_str());
        }
    }
    // This last entry lets a search find the mount folder itself; the trailing backslash goes, as
    // it would make the name part empty.
    if (bFolder) {
        PackEntry& folder = archive->m_pEntries[entries.size()];
        std::string name(szFolder);
        if (name.back() == '\\')
            name.pop_back();
        CopyCut(folder.szName, sizeof(folder.szName), name.c_str());
        folder.dwFlags = kPackEntryFolder;
    }
    archive->m_nEntries = nEntries;
    // Needs the final names, prefix included, and m_nEntries.
    archive->BuildNameIndex();
    // Set last: the early returns above leave the node without an archive, so a half-built one is
    // not seen.
    m_pArchive = std::move(archive);
}
