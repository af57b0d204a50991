// DataBuffer: the growable byte buffer in which reports, the settings payload and
// chunk streams are assembled. Its bytes are always followed by one 0 byte (not
// counted in the length), so text in it is terminated.
#pragma once

#include <cstddef>
#include <cstdint>

class DataBuffer {
public:
    DataBuffer() = default;
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;
    DataBuffer(DataBuffer&& other) noexcept;
    DataBuffer& operator=(DataBuffer&& other) noexcept;

    // Length 0; the allocation is kept.
    void Clear();

    // Grows the allocation to at least n bytes; false when the heap fails
    // (the buffer is then unchanged).
    [[nodiscard]] bool Reserve(size_t n);

    // Appends n bytes and the terminator; false when the heap fails (the buffer is
    // then unchanged). Growth is geometric, so appending byte by byte stays linear.
    [[nodiscard]] bool Append(const void* pBytes, size_t n);

    // Appends the text without its terminator.
    [[nodiscard]] bool AppendString(const char* szText);

    // Cuts the buffer back to length bytes (no effect when it is shorter).
    void Truncate(size_t length);

    size_t GetLength() const { return m_nLength; }
    size_t GetCapacity() const { return m_nCapacity; }
    // Null until something was reserved or appended.
    uint8_t* GetData() { return m_pData; }
    const uint8_t* GetData() const { return m_pData; }
    // The contents as text; "" when nothing was ever appended.
    const char* GetText() const;

private:
    bool GrowTo(size_t capacity);

    uint8_t* m_pData = nullptr;  // C heap
    size_t m_nCapacity = 0;
    size_t m_nLength = 0;
};

// Formats at most 1024 characters (longer output is cut) and appends them. When
// the text does not fit, the buffer first grows by the text plus 10000 bytes so
// that a long report does not regrow on every line. False when the heap fails.
bool TextPrintf(DataBuffer& buffer, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
