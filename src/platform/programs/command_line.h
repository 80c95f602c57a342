#pragma once
// How CreateProcessW finds the program file of a command line, with Windows'
// rules: a quoted first token is taken as it stands; an unquoted one with
// blanks is tried at each blank in turn ("C:\Program Files\A B\u.exe /x"
// tries "C:\Program.exe", "C:\Program Files\A.exe", "C:\Program Files\A B\u.exe");
// ".exe" is added to a name without an extension (a trailing period means
// none); a bare name is searched in the caller's program folder, the current
// folder, the system folder as the 32-bit program sees it, the Windows folder
// and the folders of PATH, in that order. An application name is taken as a
// file name only: no blanks are split, nothing is searched or added.
//
// Where the machine runs no 32-bit programs (a Wine without a 32-bit loader),
// the 32-bit system folder may lack a program the native one has: the search
// may then be given the native system folder ("C:\windows\Sysnative" as the
// 32-bit program names it), looked at right after the 32-bit one, so that it
// only finds what the 32-bit folder lacks.
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/win_types.h"

// The folders a bare name is searched in, in Windows' order.
struct TModuleSearch {
    QString ProgramFolder;
    QString CurrentFolder;
    QString SystemFolder;
    QString NativeSystemFolder;  // empty: not searched
    QString WindowsFolder;
    QStringList PathFolders;
    QStringList Folders() const;
};

// What a path is on the machine: its attributes, or INVALID_FILE_ATTRIBUTES
// with the error that made the look-up fail.
using TPathProbe = std::function<DWORD(const QString& Path, DWORD& Error)>;

struct TModuleChoice {
    QString Path;       // the program file as the probe found it
    QString Arguments;  // what follows the program's token on the command line, trimmed at its start
    DWORD Error = ERROR_SUCCESS;
    // A bare name found only in the native system folder of the search.
    bool InNativeSystemFolder = false;
};

// The longest command line CreateProcessW takes, its closing null left out.
constexpr qsizetype kLongestCommandLine = 32766;

// The program file of a CreateProcessW call. Errors: ERROR_FILENAME_EXCED_RANGE
// for a command line longer than Windows takes (checked first) or a program
// name longer than MAX_PATH, ERROR_INVALID_PARAMETER when both texts are
// empty, ERROR_INVALID_NAME for a name Windows cannot hold,
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, and ERROR_ACCESS_DENIED for a
// folder. The work is one pass over the line: the candidates of an unquoted
// name end where they grow past MAX_PATH characters.
TModuleChoice ChooseModule(const QString& ApplicationName, const QString& CommandLine,
                           const TModuleSearch& Search, const TPathProbe& Probe);

// The first token of a command line as CreateProcessW reads it (quotes removed) and the rest.
void SplitFirstToken(const QString& CommandLine, QString& Token, QString& Rest, bool& Quoted);
