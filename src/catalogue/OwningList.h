#pragma once

#include "support/StringUtils.h"

#include <QString>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

// An ordered list that owns its elements: removing an element or destroying the list destroys it.
// Elements keep their address for as long as they are in the list, so other objects may point at
// them. Iteration yields references to the elements.
template <typename T> class TOwningList {
public:
    using Storage = std::vector<std::unique_ptr<T>>;

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() = default;
        explicit Iterator(typename Storage::const_iterator it) : m_it(it) {}
        T& operator*() const { return **m_it; }
        T* operator->() const { return m_it->get(); }
        Iterator& operator++() {
            ++m_it;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++m_it;
            return old;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        typename Storage::const_iterator m_it;
    };

    TOwningList() = default;
    TOwningList(const TOwningList&) = delete;
    TOwningList& operator=(const TOwningList&) = delete;
    TOwningList(TOwningList&&) noexcept = default;
    TOwningList& operator=(TOwningList&&) noexcept = default;
    virtual ~TOwningList() = default;

    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

    // The element at an index, or null outside 0..Count()-1.
    T* At(int index) const {
        return index >= 0 && index < Count() ? m_items[static_cast<std::size_t>(index)].get()
                                             : nullptr;
    }
    T& operator[](int index) const { return *m_items.at(static_cast<std::size_t>(index)); }

    // Appends the element and returns it.
    T* Add(std::unique_ptr<T> item) {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }

    // Index of the element, or -1.
    int IndexOf(const T* item) const {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].get() == item) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Takes the element out of the list without destroying it; null when it is not in the list.
    std::unique_ptr<T> Extract(const T* item) {
        const int index = IndexOf(item);
        if (index < 0) {
            return nullptr;
        }
        std::unique_ptr<T> result = std::move(m_items[static_cast<std::size_t>(index)]);
        m_items.erase(m_items.begin() + index);
        return result;
    }

    // Removes and destroys the element; false when it is not in the list.
    bool Remove(const T* item) { return Extract(item) != nullptr; }

    // Destroys every element, from the first to the last.
    void Clear() {
        for (auto& item : m_items) {
            item.reset();
        }
        m_items.clear();
    }

    Iterator begin() const { return Iterator(m_items.cbegin()); }
    Iterator end() const { return Iterator(m_items.cend()); }

protected:
    // The first element whose name, given by the accessor, equals the name ignoring the case of
    // the letters A to Z; null when there is none.
    template <typename NameOf> T* FindFirst(const QString& name, NameOf nameOf) const {
        for (const auto& item : m_items) {
            if (SameTextAscii(nameOf(*item), name)) {
                return item.get();
            }
        }
        return nullptr;
    }

private:
    Storage m_items;
};
