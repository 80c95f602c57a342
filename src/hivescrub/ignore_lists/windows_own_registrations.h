#pragma once
// What a freshly installed Windows registers for itself: the file types its
// own shell, script host, installer and viewers open, and the keys of its own
// components below "Software\Microsoft" whose values name Windows' own files.
// A scan never proposes them as left-overs of a program: a fresh machine has
// them, and a user who lost one would lose a part of Windows.
#include <QStringView>
#include <span>

// The file types, lower-case, without their dot.
std::span<const QStringView> WindowsOwnFileTypes();
// Whether Name is one of them, with or without its dot, in any letter case.
bool IsWindowsOwnFileType(QStringView Name);
// Whether Name is the conventional class of one of them ("txtfile", "JSFile").
bool IsWindowsOwnFileTypeClass(QStringView Name);

// The component keys, each below "HKEY_LOCAL_MACHINE\Software\Microsoft\"
// with a closing backslash, in the letter case Windows writes them.
std::span<const QStringView> WindowsOwnComponentKeys();
// Whether Key (a full path with the long or short machine root, with or
// without its "Wow6432Node", any letter case) is one of them or lies below one.
bool IsWindowsOwnComponentKey(QStringView Key);
// Whether Data names a file in the Windows folder (WindowsDir, or the
// "%SystemRoot%" and "%windir%" forms): a component's own file, which no
// program installs and no clean-up restores.
bool NamesFileOfWindows(QStringView Data, QStringView WindowsDir);
