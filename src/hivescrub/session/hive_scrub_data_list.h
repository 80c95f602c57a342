#pragma once
// Registry keys as the software-name knowledge compares them.
#include <QString>

// Key without its root, the user's key name of a HKEY_USERS path and the
// common Windows part before a software's own name: doubled backslashes made
// single, and everything up to the first of the common parts (longest first)
// cut off, then a leading backslash and surrounding blanks.
QString RemoveCommonKeyPart(const QString& Key);
