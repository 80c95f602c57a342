/*
 * Scores how alike two texts are and compares dotted versions. A word match trims and folds both
 * texts, then tries equality, containment, agreement by position and last the edit distance, so
 * the costly test runs only after the cheaper ones fail. The sentence functions split their texts
 * and put pairs of words through that word match. The version functions stand apart and work on
 * the parts between dots.
 */
#include "foundation/fuzzy_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/fast_string_utils.h"
#include "foundation/string_utils.h"

namespace {

QString LowerAsciiTrimmed(const QString& s) {
    QString r = Trim(s);
    for (auto& c : r) c = QChar(LowerAscii(c.unicode()));
    return r;
}

// Two-row edit distance. With MaxDistance >= 0 it stops as soon as a whole
// row exceeds MaxDistance (the distance can only grow from there) and the
// result is never above MaxDistance.
int EditDistance(QStringView s, QStringView t, int MaxDistance) {
    // The distance is the same in both directions, so the shorter text can set the row length and
    // keep both vectors small.
    if (s.size() > t.size()) std::swap(s, t);
    const int n = int(s.size());
    const int m = int(t.size());
    const auto bounded = [MaxDistance](int d) { return MaxDistance >= 0 ? std::min(d, MaxDistance) : d; };
    if (n == 0) return bounded(m);
    std::vector<int> previous(std::size_t(n) + 1), current(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) previous[std::size_t(i)] = i;
    for (int j = 1; j <= m; ++j) {
        current[0] = j;
        int rowMin = j;
        const char16_t tc = t[j - 1].unicode();
        for (int i = 1; i <= n; ++i) {
            const int cost = s[i - 1].unicode() == tc ? 0 : 1;
            const int d = std::min({previous[std::size_t(i)] + 1, current[std::size_t(i) - 1] + 1,
                                    previous[std::size_t(i) - 1] + cost});
            current[std::size_t(i)] = d;
            rowMin = std::min(rowMin, d);
        }
        // With a limit of 3, a row whose smallest entry is 4 ends the work and 3 is returned. A
        // caller that must tell 3 from more has to pass 4.
        if (MaxDistance >= 0 && rowMin > MaxDistance) return MaxDistance;
        std::swap(previous, current);
    }
    return bounded(previous[std::size_t(n)]);
}

// The k-th character (1-based) of Filter found in Data within five places of
// k: the distance to the first place that holds it, 6 when none does.
int Displacement(const QString& Data, const QString& Filter, int k) {
    if (k > Filter.size()) return 6;
    const QChar wanted = Filter[k - 1];
    const int last = int(std::min(Data.size(), Filter.size()));
    // The scan stops at the first hit from the left, so a letter that also stands earlier in Data
    // gives the distance to that earlier place.
    for (int m = std::max(1, k - 5); m <= std::min(last, k + 5); ++m)
        if (Data[m - 1] == wanted) return std::abs(m - k);
    return 6;
}

// The share asked for falls as the lengths drift apart. With 9 characters against 10 and the first
// 9 equal, the score is (9 - 0.5) / 10 = 0.85, which just meets the 0.85 for a difference of 1.
double PerCentNeeded(qsizetype LengthDifference) {
    if (LengthDifference == 0) return 0.9;
    if (LengthDifference <= 10) return 0.85;
    if (LengthDifference <= 20) return 0.8;
    if (LengthDifference <= 30) return 0.78;
    if (LengthDifference <= 50) return 0.75;
    return 0.7;
}

// Position by position: how many characters agree and how far they moved.
bool AlikeByPlaces(const QString& Data, const QString& Filter) {
    const int MaxLength = int(std::max(Data.size(), Filter.size()));
    double PerCent = 0;
    double xSum = 0;
    for (int k = 1; k <= MaxLength; ++k) {
        xSum += Displacement(Data, Filter, k);
        const bool same = k <= Data.size() && k <= Filter.size() && Data[k - 1] == Filter[k - 1];
        PerCent += same ? 1.0 : -0.5;
    }
    PerCent /= MaxLength;
    xSum /= MaxLength;
    // Either measure is enough. Two words of 10 distinct letters that differ in one place score
    // 0.85, under 0.9, but if that Filter letter is not in Data the average move is 6 / 10 = 0.6
    // and they match.
    return PerCent >= PerCentNeeded(std::abs(Data.size() - Filter.size())) || xSum <= 1.0;
}

bool AlikeByDistance(const QString& Data, const QString& Filter) {
    if (Data.size() >= 200 || Filter.size() >= 200) return false;
    const int MaxLength = int(std::max(Data.size(), Filter.size()));
    // For 8 characters 8 / 2.6 is 3.08, so 3 edits are allowed. The limit passed on is 4, because
    // a result capped at 3 could also stand for more.
    const int MaxLDist = int(std::nearbyint(MaxLength / 2.6));
    return LevenshteinDist(Data, Filter, MaxLDist + 1) <= MaxLDist;
}

}  // namespace

bool FuzzyStringMatch(const QString& Data, const QString& Filter) {
    const QString d = LowerAsciiTrimmed(Data);
    const QString f = LowerAsciiTrimmed(Filter);
    if (d == f) return true;
    // Only Filter inside Data counts, not the reverse. The length condition stops a short Filter
    // from matching every long text that holds it: 4 characters in 10 pass (6 < 7), 4 in 11 do not
    // (7 < 7).
    if (d.size() > 3 && f.size() > 3 && std::abs(d.size() - f.size()) < (d.size() + f.size()) / 2 &&
        d.contains(f))
        return true;
    if (d.isEmpty() || f.isEmpty()) return false;
    return AlikeByPlaces(d, f) || AlikeByDistance(d, f);
}

bool FuzzySentenceMatch(const QString& Data, const QString& Filter) {
    const auto dataWords = ListToStringList3(Data, true, true, false);
    const auto filterWords = ListToStringList3(Filter, true, true, false);
    if (dataWords->IsEmpty() || filterWords->IsEmpty()) return false;
    // Counts matching pairs, so one word of Data can add more than one. A single pair is enough
    // for 10 words; 11 words need two.
    int x = 0;
    for (int i = 0; i < dataWords->Count(); ++i)
        for (int j = 0; j < filterWords->Count(); ++j)
            if (FuzzyStringMatch(dataWords->Strings(i), filterWords->Strings(j))) ++x;
    return double(x) / dataWords->Count() >= 0.1;
}

int FuzzySentenceMatch2(const QString& Data, const QString& Filter) {
    const auto dataWords = ListToStringList3(Data, true, false, false);
    const auto filterWords = ListToStringList3(Filter, true, false, false);
    if (dataWords->IsEmpty() || filterWords->IsEmpty()) return 0;
    int result = 0;
    // Estimates where the current word starts in Data, taking one separator after each earlier
    // word, matched or not.
    int offset = 0;
    for (int i = 0; i < dataWords->Count(); ++i) {
        const QString& word = dataWords->Strings(i);
        for (int j = 0; j < filterWords->Count(); ++j) {
            if (FuzzyStringMatch(word, filterWords->Strings(j))) {
                result = FastPosEx(word, Data, offset, false);
                break;
            }
        }
        offset += int(word.size()) + 1;
    }
    return result;
}

int LevenshteinDist(const QString& s, const QString& t, int MaxDistance) {
    // The choice also affects the result: letters outside A-Z that differ only in case count as
    // edits in Levenshtein1 but not in Levenshtein2.
    if (s.size() < 1000 && t.size() < 1000) return Levenshtein1(s, t, MaxDistance);
    return Levenshtein2(s, t, MaxDistance);
}

int Levenshtein1(const QString& s, const QString& t, int MaxDistance) {
    const QString a = LowerAsciiTrimmed(s);
    const QString b = LowerAsciiTrimmed(t);
    if (a == b) return 0;
    return EditDistance(a, b, MaxDistance);
}

int Levenshtein2(const QString& s, const QString& t, int MaxDistance) {
    const QString a = Trim(s).toUpper();
    const QString b = Trim(t).toUpper();
    if (a == b) return 0;
    return EditDistance(a, b, MaxDistance);
}

namespace {

// The parts of a dotted version as numbers (0 for a part that is not one);
// a trailing empty part is dropped.
QList<int> VersionNumbers(const QString& Version) {
    QStringList parts = Version.split(u'.');
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    QList<int> numbers;
    numbers.reserve(parts.size());
    for (const auto& part : parts) numbers << part.toInt();
    return numbers;
}

}  // namespace

bool IsNewerVersion(const QString& Ver1, const QString& Ver2) {
    if (Ver1.isEmpty() || Ver2.isEmpty() || StringCompare(Ver1, Ver2)) return false;
    const QList<int> newer = VersionNumbers(Ver1);
    QList<int> older = VersionNumbers(Ver2);
    while (older.size() < newer.size()) older << 0;
    // Only Ver2 was padded, so "1.2.1" beats "1.2" through 1 > 0. Surplus parts of Ver2 are not
    // looked at; equal leading parts give false.
    for (qsizetype i = 0; i < newer.size(); ++i)
        if (newer[i] != older[i]) return newer[i] > older[i];
    return false;
}

bool MatchesVersionMask(const QString& Mask, const QString& Version) {
    const QString mask = Trim(Mask);
    const QString version = Trim(Version);
    // A mask without a dot must be "x" alone, and a version without a dot matches no mask, not
    // even that one.
    if ((!mask.contains(u'.') && mask != u"x") || !version.contains(u'.')) return false;
    const QStringList maskParts = mask.split(u'.');
    QStringList versionParts = version.split(u'.');
    while (versionParts.size() < maskParts.size()) versionParts << QStringLiteral("0");
    // Parts compare as text, so "01" is not "1". Mask "1.2.0" takes "1.2" through the padding, and
    // "1.2" refuses "1.2.3".
    for (qsizetype i = 0; i < maskParts.size(); ++i) {
        if (maskParts[i] == u"x") return true;
        if (versionParts[i] != maskParts[i]) return false;
    }
    // Parts of the version beyond the mask have nothing to match.
    return versionParts.size() == maskParts.size();
}
