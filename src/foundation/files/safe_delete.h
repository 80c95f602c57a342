#pragma once
// The guarded removal of files and folders. Unless the caller says it has
// checked already, each path is first put to the application core's safety
// net and then to the user's global ignore list; a refused path is left as it
// is (shown and logged only in the debug and developer modes, on the main
// thread). Nothing is returned: a caller that needs to know tests for the
// path afterwards. Any thread may call these routines.
#include <QString>

void SafeDeleteFile(const QString& Filename, bool NoSafetyChecks);
// The folder with its files and sub-folders. A folder that is a link (a
// junction) loses the link only; what it leads to stays. Every file inside is
// guarded, whatever NoSafetyChecks says.
void SafeDeleteDir(const QString& Dir, bool NoSafetyChecks);
// Every file below Dir, each guarded, and with DoSubDirs its sub-folders;
// Dir itself stays. With checks on, a Dir the safety net or the ignore list
// refuses is left alone; a Dir that is a link is not entered.
void FlushDirectory(const QString& Dir, bool DoSubDirs, bool NoSafetyChecks);

// The number of passes the last folder pass loop of the calling thread made (diagnostics).
int LastFolderPassCount();
