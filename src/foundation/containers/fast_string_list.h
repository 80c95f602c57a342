#pragma once
// The program's string list: a run-time string list whose order and binary
// search are ordinal, with only the letters A-Z folded when it ignores case.
#include "platform/string_list.h"

class TFastStringList : public TStringList {
public:
    // A sorted list is made case-insensitive; AllowDuplicates picks dupAccept,
    // otherwise dupIgnore. OwnsObjects has no effect: attached objects are
    // never freed by the list.
    explicit TFastStringList(bool OwnsObjects = false, bool IsSorted = false, bool AllowDuplicates = true);

    // Never finds the empty text (false, Index 0).
    bool Find(const QString& S, int& Index) const override;
    // Find for lists that keep the empty text as a line like any other: an
    // empty S is found when a sorted list holds an empty line, which always
    // comes first (Index 0 either way).
    bool FindStored(const QString& S, int& Index) const;
    // Raises the capacity to Count when fewer lines are held.
    void SetExpectedSize(int Count);
    // Lowers A-Z in every line; a sorted list is sorted again afterwards.
    void ToLowerCase();

protected:
    int CompareStrings(const QString& S1, const QString& S2) const override;
};
