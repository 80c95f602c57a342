#pragma once
// The safety net (Tools.SafetyNet): whether a file, a folder or a registry key
// or value may be removed. Folders and files are judged without asking; a
// refused registry item can be put to the user in a Yes/No/Cancel box, whose
// answer is remembered for the life of the instance.
//
// A file is kept when it is a boot or system file, or when it lies anywhere
// below the Windows folder (under each name the machine gives that folder
// and its system folders, with file-system redirection on and off).
//
// Paths are judged as given and once more in their normal form ("/" as "\",
// "\\?\" dropped, "." and ".." resolved, trailing dots and blanks of a name
// dropped); a path without a normal form (relative, a stream or wild card,
// ".." above the root) is dangerous. A path with an 8.3 name in its existing
// part ("C:\PROGRA~2\") is judged in its long form too.
//
// The unsafe folders are fixed when the instance is made, so the folder, file
// and key tests may be called from any thread. The remembered answers and the
// question text are kept under a lock; a question that is not remembered is
// only asked on the main thread (elsewhere it counts as No).
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <mutex>
#include <vector>

// The file types whose registry keys are never removed: the program types,
// then every further type a fresh Windows registers for itself.
extern const std::array<QStringView, 72> CriticalExtensions;

class TSafetyNet {
public:
    // Collects the unsafe folders from the machine's shell folders, Windows
    // and system folders. "{1}" in ConfirmationString stands for the item.
    explicit TSafetyNet(const QString& ConfirmationString);
    TSafetyNet(const TSafetyNet&) = delete;
    TSafetyNet& operator=(const TSafetyNet&) = delete;

    bool IsDangerousDir(const QString& Dir, bool PartOfFilename) const;
    bool IsDangerousFile(const QString& Filename) const;
    bool CanRegKeyBeRemoved(const QString& Key, bool CanConfirmFromUser);
    // Beside the rules for the key, a few values of Windows' own are refused
    // by name: the log-on's shell and user start-up, the system's path, and
    // every shell folder.
    bool CanRegEntryBeRemoved(const QString& Key, const QString& Entry, bool CanConfirmFromUser);
    // Asks about the key (or one of its values) once; true for Yes.
    bool ShowConfirmation(const QString& Key, const QString& Entry);

    // ShowConfirmation for a dangerous file or folder, true otherwise.
    bool VerifyFileRemoval(const QString& Filename);
    bool VerifyDirRemoval(const QString& Dir);
    int GetUnsafeDirCount() const { return int(FUnsafeDirs.size()); }

    QString ConfirmationString() const;
    void SetConfirmationString(const QString& Value);

    // The parent folder with a trailing backslash, or the empty text.
    static QString UpOneDir(const QString& Dir);
    // A shell folder by value name: the user's Shell Folders key, else the
    // machine's; empty when neither has it.
    static QString GetCustomDir(const QString& Name);
    // Equal, both trimmed and ignoring case, also when one of them lacks
    // only a trailing backslash.
    static bool StringCompareEx(QStringView String1, QStringView String2);
    // 1-based position of SubStr in Data, both lower-cased; 0 when absent.
    static int FastPos(const QString& SubStr, const QString& Data);
    // Occurrences of Char in Data, counting at most 1,001.
    static int CharCount(QChar Char, QStringView Data);

    // A key lower-cased and trimmed, backslash runs as one, a backslash
    // appended when it has none; its root, the rest below the root without a
    // trailing backslash, and that rest's first part. All empty without a root.
    struct TFilteredKey {
        QString K;
        QStringView R, KR, KT;
    };
    static TFilteredKey PreFilterKey(QStringView Key);
    // The key and the other names under which the same registry data is
    // reached (the classes root and its machine and user halves, the 32-bit
    // nodes, a user's hive and the current user), each tested by the rules.
    static QStringList ExpandKeysToCheck(const QString& Key);
    // The rules for one form of a key; RemoveFullKey false judges a value of it.
    static bool CanRegDataBeRemoved(QStringView Key, bool RemoveFullKey);

    // The normal form of a path (lower-cased, no trailing backslash but on a
    // root); false when it has none.
    static bool NormalPath(QStringView Path, QString& Normal);

private:
    struct TAnswer {
        QString Key;
        QString Entry;  // empty: the key as a whole
        int Answer;
    };

    bool JudgeDir(const QString& LowerDir) const;
    // The tests of one spelling of a folder or file; the public ones add its long form.
    bool IsDangerousDirForm(const QString& Dir) const;
    bool IsDangerousFileForm(const QString& Filename) const;
    bool IsBelowWindows(const QString& Normal) const;
    void AddUnsafeDir(const QString& Dir);
    void AddWindowsFolder(const QString& Dir);
    void AddProtectedPattern(const QString& DriveLess);
    bool Remembered(const QString& Key, const QString& Entry, bool& Yes) const;

    QSet<QString> FUnsafeDirs;         // lower-cased, with a trailing backslash
    QSet<QString> FProtectedPatterns;  // lower-cased folders without their drive letter
    QStringList FWindowsFolders;       // the same, whose files are all kept

    mutable std::mutex FLock;  // the two below
    QString FConfirmationString;
    std::vector<TAnswer> FConfirmationCache;
};
