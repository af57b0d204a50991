// The pack file format, shared by the game's reader and the pack builder.
//
// Every byte of a pack file, header included, is stored through the pack
// scrambler with its offset in the file as position. Decoded, all values
// little-endian:
//   0  u32  magic "ZPAK" (written, not checked)
//   4  u32  CRC-32 of the bytes from offset 20 to the total size
//   8  u32  format version 1 (written, not checked)
//  12  u32  total size of the file in bytes
//  16  u32  0 (written, not checked)
//  20  u32  property count P, then P x (name string16, value string16)
//  ..  u32  entry count N, then N x (name string16, u32 flags, u32 offset,
//           u32 spare, u32 size)
//  ..       entry data at the entries' offsets
// A string16 is a u16 length and that many bytes without a terminator. Entry
// names use '\\' between folders; every folder has an entry with flag 1.
#pragma once

#include "foundation/File.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kPackHeaderSize = 20;
constexpr uint32_t kPackMagic = 0x4B41505Au;  // "ZPAK"
constexpr uint32_t kPackVersion = 1;
// Limits of the format: a pack past them is refused by the writer and treated
// as damaged by the reader (they bound the tables a hostile pack can make us allocate).
constexpr uint32_t kPackMaxEntries = 65536;
constexpr uint32_t kPackMaxProperties = 4096;
constexpr uint32_t kPackMaxEntryName = 255;
constexpr uint32_t kPackMaxPropertyName = 63;
constexpr uint32_t kPackMaxPropertyValue = 255;

// CRC-32 (IEEE 802.3, reflected). Chain calls by passing the previous result;
// start with 0.
uint32_t Pack_Crc32(uint32_t previous, const void* pData, size_t size);

struct PackProperty;

// Reads the directory of an open pack (its filter set) into tables, bounding
// every count, string, offset and size by the bytes present. Returns false with
// a reason when the pack is damaged; the tables are then left empty.
bool Pack_ReadDirectory(CFile& pack, std::vector<PackProperty>& properties,
                        std::vector<PackEntry>& entries, const char*& szReason);

struct PackSourceEntry {
    std::string name;            // inside the pack, '\\' between folders
    bool bFolder = false;
    std::vector<uint8_t> data;   // files only
};

struct PackSourceProperty {
    std::string name;
    std::string value;
};

// Builds the stored (scrambled) bytes of a pack. Entries are sorted by name
// (byte order) and laid out in that order, so the same input always gives the
// same bytes. False with an error text for names that are empty or too long,
// two names that the game cannot tell apart, too many entries, or a pack past 4 GiB.
bool Pack_Build(std::vector<PackSourceEntry> entries, const std::vector<PackSourceProperty>& properties,
                std::vector<uint8_t>& image, std::string& error);

// Collects a folder tree as pack entries: names relative to szFolder joined by
// '\\' in the exact case found, one folder entry for every folder; regular
// files and folders only (symbolic links to them are followed).
bool Pack_CollectFolder(const char* szFolder, std::vector<PackSourceEntry>& entries, std::string& error);
