#include "software/similar_names.h"

#include <QSet>
#include <algorithm>
#include <array>

#include "foundation/fast_string_utils.h"
#include "software/software_names.h"

namespace {

QString LowerAZ(QString S) {
    for (QChar& c : S) c = QChar(LowerAscii(c.unicode()));
    return S;
}

bool IsAsciiDigit(QChar C) {
    return C.unicode() >= u'0' && C.unicode() <= u'9';
}

// The edit distance of two texts when it is at most Max, else Max + 1: only
// the band of cells within Max of the diagonal can hold so small a distance.
int BoundedDistance(const QString& A, const QString& B, int Max) {
    const int la = int(A.size()), lb = int(B.size());
    if (std::abs(la - lb) > Max) return Max + 1;
    const int big = Max + 1;
    std::vector<int> previous(std::size_t(lb + 1), big), current(std::size_t(lb + 1), big);
    for (int j = 0; j <= std::min(lb, Max); ++j) previous[std::size_t(j)] = j;
    for (int i = 1; i <= la; ++i) {
        const int from = std::max(1, i - Max), to = std::min(lb, i + Max);
        std::fill(current.begin(), current.end(), big);
        if (i <= Max) current[0] = i;
        int best = big;
        for (int j = from; j <= to; ++j) {
            const int cost = A[i - 1] == B[j - 1] ? 0 : 1;
            const int value = std::min({previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1,
                                        previous[std::size_t(j - 1)] + cost});
            current[std::size_t(j)] = std::min(value, big);
            best = std::min(best, current[std::size_t(j)]);
        }
        if (best > Max) return big;
        std::swap(previous, current);
    }
    return std::min(previous[std::size_t(lb)], big);
}

// Letters as one number: up to three, and the place they start at.
quint64 Letters(const QString& S, int At, int Count, int Place = -1) {
    quint64 key = 0;
    for (int i = 0; i < Count; ++i) key |= quint64(S[At + i].unicode()) << (16 * i);
    if (Place >= 0) key |= quint64(Place + 1) << 48;
    return key;
}

// Three pieces of a text, as even as they come.
QStringList Pieces(const QString& S) {
    const int l = int(S.size());
    const int a = l / 3, b = (2 * l) / 3;
    return {S.left(a), S.mid(a, b - a), S.mid(b)};
}

}  // namespace

namespace {

// The forms of the names asked about since the last clearing: the same names
// come again and again (a program's key, folder and shortcut, its variations).
QHash<QString, TNameForms> FormsMade;

}  // namespace

void ForgetNameForms() {
    FormsMade.clear();
}

TNameForms TNameForms::Of(const QString& Name) {
    auto known = FormsMade.constFind(Name);
    if (known != FormsMade.constEnd()) return known.value();
    if (FormsMade.size() > 100000) FormsMade.clear();
    TNameForms forms;
    forms.Raw = LowerAZ(Name);
    const QString n = InstalledApps::SoftwareNameTrim(Name);
    forms.Digit = std::any_of(n.cbegin(), n.cend(), IsAsciiDigit);
    QString nd = n;
    nd.removeIf(IsAsciiDigit);
    forms.N = LowerAZ(n);
    forms.ND = LowerAZ(nd);
    forms.F = LowerAZ(InstalledApps::FilterSoftwareName(n));
    forms.FD = LowerAZ(InstalledApps::FilterSoftwareName(nd));
    FormsMade.insert(Name, forms);
    return forms;
}

bool MayCompareSame(const TNameForms& A, const TNameForms& B) {
    if (A.Raw == B.Raw) return true;
    const bool digits = A.Digit != B.Digit;
    const QString& n1 = digits ? A.ND : A.N;
    const QString& n2 = digits ? B.ND : B.N;
    const int l1 = int(n1.size()), l2 = int(n2.size());
    if (std::abs(l1 - l2) > 10 || l1 <= 2 || l2 <= 2) return false;
    if (n1 == n2) return true;
    const QString& f1 = digits ? A.FD : A.F;
    const QString& f2 = digits ? B.FD : B.F;
    if (!f1.isEmpty() && f1 == f2) return true;
    if (l2 >= 6 && l1 >= l2 && l1 <= 19 && n1.contains(n2)) return true;
    if (l1 >= 6 && l2 >= l1 && l2 <= 19 && n2.contains(n1)) return true;
    return l1 >= 6 && l2 >= 6 && l1 <= 49 && l2 <= 49 && std::abs(l1 - l2) <= 2 &&
           BoundedDistance(n1, n2, 2) <= 2;
}

void TSimilarNames::File(QHash<QString, std::vector<int>>& Map, const QString& Key, int Entry) {
    std::vector<int>& list = Map[Key];
    if (list.empty() || list.back() != Entry) list.push_back(Entry);
}

void TSimilarNames::File(QHash<quint64, std::vector<int>>& Map, quint64 Key, int Entry) {
    std::vector<int>& list = Map[Key];
    if (list.empty() || list.back() != Entry) list.push_back(Entry);
}

void TSimilarNames::Add(int Id, const QString& Name) {
    Add(Id, TNameForms::Of(Name));
}

void TSimilarNames::Add(int Id, const TNameForms& Forms) {
    FAsked.clear();
    const int entry = int(FForms.size());
    FForms.push_back(Forms);
    FIds.push_back(Id);
    FMark.push_back(0);
    FHits.push_back(THit());
    File(FWhole, u'r' + Forms.Raw, entry);
    for (const QString* form : {&Forms.N, &Forms.ND}) {
        File(FWhole, u'n' + *form, entry);
        if (form->size() >= 6) File(FStarts, form->left(6), entry);
        for (int i = 0; i + 3 <= form->size(); ++i) {
            const quint64 triple = Letters(*form, i, 3);
            File(FTriples, triple, entry);
            File(FTriplesAt, triple | quint64(i + 1) << 48, entry);
        }
        for (int i = 0; i + 2 <= form->size(); ++i) File(FPairs, Letters(*form, i, 2), entry);
    }
    for (const QString* form : {&Forms.F, &Forms.FD})
        if (!form->isEmpty()) File(FWhole, u'f' + *form, entry);
}

void TSimilarNames::Collect(const std::vector<int>* Entries, std::vector<int>& Seen, const TNameForms& Forms,
                            std::vector<int>& Out) const {
    if (!Entries) return;
    for (int entry : *Entries) {
        if (FMark[std::size_t(entry)] == FQuery) continue;
        FMark[std::size_t(entry)] = FQuery;
        Seen.push_back(entry);
        if (MayCompareSame(Forms, FForms[std::size_t(entry)])) Out.push_back(FIds[std::size_t(entry)]);
    }
}

void TSimilarNames::Candidates(const QString& Name, std::vector<int>& Out) const {
    // The fill-in asks with every spelling of every program, and programs of
    // one vendor or folder share many of them: an answer is kept until the
    // index changes.
    auto known = FAsked.constFind(Name);
    if (known == FAsked.constEnd()) {
        std::vector<int> found;
        Candidates(TNameForms::Of(Name), found);
        if (FAsked.size() > 100000) FAsked.clear();
        known = FAsked.insert(Name, std::move(found));
    }
    Out.insert(Out.end(), known->begin(), known->end());
    std::sort(Out.begin(), Out.end());
    Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
}

void TSimilarNames::Candidates(const TNameForms& Forms, std::vector<int>& Out) const {
    ++FQuery;
    std::vector<int> seen;
    auto find = [](const auto& Map, const auto& Key) -> const std::vector<int>* {
        auto it = Map.constFind(Key);
        return it == Map.constEnd() ? nullptr : &it.value();
    };
    // Equal as given, trimmed or cleaned.
    Collect(find(FWhole, u'r' + Forms.Raw), seen, Forms, Out);
    for (const QString* form : {&Forms.N, &Forms.ND}) Collect(find(FWhole, u'n' + *form), seen, Forms, Out);
    for (const QString* form : {&Forms.F, &Forms.FD})
        if (!form->isEmpty()) Collect(find(FWhole, u'f' + *form), seen, Forms, Out);
    for (const QString* form : {&Forms.N, &Forms.ND}) {
        const QString& n = *form;
        if (n.size() < 3) continue;
        // A name inside this one has six letters or more and starts with six of
        // its letters; the comparison takes it only in a name of 19 or fewer.
        if (n.size() <= 19)
            for (int i = 0; i + 6 <= n.size(); ++i) Collect(find(FStarts, n.mid(i, 6)), seen, Forms, Out);
        // This name inside another (of 19 letters or fewer): that one holds its rarest triple.
        if (n.size() >= 6 && n.size() <= 19) {
            const std::vector<int>* rarest = nullptr;
            for (int i = 0; i + 3 <= n.size(); ++i) {
                const std::vector<int>* list = find(FTriples, Letters(n, i, 3));
                if (!list) {
                    rarest = nullptr;
                    break;
                }
                if (!rarest || list->size() < rarest->size()) rarest = list;
            }
            Collect(rarest, seen, Forms, Out);
        }
        // Two edits or fewer: each edit spoils at most three of this name's
        // letter triples, and every other triple stands in the other name no
        // more than two places from where it stands here. So the other name
        // is found at all but six of the triples' places; for a short name,
        // one of three pieces stays whole in the other.
        if (n.size() >= 6 && n.size() <= 49) {
            const int places = int(n.size()) - 2;
            if (places - 6 >= 1) {
                // A triple stands at no more than five places: its lists fit in the place itself,
                // so the places cost no allocation of their own.
                struct TPlace {
                    std::array<const std::vector<int>*, 5> Lists{};
                    int Count = 0;
                    std::size_t Size = 0;
                };
                std::vector<TPlace> at(static_cast<std::size_t>(places));
                for (int i = 0; i < places; ++i) {
                    const quint64 triple = Letters(n, i, 3);
                    TPlace& place = at[std::size_t(i)];
                    for (int p = std::max(0, i - 2); p <= i + 2; ++p) {
                        if (const std::vector<int>* list = find(FTriplesAt, triple | quint64(p + 1) << 48)) {
                            place.Lists[std::size_t(place.Count++)] = list;
                            place.Size += list->size();
                        }
                    }
                }
                std::sort(at.begin(), at.end(),
                          [](const TPlace& A, const TPlace& B) { return A.Size < B.Size; });
                // Of any ten places the other name is at four or more; of seven, at one.
                const int k = std::min(places, 10);
                const int least = k - 6;
                // Per entry: the query it was last counted for, its places, its last place.
                ++FHitQuery;
                std::vector<int> touched, close;
                const int needed = std::max(least, 1);
                for (int i = 0; i < (least <= 1 ? std::min(places, 7) : k); ++i)
                    for (int l = 0; l < at[std::size_t(i)].Count; ++l)
                        for (int entry : *at[std::size_t(i)].Lists[std::size_t(l)]) {
                            THit& hit = FHits[std::size_t(entry)];
                            if (hit.Query != FHitQuery) {
                                hit = {FHitQuery, 0, -1};
                                touched.push_back(entry);
                            }
                            if (hit.Place == i) continue;
                            hit.Place = i;
                            if (++hit.Places == needed) close.push_back(entry);
                        }
                Collect(&close, seen, Forms, Out);
            } else {
                for (const QString& piece : Pieces(n)) {
                    const std::vector<int>* rarest = nullptr;
                    bool missing = false;
                    if (piece.size() == 2) {
                        rarest = find(FPairs, Letters(piece, 0, 2));
                        missing = !rarest;
                    } else {
                        for (int i = 0; i + 3 <= piece.size(); ++i) {
                            const std::vector<int>* list = find(FTriples, Letters(piece, i, 3));
                            if (!list) {
                                missing = true;
                                break;
                            }
                            if (!rarest || list->size() < rarest->size()) rarest = list;
                        }
                    }
                    if (!missing) Collect(rarest, seen, Forms, Out);
                }
            }
        }
    }
    std::sort(Out.begin(), Out.end());
    Out.erase(std::unique(Out.begin(), Out.end()), Out.end());
}
