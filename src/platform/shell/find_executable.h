#pragma once
// shell32's FindExecutableW over the machine's registry: the program the
// classes root associates with a document's extension (the extension's class,
// then its "shell\open\command"). Nothing is started.
#include <QString>

#include "platform/shell_execute.h"

// Above 32 with the program's path in *lpResult when the document exists and
// its type has an open command; SE_ERR_FNF (2) when the document is missing,
// SE_ERR_NOASSOC (31) when its type has no program. A relative lpFile is
// looked for in lpDirectory. A program file (".exe", ".com", ".bat", ".cmd",
// ".pif") is its own program.
HINSTANCE FindExecutableW(const QString& lpFile, const QString& lpDirectory, QString* lpResult);
