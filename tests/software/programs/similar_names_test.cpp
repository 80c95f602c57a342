// The index of similar names never misses a name that the name comparison
// calls the same program: checked against comparing every pair.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

#include "software/similar_names.h"
#include "software/software_names.h"

namespace {

// Scrambles the bits of a small number so that neighbouring inputs give unlike results. There is
// no random source in it: the arithmetic is unsigned 32-bit and wraps, so each run builds the same
// names and a failing pair can be found again. Zero stays zero.
quint32 Mix(quint32 N) {
    N ^= N >> 16;
    N *= 0x45d9f3bu;
    N ^= N >> 16;
    return N;
}

// Names with their near neighbours: one or two letters changed, dropped or
// added, digits and versions added, brackets, signs, parts of each other.
QStringList Names() {
    // Forty names written by hand. Which of them count as the same program is not noted here: the
    // tests ask SoftwareNameCompare, so a name can be added without stating an expected answer.
    QStringList names = {"Mozilla Firefox",
                         "MozillaFirefox",
                         "Mozilla Firefox 3.6",
                         "WinRAR 4.01",
                         "WinRAR",
                         "Adobe Reader",
                         "Adobe Reader X",
                         "Notepad",
                         "Notepad++",
                         "Foo (64 bit edition) Bar",
                         "Foo Bar",
                         "Tidy Notes 3.2",
                         "tidynotes",
                         "Tidy Notes",
                         "7-Zip",
                         "7zip",
                         "12-3",
                         "45-6",
                         "Qux",
                         "Quxx",
                         "ab",
                         "Setup",
                         "Common Tools",
                         "µTorrent",
                         "uTorrent",
                         "Photo\u00DF Album",
                         "PhotoBeta Album",
                         "Zenith Mail\u2122",
                         "Zenith Mail",
                         "Acme Spell Checker",
                         "Acme Spell Checkers",
                         "Acme Spel Checker",
                         "Acm Spell Chcker",
                         "Orbit",
                         "Orbit Planner Pro",
                         "Orbit Planner",
                         "Kestrel Paint",
                         "Kestrl Pant",
                         "Kestrel-Paint",
                         "KESTREL PAINT"};
    const char* syllables[] = {"zor", "vex", "lum", "tar", "quil", "bri", "mon", "kes", "dra", "pel"};
    // Each round adds a made-up name and an edited copy of it, 300 in all, so the list holds 340
    // names.
    for (quint32 i = 0; i < 150; ++i) {
        const quint32 h = Mix(i + 11);
        // The last four decimal digits of h pick the syllables, lowest digit first: an h ending in
        // 4071 takes entries 1, 7, 0 and 4 and gives "vexkes zorquil".
        QString name = QString::fromLatin1(syllables[h % 10]) + syllables[(h / 10) % 10] + " " +
                       syllables[(h / 100) % 10] + syllables[(h / 1000) % 10];
        if (h % 3 == 0) name += QString::number(h % 7);
        names << name;
        QString edited = name;
        // The name has at least 13 characters here, so the modulus is not zero and the position is
        // a valid index for each of the edits below.
        const int at = int((h / 7) % quint32(edited.size()));
        switch ((h / 11) % 4) {
            case 0:
                edited.remove(at, 1);
                break;
            case 1:
                edited.insert(at, QChar(u'a' + int(h % 26)));
                break;
            case 2:
                // The new letter may equal the old one, and the edit may hit the space or the
                // digit. An unchanged copy is simply one more pair that must be found.
                edited[at] = QChar(u'a' + int((h / 13) % 26));
                break;
            default:
                edited = edited.left(edited.size() - 2) + " Pro";
                break;
        }
        names << edited;
    }
    return names;
}

}  // namespace

TEST(SimilarNames, CandidatesHoldEveryNameThatComparesTheSame) {
    const QStringList names = Names();
    TSimilarNames index;
    // The number given to the index is the name's position in the list, which lets the candidates
    // be searched for j below.
    for (int i = 0; i < names.size(); ++i) index.Add(i, names[i]);
    int same = 0;
    for (int i = 0; i < names.size(); ++i) {
        std::vector<int> candidates;
        index.Candidates(names[i], candidates);
        // The binary search below is only valid on a sorted list.
        EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
        for (int j = 0; j < names.size(); ++j) {
            // Pairs are tried in both orders, since i is the name asked for and j the one stored.
            if (!InstalledApps::SoftwareNameCompare(names[i], names[j])) continue;
            ++same;
            EXPECT_TRUE(std::binary_search(candidates.begin(), candidates.end(), j))
                << names[i].toStdString() << " / " << names[j].toStdString();
        }
        // Fewer than all: the index is worth asking.
        EXPECT_LT(candidates.size(), std::size_t(names.size()) / 2) << names[i].toStdString();
    }
    // Guards against an empty proof: if the comparison matched next to nothing, the checks in the
    // loop would hardly run and the test would still pass.
    EXPECT_GT(same, names.size());  // more than each name with itself
}

TEST(SimilarNames, MayCompareSameHoldsWheneverTheComparisonDoes) {
    const QStringList names = Names();
    std::vector<TNameForms> forms;
    for (const QString& name : names) forms.push_back(TNameForms::Of(name));
    for (int i = 0; i < names.size(); ++i)
        for (int j = 0; j < names.size(); ++j)
            if (InstalledApps::SoftwareNameCompare(names[i], names[j])) {
                // Only this direction is checked. MayCompareSame may also say yes to names that
                // differ; that costs a needless comparison but loses no match.
                EXPECT_TRUE(MayCompareSame(forms[std::size_t(i)], forms[std::size_t(j)]))
                    << names[i].toStdString() << " / " << names[j].toStdString();
            }
}

// An answer asked again is the one asked first, merged into what the caller
// already holds; a name added since is in the next answer.
TEST(SimilarNames, AnswersAskedAgainFollowTheIndex) {
    TSimilarNames index;
    index.Add(10, QStringLiteral("Mozilla Firefox"));
    index.Add(20, QStringLiteral("Adobe Reader"));
    std::vector<int> first;
    index.Candidates(QStringLiteral("Mozilla Firefox 3.6"), first);
    // Filled out of order on purpose: 20 belongs to a name that is no candidate and 5 is not in
    // the index at all. Both must stay, and the merged result must come out sorted.
    std::vector<int> again = {20, 5};
    index.Candidates(QStringLiteral("Mozilla Firefox 3.6"), again);
    EXPECT_EQ(first, std::vector<int>({10}));
    EXPECT_EQ(again, std::vector<int>({5, 10, 20}));
    // The new number is lower than the one already found, so it has to appear before 10 and not
    // just at the end of an earlier answer.
    index.Add(7, QStringLiteral("MozillaFirefox"));
    std::vector<int> later;
    index.Candidates(QStringLiteral("Mozilla Firefox 3.6"), later);
    EXPECT_EQ(later, std::vector<int>({7, 10}));
}
