// Pack directory reader and pack writer: one description of the format for the
// game and for the pack builder.
#include "foundation/Pack.h"

#include "foundation/ByteOrder.h"
#include "foundation/FileFilter.h"
#include "foundation/FileSystem.h"
#include "platform/os/OsFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <set>

namespace {

// Turns folders into pack images and reads the directory of a pack back into memory. When
// building, a folder walk gathers named entries, which are then checked, sorted, laid out,
// checksummed and finally scrambled as one image. When reading, the stated size and the checksum
// are verified before any directory field is parsed, and a cursor keeps each field inside the
// stated size. Both directions hand over their results only once everything has succeeded. The
// field order written by the builder and the order read by the parser must change together.
constexpr uint32_t kEntryRecordMin = 2 + 16;     // empty name and four words
// These minimum sizes cap a stored count by the bytes left, before memory is set aside for it:
// with 1000 bytes left, at most 1000 / 18 = 55 entries can be real.
constexpr uint32_t kPropertyRecordMin = 2 + 2;   // two empty strings
// The starting folder has depth 0, so folders down to depth 32 are read and one at depth 33 stops
// the walk.
constexpr int kMaxFolderDepth = 32;

// The CRC tables for eight bytes a step: table 0 is the byte-at-a-time table;
// table k advances a byte's remainder over k more zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 runs each byte value through eight shift steps, low bit first. For 128, seven shifts
// bring the set bit down to 1 and the eighth step leaves exactly 0xEDB88320.
CrcTables MakeCrcTables()
{
    CrcTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        tables[0][i] = value;
    }
    // Table k is built from table k - 1 by one more zero-byte step, so the tables must be filled
    // in ascending order.
    for (size_t k = 1; k < tables.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    return tables;
}

// Reads the directory fields in order, never past the pack's stated size.
class CDirectoryCursor {
public:
    // The pack must already stand at the first directory byte, and remaining counts from there.
    CDirectoryCursor(CFile& pack, uint32_t remaining) : m_Pack(pack), m_dwRemaining(remaining) {}

    uint32_t GetRemaining() const { return m_dwRemaining; }

    // The count drops only after a complete read. After a failure the file position and the count
    // may disagree, so the cursor must not be used further.
    bool ReadU32(uint32_t& value)
    {
        uint8_t bytes[4];
        if (m_dwRemaining < 4 || m_Pack.Read(bytes, 4) != 4)
            return false;
        m_dwRemaining -= 4;
        value = GetU32LE(bytes);
        return true;
    }

    // A string16 of which at most keep bytes are stored (then terminated).
    bool ReadString(char* pOut, uint32_t keep)
    {
        // The length prefix is little-endian: bytes 0x2C 0x01 mean 300. pOut needs room for keep +
        // 1 bytes because of the terminator.
        uint8_t lengthBytes[2];
        if (m_dwRemaining < 2 || m_Pack.Read(lengthBytes, 2) != 2)
            return false;
        m_dwRemaining -= 2;
        const uint32_t length = lengthBytes[0] | (static_cast<uint32_t>(lengthBytes[1]) << 8);
        // Checked before the text is touched, so a wrong length cannot carry the cursor past the
        // pack's stated size.
        if (length > m_dwRemaining)
            return false;
        const uint32_t stored = std::min(length, keep);
        if (m_Pack.Read(pOut, stored) != stored)
            return false;
        pOut[stored] = '\0';
        // Skips the part that was not kept, so the next field starts in the right place. With
        // length 300 and keep 255, 255 bytes are stored, 45 are skipped and the count drops by
        // 300.
        if (length > stored && m_Pack.Seek(length - stored, 1) != 0)
            return false;
        m_dwRemaining -= length;
        return true;
    }

private:
    // Held by reference: the file must outlive the cursor, and nothing else may move its position
    // between reads.
    CFile& m_Pack;
    uint32_t m_dwRemaining;
};

// The text must be shorter than 65536 bytes, as only 16 bits of its length are stored; Pack_Build
// checks the lengths before it writes.
void PutString16(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(static_cast<uint8_t>(text.size()));
    out.push_back(static_cast<uint8_t>(text.size() >> 8));
    out.insert(out.end(), text.begin(), text.end());
}

// The key under which the game finds a name: upper case, one separator.
std::string LookupKey(const std::string& name)
{
    // Both "data/a.txt" and "DATA\A.TXT" become "DATA\A.TXT". The cast to unsigned char is needed
    // because toupper is undefined for negative values, which bytes above 127 may be as plain
    // char.
    std::string key(name);
    for (char& c : key)
        c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data)
{
    FILE* pStream = Os_OpenFile(path.c_str(), "rb");
    if (!pStream)
        return false;
    data.clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pStream)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    // fread returns 0 at the end of the file and on an error alike, and only ferror separates
    // them. On an error, data keeps what was read so far.
    const bool bOk = !std::ferror(pStream);
    std::fclose(pStream);
    return bOk;
}

// Walks depth first and records a folder ahead of its contents. Paths on disk are joined with '/',
// names in the pack with '\': in the folder "src", the file "gfx/logo.tga" is read from
// "src/gfx/logo.tga" and named "gfx\logo.tga". A failure leaves the entries gathered so far in
// place, so the caller has to discard them.
bool CollectInto(const std::string& folder, const std::string& prefix, int depth,
                 std::vector<PackSourceEntry>& entries, std::string& error)
{
    if (depth > kMaxFolderDepth) {
        error = "folders nested too deeply (a link loop?): " + folder;
        return false;
    }
    std::vector<OsFolderItem> items;
    if (!Os_ListFolder(folder.c_str(), items)) {
        error = "cannot read the folder " + folder;
        return false;
    }
    for (const OsFolderItem& item : items) {
        // Inside the pack a backslash separates folders, so such a name would read as a file in a
        // subfolder.
        if (item.name.find('\\') != std::string::npos) {
            error = "a name holds a backslash: " + folder + "/" + item.name;
            return false;
        }
        const std::string path = folder + "/" + item.name;
        PackSourceEntry entry;
        entry.name = prefix + item.name;
        entry.bFolder = item.bFolder;
        if (item.bFolder) {
            // Copied rather than moved, because entry.name is still needed for the prefix of the
            // recursive call.
            entries.push_back(entry);
            if (!CollectInto(path, entry.name + "\\", depth + 1, entries, error))
                return false;
        } else {
            if (!Os_IsRegularFile(path.c_str()) || !ReadWholeFile(path, entry.data)) {
                error = "cannot read the file " + path;
                return false;
            }
            entries.push_back(std::move(entry));
        }
    }
    return true;
}

}  // namespace

// The complement on entry and exit lets calls be chained: start with 0 and pass each result as
// previous for the next piece, and the outcome equals one call over all the bytes. A size of 0
// returns previous unchanged.
uint32_t Pack_Crc32(uint32_t previous, const void* pData, size_t size)
{
    static const CrcTables kTables = MakeCrcTables();
    const auto& t = kTables;
    uint32_t crc = ~previous;
    const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
    // Eight bytes a step (the tables' lookups are independent of each other);
    // the same remainder as eight steps of the byte loop below.
    for (; size >= 8; size -= 8, pBytes += 8) {
        // The 32-bit remainder affects only the first four bytes. The first byte has seven more
        // behind it and so uses table 7, the last uses table 0. For 20 bytes this loop runs twice
        // and the byte loop handles the other 4.
        const uint32_t low = GetU32LE(pBytes) ^ crc;
        const uint32_t high = GetU32LE(pBytes + 4);
        crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
              t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
    }
    for (; size > 0; --size, ++pBytes)
        crc = t[0][(crc ^ *pBytes) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

// On failure both vectors are empty and szReason points to a string literal that needs no freeing;
// on success szReason is not written.
bool Pack_ReadDirectory(CFile& pack, std::vector<PackProperty>& properties, std::vector<PackEntry>& entries,
                        const char*& szReason)
{
    properties.clear();
    entries.clear();
    const uint32_t fileSize = pack.Size();
    uint8_t header[kPackHeaderSize];
    if (pack.Seek(0, 0) != 0 || pack.Read(header, kPackHeaderSize) != kPackHeaderSize) {
        szReason = "header truncated";
        return false;
    }
    const uint32_t storedCrc = GetU32LE(header + 4);
    const uint32_t totalSize = GetU32LE(header + 12);
    // The 8 bytes are the two counts that even an empty pack holds. The lower bound also keeps the
    // subtractions below from wrapping. A file longer than its stated size is accepted and the
    // excess ignored.
    if (totalSize < kPackHeaderSize + 8 || totalSize > fileSize) {
        szReason = "size does not match the file";
        return false;
    }
    if (pack.Checksum(kPackHeaderSize, totalSize - kPackHeaderSize) != storedCrc) {
        szReason = "checksum mismatch";
        return false;
    }
    // Parsing must start right behind the header, wherever the checksum pass left the file
    // position.
    if (pack.Seek(kPackHeaderSize, 0) != 0) {
        szReason = "seek failed";
        return false;
    }
    CDirectoryCursor cursor(pack, totalSize - kPackHeaderSize);
    std::vector<PackProperty> readProperties;
    std::vector<PackEntry> readEntries;

    uint32_t propertyCount = 0;
    if (!cursor.ReadU32(propertyCount) || propertyCount > kPackMaxProperties ||
        propertyCount > cursor.GetRemaining() / kPropertyRecordMin) {
        szReason = "bad property count";
        return false;
    }
    readProperties.resize(propertyCount);
    // Over-long names and values are cut to their limits here, not refused.
    for (PackProperty& property : readProperties)
        if (!cursor.ReadString(property.szName, kPackMaxPropertyName) ||
            !cursor.ReadString(property.szValue, kPackMaxPropertyValue)) {
            szReason = "property truncated";
            return false;
        }

    uint32_t entryCount = 0;
    if (!cursor.ReadU32(entryCount) || entryCount > kPackMaxEntries ||
        entryCount > cursor.GetRemaining() / kEntryRecordMin) {
        szReason = "bad entry count";
        return false;
    }
    readEntries.resize(entryCount);
    for (PackEntry& entry : readEntries) {
        std::memset(&entry, 0, sizeof(entry));
        if (!cursor.ReadString(entry.szName, kPackMaxEntryName) || !cursor.ReadU32(entry.dwFlags) ||
            !cursor.ReadU32(entry.dwOffset) || !cursor.ReadU32(entry.dwSpare) || !cursor.ReadU32(entry.dwSize)) {
            szReason = "entry truncated";
            return false;
        }
        // Added in 64 bits because a 32-bit sum can wrap: offset 0xFFFFFFF0 plus size 0x20 would
        // become 0x10 and pass the test.
        if (static_cast<uint64_t>(entry.dwOffset) + entry.dwSize > totalSize) {
            szReason = "entry outside the pack";
            return false;
        }
    }
    properties = std::move(readProperties);
    entries = std::move(readEntries);
    return true;
}

// Takes the entries by value since it sorts them. image is replaced only on success; on failure
// error says why.
bool Pack_Build(std::vector<PackSourceEntry> entries, const std::vector<PackSourceProperty>& properties,
                std::vector<uint8_t>& image, std::string& error)
{
    if (entries.size() > kPackMaxEntries || properties.size() > kPackMaxProperties) {
        error = "too many entries or properties";
        return false;
    }
    for (const PackSourceProperty& property : properties)
        if (property.name.size() > kPackMaxPropertyName || property.value.size() > kPackMaxPropertyValue) {
            error = "property too long: " + property.name;
            return false;
        }
    // Uniqueness is tested on the lookup key, so names differing only in case or in the kind of
    // slash are refused as well.
    std::set<std::string> keys;
    for (const PackSourceEntry& entry : entries) {
        if (entry.name.empty() || entry.name.size() > kPackMaxEntryName) {
            error = "entry name empty or longer than 255 characters: " + entry.name;
            return false;
        }
        if (!keys.insert(LookupKey(entry.name)).second) {
            error = "two entries the game cannot tell apart: " + entry.name;
            return false;
        }
    }
    // Sorting by name makes the image independent of the order in which the entries were gathered.
    // Properties keep the order they were given in.
    std::sort(entries.begin(), entries.end(),
              [](const PackSourceEntry& a, const PackSourceEntry& b) { return a.name < b.name; });

    // Sizes are worked out before writing because each entry stores the offset of data that
    // follows the whole directory. A single file "a.txt" of 10 bytes adds 2 + 5 + 16 = 23 to the
    // directory and 33 to the total. These sums must match what is written below byte for byte.
    uint64_t directorySize = kPackHeaderSize + 4 + 4;
    for (const PackSourceProperty& property : properties)
        directorySize += 4 + property.name.size() + property.value.size();
    uint64_t totalSize = directorySize;
    for (const PackSourceEntry& entry : entries) {
        directorySize += 2 + entry.name.size() + 16;
        totalSize += 2 + entry.name.size() + 16 + (entry.bFolder ? 0 : entry.data.size());
    }
    // Sizes and offsets are stored as 32-bit words, so this check is what keeps the casts below
    // from losing bits.
    if (totalSize > UINT32_MAX) {
        error = "the pack would exceed 4 GiB";
        return false;
    }

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(totalSize));
    AppendU32LE(out, kPackMagic);
    AppendU32LE(out, 0);  // CRC, filled in below
    AppendU32LE(out, kPackVersion);
    AppendU32LE(out, static_cast<uint32_t>(totalSize));
    AppendU32LE(out, 0);
    AppendU32LE(out, static_cast<uint32_t>(properties.size()));
    for (const PackSourceProperty& property : properties) {
        PutString16(out, property.name);
        PutString16(out, property.value);
    }
    AppendU32LE(out, static_cast<uint32_t>(entries.size()));
    // Offsets are handed out in the same entry order as the data is appended later; the two loops
    // must stay in step. Folders get offset and size 0, and any data they carry is left out.
    uint64_t dataOffset = directorySize;
    for (const PackSourceEntry& entry : entries) {
        PutString16(out, entry.name);
        AppendU32LE(out, entry.bFolder ? kPackEntryFolder : 0);
        AppendU32LE(out, entry.bFolder ? 0 : static_cast<uint32_t>(dataOffset));
        AppendU32LE(out, 0);
        AppendU32LE(out, entry.bFolder ? 0 : static_cast<uint32_t>(entry.data.size()));
        if (!entry.bFolder)
            dataOffset += entry.data.size();
    }
    for (const PackSourceEntry& entry : entries)
        if (!entry.bFolder)
            out.insert(out.end(), entry.data.begin(), entry.data.end());

    // Calculated over the plain bytes, before scrambling. The header is not covered, so filling in
    // the CRC afterwards does not change it.
    const uint32_t crc = Pack_Crc32(0, out.data() + kPackHeaderSize, out.size() - kPackHeaderSize);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    // Has to be the last change to the bytes, as it runs over the whole image, header and CRC
    // included.
    PackScrambler_Apply(out.data(), 0, static_cast<uint32_t>(out.size()));
    image = std::move(out);
    return true;
}

// On success the previous contents of entries are replaced, not added to; on failure they stay as
// they were.
bool Pack_CollectFolder(const char* szFolder, std::vector<PackSourceEntry>& entries, std::string& error)
{
    if (!szFolder || !Os_IsFolder(szFolder)) {
        error = std::string("not a folder: ") + (szFolder ? szFolder : "");
        return false;
    }
    std::string folder(szFolder);
    // "data//" becomes "data", while a lone "/" is kept, since an empty path would no longer name
    // the root.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    std::vector<PackSourceEntry> collected;
    if (!CollectInto(folder, "", 0, collected, error))
        return false;
    entries = std::move(collected);
    return true;
}
