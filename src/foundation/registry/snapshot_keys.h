#pragma once
// What the two snapshot caches share: the lookup key made from a path, and a
// sorted list that owns the object filed under each of its lines.
#include <QString>
#include <memory>

#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"

// The lookup key of Data once a trailing backslash is added: its
// case-insensitive hash text, its length in decimal and the text with A-Z
// lowered. LastInput and LastOutput hold the previous answer, given back at
// once when the same (backslashed) input comes again.
inline QString InputHash(const QString& Data, QString& LastInput, QString& LastOutput) {
    const QString input = Data.endsWith(u'\\') ? Data : Data + u'\\';
    if (!LastOutput.isEmpty() && input == LastInput) return LastOutput;
    QString lowered = input;
    for (auto& c : lowered) c = QChar(LowerAscii(c.unicode()));
    LastInput = input;
    LastOutput = CIFNV_Hash32_CaseInsensitive(input) + QString::number(input.size()) + lowered;
    return LastOutput;
}

// A sorted list (A-Z folded, one line per text) whose lines each own one
// object; the objects go with their lines.
template <class T>
class TOwningStringList {
public:
    TOwningStringList() : FList(false, true, false) {}
    ~TOwningStringList() { Clear(); }
    TOwningStringList(const TOwningStringList&) = delete;
    TOwningStringList& operator=(const TOwningStringList&) = delete;

    int Count() const { return FList.Count(); }
    const QString& Strings(int Index) const { return FList.Strings(Index); }
    T* Objects(int Index) const { return static_cast<T*>(FList.Objects(Index)); }

    // Unlike the plain list, the empty text is found too (it sorts first).
    bool Find(const QString& S, int& Index) const {
        if (!S.isEmpty()) return FList.Find(S, Index);
        Index = 0;
        return Count() > 0 && Strings(0).isEmpty();
    }
    T* Get(const QString& S) const {
        int index = 0;
        return Find(S, index) ? Objects(index) : nullptr;
    }
    // Files Object under S; an object filed there before is freed.
    void Put(const QString& S, std::unique_ptr<T> Object) {
        int index = 0;
        if (Find(S, index)) {
            std::unique_ptr<T> old(Objects(index));
            FList.PutObject(index, Object.release());
        } else {
            FList.AddObject(S, Object.release());
        }
    }
    // Files Object under S unless something is filed there already.
    void PutFirst(const QString& S, std::unique_ptr<T> Object) {
        int index = 0;
        if (!Find(S, index)) FList.AddObject(S, Object.release());
    }
    // Out-of-range indexes are ignored.
    void Delete(int Index) {
        if (Index < 0 || Index >= Count()) return;
        std::unique_ptr<T> old(Objects(Index));
        FList.Delete(Index);
    }
    void Clear() {
        for (int i = 0; i < Count(); ++i) delete Objects(i);
        FList.Clear();
    }

private:
    TFastStringList FList;
};
