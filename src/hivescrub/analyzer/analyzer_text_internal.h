#pragma once
// The text tests the analyzer's units share: substring and equality tests
// with A-Z folded, one word at a time or a fixed group of words at once.
#include <QString>
#include <QStringView>
#include <initializer_list>

#include "foundation/fast_string_utils.h"
#include "foundation/ignore_list.h"

namespace analyzer_text {

inline bool Has(QStringView Str, QStringView Sub) {
    return FastPosEx(Sub, Str) > 0;
}

inline bool HasAny(QStringView Str, std::initializer_list<const char16_t*> Subs) {
    for (const char16_t* sub : Subs)
        if (FastPosEx(QStringView(sub), Str) > 0) return true;
    return false;
}

inline bool EqualsAny(QStringView Str, std::initializer_list<const char16_t*> Words) {
    for (const char16_t* word : Words)
        if (StringCompare(Str, QStringView(word))) return true;
    return false;
}

// A fixed group of words looked for in one pass over the text: In is HasAny
// and Equals is EqualsAny of the same words. Built once, then only read.
class TWordGroup {
public:
    TWordGroup(std::initializer_list<const char16_t*> Words) {
        for (const char16_t* word : Words) FWords.AddData(QStringView(word));
    }
    bool In(QStringView Str) const { return FWords.Query(Str, false); }
    bool Equals(QStringView Str) const { return FWords.Query(Str, true); }

private:
    TStringListSearcher FWords;
};

inline bool StartsWith(QStringView Str, QStringView Head) {
    return Str.size() >= Head.size() && StringCompare(Str.left(Head.size()), Head);
}

inline bool EndsWith(QStringView Str, QStringView Tail) {
    return Str.size() >= Tail.size() && StringCompare(Str.right(Tail.size()), Tail);
}

inline QString WithTrailingBackslash(const QString& Key) {
    return Key.endsWith(u'\\') ? Key : Key + u'\\';
}

inline QString WithoutTrailingBackslash(const QString& Key) {
    return Key.endsWith(u'\\') ? Key.left(Key.size() - 1) : Key;
}

// The text after the last backslash, trimmed, at most 100 characters.
inline QString LastName(const QString& Key) {
    return Key.mid(Key.lastIndexOf(u'\\') + 1).trimmed().left(100);
}

// The extension with its dot ("" when none): from the last "." after the last
// backslash, colon or slash.
inline QString FileExt(const QString& Name) {
    for (qsizetype i = Name.size() - 1; i >= 0; --i) {
        const QChar c = Name[i];
        if (c == u'.') return Name.mid(i);
        if (c == u'\\' || c == u':' || c == u'/') break;
    }
    return QString();
}

inline int CountChar(QStringView Str, QChar C) {
    return int(Str.count(C));
}

}  // namespace analyzer_text
