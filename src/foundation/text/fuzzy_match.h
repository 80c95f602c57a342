#pragma once
// Comparisons that tolerate differences: fuzzy matching of words and
// sentences (program names written a little differently), the Levenshtein
// edit distance, and dotted version numbers and version masks. Stateless.
#include <QString>

// Whether two single words are alike.
bool FuzzyStringMatch(const QString& Data, const QString& Filter);
// At least a tenth of the words of Data match words of Filter.
bool FuzzySentenceMatch(const QString& Data, const QString& Filter);
// Position in Data of the last word that matches a word of Filter; 0 if none.
int FuzzySentenceMatch2(const QString& Data, const QString& Filter);

// The edit distance of the trimmed texts. With MaxDistance 0 or more the
// result is min(distance, MaxDistance), and the work stops once the distance
// is known to exceed MaxDistance. Texts of 1,000 characters or more go to
// Levenshtein2.
int LevenshteinDist(const QString& s, const QString& t, int MaxDistance);
// A-Z folded.
int Levenshtein1(const QString& s, const QString& t, int MaxDistance);
// Full Unicode case folding to upper case.
int Levenshtein2(const QString& s, const QString& t, int MaxDistance);

// Ver1 is a newer dotted version than Ver2 (parts compared as numbers).
bool IsNewerVersion(const QString& Ver1, const QString& Ver2);
// Version matches a dotted mask whose parts may be "x" (anything from there on).
bool MatchesVersionMask(const QString& Mask, const QString& Version);
