#pragma once

#include "support/StringUtils.h"

#include <QHash>
#include <QString>

// A lookup by name over an owning list that only grows while the index is in use, for readers
// that look up one name per element they add: each lookup costs the same however long the list
// is. It finds what the list's own linear search finds: the first element whose name equals the
// name ignoring the case of the letters A to Z. Elements appended by anyone are picked up at the
// next lookup; should the list shrink, the index is built again.
template <typename List, typename T, typename NameOf> class TNameIndex {
public:
    TNameIndex(const List& list, NameOf nameOf) : list_(list), nameOf_(nameOf) {}

    T* Find(const QString& name) {
        Sync();
        return index_.value(AsciiLower(name), nullptr);
    }

private:
    void Sync() {
        if (list_.Count() < scanned_) {
            index_.clear();
            scanned_ = 0;
        }
        for (; scanned_ < list_.Count(); ++scanned_) {
            T* item = list_.At(scanned_);
            QString key = AsciiLower(nameOf_(*item));
            if (!index_.contains(key)) { // the first of equal names stays
                index_.insert(std::move(key), item);
            }
        }
    }

    const List& list_;
    NameOf nameOf_;
    QHash<QString, T*> index_;
    int scanned_ = 0;
};
