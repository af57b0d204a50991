// The growable arrays shared by the whole program.
//   TArray<T>: {count, capacity, items}; the capacity doubles when full.
//   TList<T>:  the same shape; grows by allocating a block of twice the size and
//              copying, and SetAt grows it with value-initialised (null) entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

template <typename T>
class TArray {
public:
    explicit TArray(uint32_t initialCapacity = 16) { Reserve(initialCapacity); }
    ~TArray() { delete[] m_pItems; }
    TArray(const TArray& other) { *this = other; }
    TArray& operator=(const TArray& other)
    {
        if (this != &other) {
            Free();
            Reserve(other.m_nCapacity);
            for (uint32_t i = 0; i < other.m_nCount; ++i)
                m_pItems[i] = other.m_pItems[i];
            m_nCount = other.m_nCount;
        }
        return *this;
    }
    TArray(TArray&& other) noexcept { Swap(other); }
    TArray& operator=(TArray&& other) noexcept
    {
        if (this != &other) {
            Free();
            Swap(other);
        }
        return *this;
    }

    uint32_t GetCount() const { return m_nCount; }
    uint32_t GetCapacity() const { return m_nCapacity; }
    bool IsEmpty() const { return m_nCount == 0; }
    T* GetData() { return m_pItems; }
    const T* GetData() const { return m_pItems; }
    T& operator[](uint32_t index) { return m_pItems[index]; }
    const T& operator[](uint32_t index) const { return m_pItems[index]; }
    T* begin() { return m_pItems; }
    T* end() { return m_pItems + m_nCount; }
    const T* begin() const { return m_pItems; }
    const T* end() const { return m_pItems + m_nCount; }

    // Appends and returns the new element's index.
    uint32_t Add(const T& item)
    {
        if (m_nCount == m_nCapacity)
            Reserve(m_nCapacity ? m_nCapacity * 2 : 16);
        m_pItems[m_nCount] = item;
        return m_nCount++;
    }

    // Inserts before index (index == count appends).
    void InsertAt(uint32_t index, const T& item)
    {
        if (index > m_nCount)
            index = m_nCount;
        if (m_nCount == m_nCapacity)
            Reserve(m_nCapacity ? m_nCapacity * 2 : 16);
        for (uint32_t i = m_nCount; i > index; --i)
            m_pItems[i] = std::move(m_pItems[i - 1]);
        m_pItems[index] = item;
        ++m_nCount;
    }

    // Removes one element; the rest keep their order.
    void RemoveAt(uint32_t index)
    {
        if (index >= m_nCount)
            return;
        for (uint32_t i = index + 1; i < m_nCount; ++i)
            m_pItems[i - 1] = std::move(m_pItems[i]);
        --m_nCount;
        m_pItems[m_nCount] = T();
    }

    // Removes the first element equal to item; false when there is none.
    bool Remove(const T& item)
    {
        const int32_t index = Find(item);
        if (index < 0)
            return false;
        RemoveAt(static_cast<uint32_t>(index));
        return true;
    }

    int32_t Find(const T& item) const
    {
        for (uint32_t i = 0; i < m_nCount; ++i)
            if (m_pItems[i] == item)
                return static_cast<int32_t>(i);
        return -1;
    }

    // Empties the array and keeps its storage.
    void Clear()
    {
        for (uint32_t i = 0; i < m_nCount; ++i)
            m_pItems[i] = T();
        m_nCount = 0;
    }

    // Empties the array and frees its storage (count and capacity 0).
    void Free()
    {
        delete[] m_pItems;
        m_pItems = nullptr;
        m_nCount = 0;
        m_nCapacity = 0;
    }

    // For arrays of pointers to plain C-heap blocks: frees each element with the
    // C heap's free, from the last to the first; the storage is kept.
    void DeleteAll()
    {
        static_assert(std::is_pointer_v<T>, "DeleteAll frees pointer elements");
        while (m_nCount > 0) {
            --m_nCount;
            std::free(const_cast<std::remove_const_t<std::remove_pointer_t<T>>*>(m_pItems[m_nCount]));
            m_pItems[m_nCount] = nullptr;
        }
    }

    void Reserve(uint32_t capacity)
    {
        if (capacity <= m_nCapacity)
            return;
        T* pItems = new T[capacity]();
        for (uint32_t i = 0; i < m_nCount; ++i)
            pItems[i] = std::move(m_pItems[i]);
        delete[] m_pItems;
        m_pItems = pItems;
        m_nCapacity = capacity;
    }

private:
    void Swap(TArray& other) noexcept
    {
        std::swap(m_pItems, other.m_pItems);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_nCapacity, other.m_nCapacity);
    }

    T* m_pItems = nullptr;
    uint32_t m_nCount = 0;
    uint32_t m_nCapacity = 0;
};

template <typename T>
class TList : public TArray<T> {
public:
    explicit TList(uint32_t initialCapacity = 2) : TArray<T>(initialCapacity) {}

    // Stores item at index, growing the list with empty entries as needed.
    void SetAt(uint32_t index, const T& item)
    {
        while (this->GetCount() <= index)
            this->Add(T());
        (*this)[index] = item;
    }
};
