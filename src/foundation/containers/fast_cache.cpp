/*
 * Hashes, compares and stores cache keys under one A-Z folding rule, so texts that compare equal
 * also share a hash, and wraps the cache for string lists that are copied in and out.
 */
#include "foundation/fast_cache.h"

#include "foundation/fast_string_utils.h"
#include "platform/codepage.h"

quint32 FastCacheHash(QStringView AInput, bool CaseSensitive) {
    char stack[512];
    QByteArray heap;
    const qsizetype n = AInput.size();
    char* bytes = stack;
    if (n > qsizetype(sizeof stack)) {
        heap.resize(n);
        bytes = heap.data();
    }
    const char16_t* s = AInput.utf16();
    if (CaseSensitive) {
        // One byte per UTF-16 unit cannot tell all units apart, so different texts may hash alike;
        // FastCacheSameKey separates them.
        for (qsizetype i = 0; i < n; ++i) bytes[i] = AnsiByte(s[i]);
    } else {
        for (qsizetype i = 0; i < n; ++i) bytes[i] = AnsiByte(LowerAscii(s[i]));
    }
    return Murmur2HashBytes(bytes, int(n));
}

bool FastCacheSameKey(QStringView Stored, QStringView AInput, bool CaseSensitive) {
    if (Stored.size() != AInput.size()) return false;
    if (CaseSensitive) return Stored == AInput;
    return StringCompare(Stored, AInput);
}

QString FastCacheKeyText(QStringView AInput, bool CaseSensitive) {
    QString key = AInput.toString();
    if (!CaseSensitive)
        for (QChar& c : key) c = QChar(LowerAscii(c.unicode()));
    return key;
}

void TFastStringListCache::Add(QStringView AInput, const TStringList* AOutput) {
    auto copy = std::make_unique<TFastStringList>();
    // A null list still leaves an empty one stored, so a later Query hits.
    if (AOutput) copy->Assign(*AOutput);
    TFastCache::Add(AInput, std::move(copy));
}

bool TFastStringListCache::Query(QStringView AInput, std::unique_ptr<TFastStringList>& AOutput) {
    // Find is used because the base Query copies the value, which a unique_ptr forbids.
    std::unique_ptr<TFastStringList>* found = Find(AInput);
    if (!found) return false;
    AOutput = std::make_unique<TFastStringList>();
    if (*found) AOutput->Assign(**found);
    return true;
}
