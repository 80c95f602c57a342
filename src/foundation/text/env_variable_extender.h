#pragma once
// %NAME% references and the folder paths they stand for, through the
// machine's environment, with a cache each way. One thread at a time.
#include <QString>

#include "foundation/fast_cache.h"

class TEnvVariableExtender {
public:
    TEnvVariableExtender();

    // The drive path a reference such as "%ProgramFiles%" stands for, remembered
    // after the first question; empty when it names no drive path.
    QString ExpandEnvVar(const QString& Data);
    // The machine's expansion of Data when it is a drive path ("X:\" and at least
    // one more character), trimmed; empty for anything else, a failure, or an
    // expansion longer than 1,024 characters.
    QString ExpandEnvironmentString(const QString& Data);
    // Each pair of percent signs in turn (at most 101) replaced by its
    // ExpandEnvVar; a pair that names no drive path is removed.
    QString ExpandEnvVars(const QString& Data);
    // The %NAME% whose expansion equals Data (A-Z folded), else Data.
    QString ContractToEnvVar(const QString& Data);
    // The longest leading part of Data that ends with a backslash and that
    // ContractToEnvVar changes, replaced once.
    QString ContractToEnvVars(const QString& Data);

private:
    void FillReverseCache();

    TFastStringCache FEnvironVarsCache;         // %NAME% to its expansion
    TFastStringCache FEnvironVarsCacheReverse;  // expansion to %NAME%
    bool FCacheInitDone = false;
};
