// An array of object pointers that may own its elements, with one built-in cursor.
//
// Ownership is fixed at construction: an owning list deletes its elements when it is
// destroyed; `DeleteAll` deletes them whatever the flag. The cursor idiom is `Reset`, then
// `Next` while `HasNext`; a loop over a list must not nest another loop over the same list
// (the inner `Reset` restarts the outer loop). `HasNext` re-reads the size, so elements added
// during a loop are reached.
#pragma once

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

namespace kelvara {

// Deletes every non-null element, then empties the container. The elements are taken out
// first, so a destructor that looks at the container finds it empty.
template <typename T>
void DeleteAllObjects(std::vector<T*>& array) {
    std::vector<T*> taken;
    taken.swap(array);
    for (T* element : taken) delete element;
}

template <typename T>
void DeleteAllListObjects(std::list<T*>& list) {
    std::list<T*> taken;
    taken.swap(list);
    for (T* element : taken) delete element;
}

template <typename T>
class ObjectList {
public:
    explicit ObjectList(bool ownsElements) : ownsElements_(ownsElements) {}
    ~ObjectList() {
        if (ownsElements_) DeleteAll();
    }
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    bool OwnsElements() const { return ownsElements_; }

    // Appends; returns the new element's index.
    std::int32_t Add(T* object) {
        elements_.push_back(object);
        return static_cast<std::int32_t>(elements_.size() - 1);
    }

    std::int32_t Reset() {
        cursor_ = 0;
        countSnapshot_ = GetSize();
        return countSnapshot_;
    }

    bool HasNext() {
        countSnapshot_ = GetSize();
        return cursor_ < countSnapshot_;
    }

    // The element at the cursor, which then advances; null at the end.
    T* Next() {
        if (!HasNext()) return nullptr;
        return elements_[static_cast<std::size_t>(cursor_++)];
    }

    void DeleteAll() { DeleteAllObjects(elements_); }

    // Plain array access. Removing elements through Elements() never deletes them.
    std::int32_t GetSize() const { return static_cast<std::int32_t>(elements_.size()); }
    bool IsEmpty() const { return elements_.empty(); }
    // Null for an index outside the list.
    T* GetAt(std::int32_t index) const {
        if (index < 0 || index >= GetSize()) return nullptr;
        return elements_[static_cast<std::size_t>(index)];
    }
    std::vector<T*>& Elements() { return elements_; }
    const std::vector<T*>& Elements() const { return elements_; }
    // The size seen by the last Reset or HasNext.
    std::int32_t CountSnapshot() const { return countSnapshot_; }

private:
    std::vector<T*> elements_;
    bool ownsElements_;
    std::int32_t cursor_ = 0;
    std::int32_t countSnapshot_ = 0;
};

}  // namespace kelvara
