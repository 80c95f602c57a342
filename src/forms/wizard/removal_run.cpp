/*
 * Helper logic for running a program's uninstaller and clearing its start-up entries: time limits,
 * the button captions to look for, and the removal of one autorun registration.
 * RemoveStartupRegistration does the registry work: it reads the value's raw bytes, has
 * RemoveValuePart cut one item out of them, and then writes back the rest or deletes the value.
 * RemoveValuePart works on bytes alone and never touches the registry, so a refused edit changes
 * nothing. The small text helpers above them decide what counts as the same item and what counts
 * as empty.
 */
#include "forms/removal_run.h"

#include <QStringList>
#include <algorithm>
#include <limits>

#include "core/translation_record.h"
#include "foundation/fast_registry.h"
#include "foundation/system_info.h"
#include "platform/win_types.h"

namespace {

// Held in 64 bits although it is the int maximum, so comparing and adding cannot overflow.
// RemovalTimeout passes it through unchanged.
constexpr qint64 kNoTimeout = std::numeric_limits<int>::max();

// Only the piece is trimmed, so Part must arrive trimmed already; RemoveValuePart sees to that.
bool SamePart(const QString& Piece, const QString& Part) {
    return Piece.trimmed() == Part;
}

bool SamePartNoCase(const QString& Piece, const QString& Part) {
    return Piece.trimmed().compare(Part, Qt::CaseInsensitive) == 0;
}

// Pieces made of blanks count as nothing, so a list reduced to " , " is reported as empty.
bool HasText(const QStringList& Pieces) {
    return std::any_of(Pieces.begin(), Pieces.end(), [](const QString& P) { return !P.trimmed().isEmpty(); });
}

// The index of the piece that is Part: the one spelled alike, else one that differs in case only.
qsizetype FindPiece(const QStringList& Pieces, const QString& Part) {
    // Two full passes let an exact match further on win over an earlier one in other case: in
    // "A.exe,a.exe" the part "a.exe" gives index 1, not 0.
    for (qsizetype i = 0; i < Pieces.size(); ++i)
        if (SamePart(Pieces[i], Part)) return i;
    for (qsizetype i = 0; i < Pieces.size(); ++i)
        if (SamePartNoCase(Pieces[i], Part)) return i;
    return -1;
}

// A comma-separated list without the piece that is Part; false when none is.
bool RemoveListPiece(QString& List, const QString& Part) {
    // Empty pieces are kept by the split, so the join restores the rest as it was: "a, b,,c"
    // without "b" becomes "a,,c". List is assigned only after a match, so a false result leaves it
    // untouched.
    QStringList pieces = List.split(u',');
    const qsizetype at = FindPiece(pieces, Part);
    if (at < 0) return false;
    pieces.removeAt(at);
    // The list's first piece never starts with the blank that followed a separator.
    if (at == 0 && !pieces.isEmpty()) {
        qsizetype blanks = 0;
        while (blanks < pieces[0].size() && pieces[0][blanks] == u' ') ++blanks;
        pieces[0].remove(0, blanks);
    }
    List = pieces.join(u',');
    return true;
}

// Expects an even byte count, as two bytes make one character; an odd last byte would be lost,
// which is why RemoveValuePart refuses such data first.
QString FromUtf16(const QByteArray& Data) {
    return QString(reinterpret_cast<const QChar*>(Data.constData()), Data.size() / 2);
}

QByteArray ToUtf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.constData()), Text.size() * 2);
}

// Quotes are dropped and the name must stand alone or follow a backslash, so a full quoted path
// matches but "myuserinit.exe" does not.
bool IsUserinitProgram(const QString& Name, const QString& Part) {
    if (Name.compare(QLatin1String("Userinit"), Qt::CaseInsensitive) != 0) return false;
    QString file = Part.trimmed();
    file.remove(u'"');
    return file.compare(QLatin1String("userinit.exe"), Qt::CaseInsensitive) == 0 ||
           file.endsWith(QLatin1String("\\userinit.exe"), Qt::CaseInsensitive) ||
           file.compare(QLatin1String("userinit"), Qt::CaseInsensitive) == 0 ||
           file.endsWith(QLatin1String("\\userinit"), Qt::CaseInsensitive);
}

bool IsDefaultValueName(const QString& Name) {
    return Name.isEmpty() || Name == QLatin1String("@");
}

}  // namespace

// FullyAutomatic decides first; Automate counts only without it, and CloseWhenDone only with it.
qint64 RemovalBaseTimeout(bool FullyAutomatic, bool CloseWhenDone, bool Automate) {
    if (FullyAutomatic) return CloseWhenDone ? 60 : 200;
    return Automate ? 30 : kNoTimeout;
}

// Negative sizes count as 0 and halves round up: 1572864 bytes (1.5 MB) give 2.
qint64 RoundedMegabytes(qint64 Bytes) {
    return qRound64(double(std::max<qint64>(Bytes, 0)) / 1024.0 / 1024.0);
}

// Adds 5 for each rounded megabyte: a base of 60 and a folder of 10485760 bytes give 110. The
// no-limit value must be returned before the sum, or it would no longer equal its marker.
qint64 RemovalTimeout(qint64 BaseTimeout, qint64 FolderBytes) {
    if (BaseTimeout >= kNoTimeout) return BaseTimeout;
    return BaseTimeout + 5 * RoundedMegabytes(FolderBytes);
}

// Captions come from three sources in turn: Windows' own string tables, the program's translation,
// and fixed English words. Only the first group carries a label. Duplicates are not filtered, so
// the same word may appear more than once.
QList<TRemovalWord> RemovalButtonWords(const TTranslation& Texts) {
    QList<TRemovalWord> words;
    const auto system = [&](TRemovalWordKind Kind, const char* Library, UINT Ident, const char* Label) {
        words << TRemovalWord{Kind, GetLocalizedString(QLatin1String(Library), Ident, QString()),
                              QStringLiteral("Localized ") + QLatin1String(Label)};
    };
    system(rwkNext, "shell32", 50116, "Next");
    system(rwkNext, "user32", 810, "Continue");
    system(rwkNext, "user32", 805, "Yes");
    system(rwkNo, "user32", 806, "No");
    system(rwkFinish, "user32", 800, "OK");
    const auto text = [&](TRemovalWordKind Kind, const QString& Word) {
        words << TRemovalWord{Kind, Word, {}};
    };
    text(rwkNext, Texts.Misc[9]);
    text(rwkNext, Texts.Ticked[5]);
    text(rwkNext, Texts.Misc[59]);
    text(rwkFinish, Texts.Misc[20]);
    text(rwkClose, Texts.Misc[22]);
    text(rwkNo, Texts.Misc[10]);
    text(rwkNo, Texts.Misc[21]);
    text(rwkReboot, Texts.Misc[61]);
    text(rwkReboot, Texts.Misc[62]);
    for (const char* w : {"Yes", "Start", "Uninstall"}) text(rwkNext, QString::fromLatin1(w));
    text(rwkFinish, QStringLiteral("ok"));
    text(rwkClose, QStringLiteral("close"));
    for (const char* w : {"no", "cancel"}) text(rwkNo, QString::fromLatin1(w));
    for (const char* w : {"restart", "reboot"}) text(rwkReboot, QString::fromLatin1(w));
    return words;
}

// On failure Found is not set and Problem says why; Data is filled only when the part was found,
// and NothingLeft then tells the caller to delete the value instead of writing it.
TValuePartEdit RemoveValuePart(DWORD Type, const QByteArray& Data, const QString& Part) {
    TValuePartEdit edit;
    const QString part = Part.trimmed();
    if (part.isEmpty()) {
        edit.Problem = QStringLiteral("no part named");
        return edit;
    }
    if (Type != REG_SZ && Type != REG_EXPAND_SZ && Type != REG_MULTI_SZ) {
        edit.Problem = QStringLiteral("the value is of another type (") + QString::number(Type) + u')';
        return edit;
    }
    if (Data.size() % 2 != 0) {
        edit.Problem = QStringLiteral("the value's text is damaged");
        return edit;
    }
    const QString text = FromUtf16(Data);
    if (Type != REG_MULTI_SZ) {
        // The text up to its terminator; what follows (the NULs) stays as it was.
        const qsizetype end = text.indexOf(QChar(0));
        // Without a terminator the whole text is the list and the tail is empty. Cutting at the
        // NUL keeps it from sticking to the last piece, which would then fail to match.
        QString body = end < 0 ? text : text.left(end);
        const QString tail = end < 0 ? QString() : text.mid(end);
        if (!RemoveListPiece(body, part)) {
            edit.Problem = QStringLiteral("the value no longer holds it");
            return edit;
        }
        edit.Found = true;
        edit.NothingLeft = !HasText(body.split(u','));
        edit.Data = ToUtf16(body + tail);
        return edit;
    }
    // The terminators become empty strings at the end and survive the join: "a", NUL, "b", NUL,
    // NUL without "a" becomes "b", NUL, NUL.
    QStringList strings = text.split(QChar(0));
    qsizetype at = FindPiece(strings, part);
    if (at >= 0) {
        strings.removeAt(at);
    } else {
        // Reached only when no whole string is the part: the strings may themselves be
        // comma-separated lists. RemoveListPiece edits the string in place, and the loop stops
        // after the first hit.
        for (qsizetype i = 0; i < strings.size() && at < 0; ++i) {
            if (!strings[i].contains(u',') || !RemoveListPiece(strings[i], part)) continue;
            at = i;
            // An empty string in the middle would end a multi-string value early and hide the
            // strings after it, so an emptied one is taken out.
            if (!HasText(strings[i].split(u','))) strings.removeAt(i);
        }
    }
    if (at < 0) {
        edit.Problem = QStringLiteral("the value no longer holds it");
        return edit;
    }
    edit.Found = true;
    edit.NothingLeft = !HasText(strings);
    edit.Data = ToUtf16(strings.join(QChar(0)));
    return edit;
}

// Names are looked up through Reg as it stands; no key is opened here. Each refusal returns a
// reason, and deletions are confirmed by looking for the key or value again.
TStartupRemovalResult RemoveStartupRegistration(TFastRegistry& Reg, TAutorunItemKind Kind,
                                                const QString& Name, const QString& Part) {
    TStartupRemovalResult result;
    const auto refuse = [&](const QString& Why) {
        result.Reason = QStringLiteral("Not removed: ") + Why;
        return result;
    };
    switch (Kind) {
        case aikFolder:
            return refuse(QStringLiteral("a start-up file has no registry data"));
        case aikKeySubFoldersCLSID:
        case aikKeyFoldersCLSID: {
            // The entry is the sub-key that lists it.
            if (Name.trimmed().isEmpty() || Name.contains(u'\\'))
                return refuse(QStringLiteral("no sub-key named"));
            // Checked beforehand because success is judged by absence afterwards; a key missing
            // from the start would otherwise count as removed.
            if (!Reg.KeyExists(Name))
                return refuse(QStringLiteral("the sub-key \"") + Name + "\" is gone already");
            Reg.DeleteKey(Name);
            result.Removed = !Reg.KeyExists(Name);
            if (!result.Removed)
                return refuse(QStringLiteral("the sub-key \"") + Name + "\" could not be deleted");
            return result;
        }
        default:
            break;
    }
    if (IsDefaultValueName(Name)) return refuse(QStringLiteral("a key's default value is never deleted"));
    if (!Reg.ValueExists(Name)) return refuse(QStringLiteral("the value \"") + Name + "\" is gone already");
    // An empty Part means the whole value is the entry, which is handled further down; for other
    // kinds Part is ignored.
    if (Kind == aikValue && !Part.trimmed().isEmpty()) {
        // One item of a value that several share: the others stay where and as they are.
        if (IsUserinitProgram(Name, Part)) return refuse(QStringLiteral("Windows' own log-on program stays"));
        const int type = Reg.GetDataTypeEx(Name);
        const int size = Reg.GetDataSize(Name);
        if (type < 0 || size < 0) return refuse(QStringLiteral("the value cannot be read"));
        QByteArray data(size, '\0');
        TRegDataType read = frdUnknown;
        // A short read counts as failure, since the edited buffer is written back and its unread
        // rest would be zeros. With size 0 nothing is read, and RemoveValuePart then finds no
        // part.
        if (size > 0 && Reg.GetData(Name, data.data(), read, size) != size)
            return refuse(QStringLiteral("the value cannot be read"));
        const TValuePartEdit edit = RemoveValuePart(DWORD(type), data, Part);
        if (!edit.Found) return refuse(edit.Problem);
        if (edit.NothingLeft) {
            // Reached when the last item is some other program, as Windows' own was refused above.
            if (Name.compare(QLatin1String("Userinit"), Qt::CaseInsensitive) == 0)
                return refuse(QStringLiteral("the log-on value is never left empty"));
            Reg.DeleteValue(Name);
            result.Removed = !Reg.ValueExists(Name);
        } else {
            // The value keeps its type, so an expandable string still has its variables expanded.
            // RemoveValuePart lets only three types through, which leaves REG_SZ for the last
            // branch.
            const TRegDataType kind = type == int(REG_MULTI_SZ)    ? frdMultiString
                                      : type == int(REG_EXPAND_SZ) ? frdExpandString
                                                                   : frdString;
            result.Removed =
                Reg.PutData(Name, edit.Data.constData(), kind, int(edit.Data.size())) == ERROR_SUCCESS;
        }
        if (!result.Removed) return refuse(QStringLiteral("the value \"") + Name + "\" could not be written");
        return result;
    }
    // Windows' log-on values are never deleted whole: log-on would go with them.
    if (Kind == aikValue && (Name.compare(QLatin1String("Userinit"), Qt::CaseInsensitive) == 0 ||
                             Name.compare(QLatin1String("Shell"), Qt::CaseInsensitive) == 0))
        return refuse(QStringLiteral("the log-on value \"") + Name + "\" is never deleted");
    Reg.DeleteValue(Name);
    result.Removed = !Reg.ValueExists(Name);
    if (!result.Removed) return refuse(QStringLiteral("the value \"") + Name + "\" could not be deleted");
    return result;
}
