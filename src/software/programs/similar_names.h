#pragma once
// An index of program names that answers which of them the name comparison
// (SoftwareNameCompare) could call the same program as a given name, without
// comparing the name with every one: the merging and the fill-in of the
// lister ask this for every entry, which would otherwise cost the square of
// the number of programs.
//
// The answer is a superset, never missing a name that compares the same:
// the comparison holds only for names that are equal, equal once trimmed
// (with the digits of both dropped when only one has any) or cleaned, one
// inside the other, or a few edits apart; each of these leaves a trace that
// the index files names under (the whole trimmed and cleaned names, their
// letter triples and pairs). Main thread only.
#include <QHash>
#include <QString>
#include <vector>

// The forms of a name that the comparison looks at.
struct TNameForms {
    QString Raw;    // as given, A-Z lowered
    QString N, ND;  // trimmed, and without ASCII digits; A-Z lowered
    QString F, FD;  // the two cleaned by FilterSoftwareName; A-Z lowered
    bool Digit = false;
    static TNameForms Of(const QString& Name);
};

// TNameForms::Of remembers the forms it made (a pure function of the name,
// so only the memory is at stake); this lets them go.
void ForgetNameForms();

// True unless the comparison is sure to fail: a cheap test on the forms.
bool MayCompareSame(const TNameForms& A, const TNameForms& B);

class TSimilarNames {
public:
    // Files Name under Id (any number the caller picks; ids may repeat).
    void Add(int Id, const QString& Name);
    void Add(int Id, const TNameForms& Forms);
    // Appends the ids filed under names that may compare the same as Name
    // (MayCompareSame holds), each once, in no order.
    void Candidates(const QString& Name, std::vector<int>& Out) const;
    void Candidates(const TNameForms& Forms, std::vector<int>& Out) const;
    int Count() const { return int(FForms.size()); }

private:
    void File(QHash<QString, std::vector<int>>& Map, const QString& Key, int Entry);
    void File(QHash<quint64, std::vector<int>>& Map, quint64 Key, int Entry);
    void Collect(const std::vector<int>* Entries, std::vector<int>& Seen, const TNameForms& Forms,
                 std::vector<int>& Out) const;

    std::vector<TNameForms> FForms;                   // by entry
    std::vector<int> FIds;                            // by entry
    QHash<QString, std::vector<int>> FWhole;          // raw, trimmed and cleaned forms
    QHash<QString, std::vector<int>> FStarts;         // the first six letters of N and ND
    QHash<quint64, std::vector<int>> FTriples;        // every three letters of N and ND
    QHash<quint64, std::vector<int>> FTriplesAt;      // the same with the place they start at
    QHash<quint64, std::vector<int>> FPairs;          // every two letters of N and ND
    mutable QHash<QString, std::vector<int>> FAsked;  // name -> its answer, while no name is added
    mutable std::vector<int> FMark;                   // entry -> last query that saw it
    mutable int FQuery = 0;
    struct THit {
        int Query = 0, Places = 0, Place = -1;
    };
    mutable std::vector<THit> FHits;  // entry -> how many places of the current query found it
    mutable int FHitQuery = 0;
};
