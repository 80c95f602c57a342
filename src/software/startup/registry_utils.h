#pragma once
// Registry reads for the start-up entry analyzer, each in the registry view
// the caller names: the 32-bit view, or the 64-bit one when Use64BitRegistryView
// is set. The accessors never retry a failed open in the other view, so a
// pass over the 32-bit view never picks up 64-bit data.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "platform/string_list.h"
#include "platform/win_types.h"

class TRegistryUtils {
public:
    // The value Name of RootKey\Path as a variant: a number (REG_DWORD, REG_QWORD)
    // as a number, a string or expandable string (unexpanded) as text, a
    // multi-string as its lines each ended by CR LF, a binary or unknown-type
    // value as UTF-16 text of half as many characters as it has bytes with
    // every NUL as ", ", trimmed. A missing key or value gives Default.
    static QVariant regexRead(HKEY RootKey, const QString& Path, const QString& Name, const QVariant& Default,
                              bool Use64BitRegistryView);
    // Several values of one key, each read as regexRead reads it (Defaults[i]
    // for a missing one), opening the key once.
    static QList<QVariant> regexReadValues(HKEY RootKey, const QString& Path, const QStringList& Names,
                                           const QList<QVariant>& Defaults, bool Use64BitRegistryView);
    // The strings of a multi-string value, each an item of its own (empty ones
    // dropped); a value of any other type is read by regexRead as one item.
    // Nothing when the value is missing or empty. IsMultiString, when given,
    // tells whether the value is a multi-string.
    static QStringList regReadItems(HKEY RootKey, const QString& Path, const QString& Name,
                                    bool Use64BitRegistryView, bool* IsMultiString = nullptr);
    // The value names (sub-key names) of the key; Names is cleared first.
    static void regGetNames(HKEY RootKey, const QString& Path, TStringList& Names, bool Use64BitRegistryView);
    static void regGetFolderNames(HKEY RootKey, const QString& Path, TStringList& Names,
                                  bool Use64BitRegistryView);
    // Whether the key (a full path with its root name) opens in the view.
    static bool regKeyExists(const QString& FullKey, bool Use64BitRegistryView);
    // Whether a key below "Software\Wow6432Node\" of HKEY_LOCAL_MACHINE (a
    // full path) reaches a key the two views share: it or one of its parents
    // below Wow6432Node is a link to the 64-bit key. Such a key holds the
    // 64-bit data itself, not a 32-bit copy.
    static bool regIsSharedWowKey(const QString& FullKey);
    // "%SystemRoot%", "\SystemRoot\" and "%ProgramFiles%" replaced (every
    // occurrence, case ignored) by the folders of the view; a text starting
    // with "SYSTEM32" gets the Windows folder in front.
    static QString ReplaceSystemRoot(const QString& AString, bool Use64BitRegistryView);
    // The same with the view's folders read before (ProgramFiles is asked only when needed).
    static QString ReplaceSystemRoot(const QString& AString, const QString& SysRoot,
                                     const std::function<QString()>& ProgramFiles);
    // "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT"; '' for other roots.
    static QString Root2String(HKEY ARoot);
    static QString getProgramFiles(bool Use64BitRegistryView);
    static QString getSystemRoot(bool Use64BitRegistryView);
    // The trimmed parts between the separators (the first character of
    // ASeparatorChar); empty parts between two separators stay as empty texts.
    static void splitNames(const QString& ANamesToSplit, const QString& ASeparatorChar, QStringList& Names);
};
