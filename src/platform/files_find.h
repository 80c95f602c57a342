#pragma once
// Matching of search masks as FindFirstFileW matches names: "*" any run,
// "?" one character (or none before a dot or at the end), "*.*" every name,
// "*." names without a dot, "name.*" also "name"; letter case ignored.
#include <QString>

bool MatchesSearchMask(const QString& Name, const QString& Mask);
