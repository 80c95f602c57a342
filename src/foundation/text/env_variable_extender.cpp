/*
 * Turns %NAME% references into folder paths and folder paths back into references. ExpandEnvVar
 * fills two caches at once, one for each direction. Contraction looks only in the second, so its
 * first use expands the whole environment to fill it, and that fill is not repeated when the
 * environment changes.
 */
#include "foundation/env_variable_extender.h"

#include <string>

#include "foundation/fast_string_utils.h"
#include "foundation/string_utils.h"

#include "platform/environment.h"

namespace {

constexpr DWORD kExpansionBuffer = 1024;
constexpr int kMaxPairs = 101;

bool IsDrivePath(const QString& s) {
    // Four characters are the least, so a bare root such as "C:\" does not count.
    return s.size() >= 4 && s[1] == u':' && s[2] == u'\\';
}

// The names of the machine's environment variables.
QStringList EnvironmentNames() {
    QStringList names;
    char16_t* block = GetEnvironmentStringsW();
    if (!block) return names;
    // The block is a row of null-terminated lines closed by an empty one; the + 1 steps over each
    // terminator.
    for (const char16_t* line = block; *line; line += std::char_traits<char16_t>::length(line) + 1) {
        const QStringView text(line);
        const qsizetype eq = text.indexOf(u'=', 1);  // a hidden "=C:=C:\..." line starts with '='
        if (eq > 0) names << text.left(eq).toString();
    }
    FreeEnvironmentStringsW(block);
    return names;
}

}  // namespace

TEnvVariableExtender::TEnvVariableExtender()
    : FEnvironVarsCache(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT),
      FEnvironVarsCacheReverse(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT) {}

QString TEnvVariableExtender::ExpandEnvVar(const QString& Data) {
    QString expanded;
    if (FEnvironVarsCache.Query(Data, expanded)) return expanded;
    expanded = ExpandEnvironmentString(Data);
    FEnvironVarsCache.Add(Data, expanded);
    FEnvironVarsCacheReverse.Add(expanded, Data);
    return expanded;
}

QString TEnvVariableExtender::ExpandEnvironmentString(const QString& Data) {
    QString buffer;
    const DWORD length = ExpandEnvironmentStringsW(Data, &buffer, kExpansionBuffer);
    // The call returns the length it needs: 0 is a failure, and more than the buffer means the
    // text did not fit.
    if (length == 0 || length > kExpansionBuffer) return {};
    const QString expanded = TrimLeft(buffer);
    return IsDrivePath(expanded) ? Trim(expanded) : QString();
}

QString TEnvVariableExtender::ExpandEnvVars(const QString& Data) {
    QString result = Data;
    qsizetype from = 0;
    for (int pair = 0; pair < kMaxPairs; ++pair) {
        const qsizetype open = result.indexOf(u'%', from);
        if (open < 0) break;
        const qsizetype close = result.indexOf(u'%', open + 1);
        if (close < 0) break;
        const QString expanded = ExpandEnvVar(result.mid(open, close - open + 1));
        result.replace(open, close - open + 1, expanded);
        // The search goes on behind the inserted text, so percent signs inside an expansion are
        // not expanded again. With "%T%\a" and T as "C:\Tmp", the pair at 0 is replaced and the
        // search resumes at 6.
        from = open + expanded.size();
    }
    return result;
}

void TEnvVariableExtender::FillReverseCache() {
    FCacheInitDone = true;
    for (const QString& name : EnvironmentNames())
        if (!name.isEmpty()) ExpandEnvVar(u'%' + name + u'%');
}

QString TEnvVariableExtender::ContractToEnvVar(const QString& Data) {
    if (!FCacheInitDone) FillReverseCache();
    QString variable;
    if (FEnvironVarsCacheReverse.Query(Data, variable)) return variable;
    // Handing Data back unchanged is how ContractToEnvVars recognises a miss.
    return Data;
}

QString TEnvVariableExtender::ContractToEnvVars(const QString& Data) {
    // Going from the last backslash to the first tries the longest leading part first.
    for (qsizetype slash = Data.lastIndexOf(u'\\'); slash >= 0; slash = Data.lastIndexOf(u'\\', slash - 1)) {
        const QString part = Data.left(slash + 1);
        const QString contracted = ContractToEnvVar(part);
        if (contracted != part) {
            QString result = Data;
            // The part begins Data, so indexOf gives 0 and only the beginning is replaced.
            result.replace(result.indexOf(part), part.size(), contracted);
            return result;
        }
        // Without this the next search would start at -1, which Qt takes as the last character,
        // and the loop would begin again.
        if (slash == 0) break;
    }
    return Data;
}
