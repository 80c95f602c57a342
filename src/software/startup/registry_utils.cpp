/*
 * Reads registry values and key names for the start-up analyzer and fills in the system folders
 * that commands refer to by placeholder. Each read opens its own TFastRegistry in the view asked
 * for, so nothing is shared between calls. OpenIn tidies the path and opens the key, then ReadOpen
 * chooses how to read a value by its stored type. A failed read shows up as the caller's default
 * or an empty result, and the folder lookups go through the same regexRead.
 */
#include "software/registry_utils.h"

#include "foundation/fast_registry.h"
#include "platform/registry_api.h"
#include "platform/win_registry_types.h"

namespace {

constexpr int kCallerId = 5104;

// The key path below the root, with one leading backslash.
QString BelowRoot(const QString& Path) {
    // Runs of backslashes are halved until no pair is left, so "\\Software\\\\Run\" ends as
    // "\Software\Run". An empty path ends as a single backslash.
    QString path = Path;
    while (path.contains(QLatin1String("\\\\"))) path.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    while (path.endsWith(u'\\')) path.chop(1);
    if (!path.startsWith(u'\\')) path.prepend(u'\\');
    return path;
}

bool OpenIn(TFastRegistry& Reg, HKEY RootKey, const QString& Path) {
    // The root has to be set before the open, because the path handed on carries no root name.
    Reg.SetRootKey(RootKey);
    return Reg.OpenKey(BelowRoot(Path), false);
}

QString Utf16Text(const QByteArray& Data) {
    // Two bytes, low one first, make a character, and an odd last byte is dropped: 5 bytes give 2
    // characters. The quint8 casts below keep bytes from 0x80 up from being sign-extended into the
    // other half.
    const int chars = int(Data.size() / 2);
    QString text(chars, QChar(0));
    for (int i = 0; i < chars; ++i)
        text[i] = QChar(char16_t(quint8(Data[2 * i]) | (quint8(Data[2 * i + 1]) << 8)));
    return text;
}

}  // namespace

namespace {

// A value of the open key as regexRead gives it.
QVariant ReadOpen(TFastRegistry& Reg, const QString& Name, const QVariant& Default) {
    // An empty name stands for the key's default value, which is addressed as "@".
    const QString name = Name.isEmpty() ? QStringLiteral("@") : Name;
    const int type = Reg.GetDataTypeEx(name);
    if (type < 0) return Default;
    switch (DWORD(type)) {
        case REG_DWORD: {
            qint32 number = 0;
            TRegDataType kind = frdUnknown;
            // A read of any other length counts as a failure and gives Default. The number is
            // signed, so a stored 0xFFFFFFFF comes back as -1.
            if (Reg.GetData(name, &number, kind, sizeof(number)) != int(sizeof(number))) return Default;
            return QVariant(int(number));
        }
        case REG_QWORD: {
            qint64 number = 0;
            TRegDataType kind = frdUnknown;
            if (Reg.GetData(name, &number, kind, sizeof(number)) != int(sizeof(number))) return Default;
            return QVariant(number);
        }
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_MULTI_SZ:
            return QVariant(Reg.ReadStringEx(name));
        default: {
            const int size = Reg.GetDataSize(name);
            // A value that exists without data gives an empty text, not Default, which is kept for
            // a missing one.
            if (size <= 0) return QVariant(QString());
            QByteArray data(size, '\0');
            TRegDataType kind = frdUnknown;
            const int read = Reg.GetData(name, data.data(), kind, size);
            // Cut to what was really read; a negative result counts as nothing read.
            data.resize(qMax(0, read));
            QString text = Utf16Text(data);
            // Final NULs count too: "A" NUL "B" gives "A, B", while "A" NUL becomes "A, " and is
            // trimmed to "A,".
            text.replace(QChar(0), QLatin1String(", "));
            return QVariant(text.trimmed());
        }
    }
}

}  // namespace

QVariant TRegistryUtils::regexRead(HKEY RootKey, const QString& Path, const QString& Name,
                                   const QVariant& Default, bool Use64BitRegistryView) {
    TFastRegistry reg(true, kCallerId, Use64BitRegistryView, true);
    if (!OpenIn(reg, RootKey, Path)) return Default;
    return ReadOpen(reg, Name, Default);
}

QList<QVariant> TRegistryUtils::regexReadValues(HKEY RootKey, const QString& Path, const QStringList& Names,
                                                const QList<QVariant>& Defaults, bool Use64BitRegistryView) {
    // The result starts as the defaults, padded with invalid variants up to one per name, so a key
    // that does not open returns them as they are and a missing value keeps its own.
    QList<QVariant> values = Defaults;
    while (values.size() < Names.size()) values << QVariant();
    TFastRegistry reg(true, kCallerId, Use64BitRegistryView, true);
    if (!OpenIn(reg, RootKey, Path)) return values;
    for (int i = 0; i < Names.size(); ++i) values[i] = ReadOpen(reg, Names[i], values[i]);
    return values;
}

QStringList TRegistryUtils::regReadItems(HKEY RootKey, const QString& Path, const QString& Name,
                                         bool Use64BitRegistryView, bool* IsMultiString) {
    if (IsMultiString) *IsMultiString = false;
    TFastRegistry reg(true, kCallerId, Use64BitRegistryView, true);
    if (!OpenIn(reg, RootKey, Path)) return {};
    const QString name = Name.isEmpty() ? QStringLiteral("@") : Name;
    if (reg.GetDataTypeEx(name) == int(REG_MULTI_SZ)) {
        if (IsMultiString) *IsMultiString = true;
        QStringList items;
        // The list may be null, which the loop condition checks. Blank lines are skipped, but the
        // kept ones are not trimmed, so each item is the text as stored.
        const auto lines = reg.ReadMultiString(name);
        for (int i = 0; lines && i < lines->Count(); ++i)
            if (!(*lines)[i].trimmed().isEmpty()) items << (*lines)[i];
        return items;
    }
    // Other types go through regexRead, which opens the key again; a number becomes its digits, so
    // a stored 2 gives the one item "2".
    const QString text = regexRead(RootKey, Path, Name, QString(), Use64BitRegistryView).toString();
    if (text.isEmpty()) return {};
    return {text};
}

void TRegistryUtils::regGetNames(HKEY RootKey, const QString& Path, TStringList& Names,
                                 bool Use64BitRegistryView) {
    // Cleared before the open, so a key that cannot be opened gives an empty list rather than the
    // caller's old names.
    Names.Clear();
    TFastRegistry reg(true, kCallerId, Use64BitRegistryView, true);
    if (OpenIn(reg, RootKey, Path)) reg.GetValueNames(Names);
}

void TRegistryUtils::regGetFolderNames(HKEY RootKey, const QString& Path, TStringList& Names,
                                       bool Use64BitRegistryView) {
    Names.Clear();
    TFastRegistry reg(true, kCallerId, Use64BitRegistryView, true);
    if (OpenIn(reg, RootKey, Path)) reg.GetKeyNames(Names);
}

bool TRegistryUtils::regKeyExists(const QString& FullKey, bool Use64BitRegistryView) {
    TFastRegistry reg(true, kCallerId, Use64BitRegistryView, true);
    // The full path goes in with its root name, so neither SetRootKey nor the tidying of BelowRoot
    // takes part.
    return reg.OpenKey(FullKey, false);
}

bool TRegistryUtils::regIsSharedWowKey(const QString& FullKey) {
    const qsizetype slash = FullKey.indexOf(u'\\');
    if (slash < 0 || StringRootToHKEY(FullKey.left(slash)) != HKEY_LOCAL_MACHINE) return false;
    return IsSharedWowKey(FullKey);
}

QString TRegistryUtils::Root2String(HKEY ARoot) {
    if (ARoot == HKEY_LOCAL_MACHINE) return QStringLiteral("HKEY_LOCAL_MACHINE");
    if (ARoot == HKEY_CURRENT_USER) return QStringLiteral("HKEY_CURRENT_USER");
    if (ARoot == HKEY_CLASSES_ROOT) return QStringLiteral("HKEY_CLASSES_ROOT");
    return QString();
}

QString TRegistryUtils::getProgramFiles(bool Use64BitRegistryView) {
    return regexRead(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"),
                     QStringLiteral("ProgramFilesDir"), QString(), Use64BitRegistryView)
        .toString();
}

QString TRegistryUtils::getSystemRoot(bool Use64BitRegistryView) {
    QString root =
        regexRead(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"),
                  QStringLiteral("SystemRoot"), QString(), Use64BitRegistryView)
            .toString();
    // Asked only when the first key gives no text, whether the value is missing or empty.
    if (root.isEmpty())
        root =
            regexRead(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                      QStringLiteral("SystemRoot"), QString(), Use64BitRegistryView)
                .toString();
    return root;
}

QString TRegistryUtils::ReplaceSystemRoot(const QString& AString, bool Use64BitRegistryView) {
    // The Windows folder is read on each call, the program folder only if the text names it.
    return ReplaceSystemRoot(AString, getSystemRoot(Use64BitRegistryView),
                             [&] { return getProgramFiles(Use64BitRegistryView); });
}

QString TRegistryUtils::ReplaceSystemRoot(const QString& AString, const QString& SysRoot,
                                          const std::function<QString()>& ProgramFiles) {
    QString text = AString;
    // Without a Windows folder nothing is replaced, "%ProgramFiles%" included.
    if (SysRoot.isEmpty()) return text;
    text.replace(QLatin1String("%SystemRoot%"), SysRoot, Qt::CaseInsensitive);
    // The match takes both backslashes, so one is put back: "\SystemRoot\a.sys" becomes
    // "C:\Windows\a.sys" when SysRoot is "C:\Windows".
    text.replace(QLatin1String("\\SystemRoot\\"), SysRoot + u'\\', Qt::CaseInsensitive);
    if (text.contains(QLatin1String("%ProgramFiles%"), Qt::CaseInsensitive))
        text.replace(QLatin1String("%ProgramFiles%"), ProgramFiles(), Qt::CaseInsensitive);
    // Such a path is relative to the Windows folder: "system32\a.sys" becomes
    // "C:\Windows\system32\a.sys". The check of SysRoot's end avoids a doubled backslash.
    if (text.startsWith(QLatin1String("SYSTEM32"), Qt::CaseInsensitive))
        text = SysRoot + (SysRoot.endsWith(u'\\') ? QString() : QStringLiteral("\\")) + text;
    return text;
}

void TRegistryUtils::splitNames(const QString& ANamesToSplit, const QString& ASeparatorChar,
                                QStringList& Names) {
    Names.clear();
    // Without a separator the whole text is one name. Either way Names gets at least one item,
    // which may be empty: "a.exe," split at the comma gives "a.exe" and "".
    if (ASeparatorChar.isEmpty()) {
        Names << ANamesToSplit.trimmed();
        return;
    }
    for (const QString& part : ANamesToSplit.split(ASeparatorChar[0])) Names << part.trimmed();
}
