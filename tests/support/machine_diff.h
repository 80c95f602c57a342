#pragma once
// A whole machine folder taken before a run and compared after it with a
// table of what the run was to change, each line naming the step that makes
// the change. Everything else must have stayed byte for byte, bar the
// program's own folders (given to the diff), the restore points and the
// process table of machine.json.
//
//   const TMachineSnapshot before = SnapshotMachine(folder);   // machine open
//   ... the run ...
//   const TMachineDiff diff = DiffMachine(before, SnapshotMachine(folder), {
//       {TChangeKind::File, "C:\\Program Files (x86)\\Tidy Notes", "uninstall: Tidy Notes"},
//       {TChangeKind::ValuePart, "HKLM\\...\\Winlogon|Userinit|C:\\x\\sbstart.exe,", "start-up entries"},
//   }, {Env.AppDirs.AppDir, Env.AppDirs.TempDir});
//   EXPECT_TRUE(diff.Unexplained.isEmpty()) << diff.Report();
//   EXPECT_TRUE(diff.NotDone.isEmpty()) << diff.Report();
//
// Files are named as the machine names them ("C:\..."; a folder stands for
// everything below it), registry keys by their root and path in the 64-bit
// view ("HKLM\Software\Wow6432Node\..."; a key stands for everything below
// it), a value as "<key>|<name>" and a part of a string value as
// "<key>|<name>|<part>": the value written back with the first occurrence of
// the part taken out. A line with Came set names what the run leaves that
// was not there (a file or key, with everything below it, or a value).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "support/folder_snapshot.h"
#include "support/registry_snapshot.h"

enum class TChangeKind { File, Key, Value, ValuePart };

struct TExpectedChange {
    TChangeKind Kind;
    QString What;
    QString Step;  // the step of the run that makes the change
    bool Came = false;
};

struct TMachineSnapshot {
    QSet<QString> Files;     // drive_c, as FolderSnapshot lines ("/path digest")
    QSet<QString> Registry;  // RegistrySnapshot lines
    QSet<QString> Others;    // the machine folder's other entries (dosdevices), but for its own files
    QByteArray Settings;     // machine.json without its process table
};

namespace machine_diff {

inline QSet<QString> Lines(const QStringList& List) {
    return QSet<QString>(List.begin(), List.end());
}

// "C:\A\B" as a FolderSnapshot path of drive_c ("/A/B"); empty for another drive.
inline QString DrivePath(const QString& Windows) {
    if (Windows.size() < 2 || Windows.left(2).compare(QLatin1String("C:"), Qt::CaseInsensitive) != 0)
        return QString();
    QString path = Windows.mid(2);
    path.replace(u'\\', u'/');
    while (path.endsWith(u'/')) path.chop(1);
    return path;
}

// "HKLM\Software\X" as the registry snapshot spells it ("hklm\software\x").
inline QString SnapshotKey(const QString& Key) {
    static const QList<QPair<QString, QString>> kRoots = {{QStringLiteral("HKEY_LOCAL_MACHINE"), "hklm"},
                                                          {QStringLiteral("HKEY_CURRENT_USER"), "hkcu"},
                                                          {QStringLiteral("HKLM"), "hklm"},
                                                          {QStringLiteral("HKCU"), "hkcu"}};
    for (const auto& [name, root] : kRoots)
        if (Key.startsWith(name + u'\\', Qt::CaseInsensitive) || Key.compare(name, Qt::CaseInsensitive) == 0)
            return (root + Key.mid(name.size())).toLower();
    return Key.toLower();
}

// A file line below Path (the path itself or an entry under it).
inline bool FileUnder(const QString& Line, const QString& Path) {
    return !Path.isEmpty() && (Line.startsWith(Path + u' ', Qt::CaseInsensitive) ||
                               Line.startsWith(Path + u'/', Qt::CaseInsensitive));
}

// A registry line of Key or below it.
inline bool RegistryUnder(const QString& Line, const QString& Key) {
    return Line == QStringLiteral("KEY ") + Key || Line.startsWith(QStringLiteral("KEY ") + Key + u'\\') ||
           Line.startsWith(QStringLiteral("VAL ") + Key + u'|') ||
           Line.startsWith(QStringLiteral("VAL ") + Key + u'\\');
}

// "VAL <key>|<name>|" of a value line, the name compared as Windows does.
inline bool IsValue(const QString& Line, const QString& Key, const QString& Name) {
    const QString head = QStringLiteral("VAL ") + Key + u'|';
    if (!Line.startsWith(head)) return false;
    const int bar = Line.indexOf(u'|', head.size());
    return bar >= 0 && Line.mid(head.size(), bar - head.size()).compare(Name, Qt::CaseInsensitive) == 0;
}

// The text of a string value line (its UTF-16 data without the closing NULs).
inline QString ValueText(const QString& Line) {
    const QByteArray data = QByteArray::fromHex(Line.section(u'|', -1).toLatin1());
    QString text(reinterpret_cast<const QChar*>(data.constData()), data.size() / 2);
    while (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

// Key, name and part of a "<key>|<name>[|<part>]" table line.
struct TValueName {
    QString Key, Name, Part;
};
inline TValueName SplitValue(const QString& What) {
    const int first = What.indexOf(u'|');
    const int second = first < 0 ? -1 : What.indexOf(u'|', first + 1);
    TValueName v;
    v.Key = SnapshotKey(What.left(first));
    v.Name = second < 0 ? What.mid(first + 1) : What.mid(first + 1, second - first - 1);
    if (second >= 0) v.Part = What.mid(second + 1);
    return v;
}

}  // namespace machine_diff

// The machine folder Folder as it is now; the registry is read through the open machine.
inline TMachineSnapshot SnapshotMachine(const QString& Folder) {
    TMachineSnapshot s;
    s.Files = machine_diff::Lines(FolderSnapshot(Folder + QStringLiteral("/drive_c")));
    s.Registry = RegistrySnapshot();
    for (const QString& line : FolderSnapshot(Folder)) {
        // Compared apart: the drive and the registry above, the settings below; the restore points not.
        static const QStringList kApart = {"/drive_c",    "/restore-points", "/machine.json",
                                           "/system.reg", "/user.reg",       "/userdef.reg"};
        bool apart = false;
        for (const QString& name : kApart) apart |= machine_diff::FileUnder(line, name);
        if (!apart) s.Others << line;
    }
    QFile settings(Folder + QStringLiteral("/machine.json"));
    if (settings.open(QIODevice::ReadOnly)) {
        QJsonObject object = QJsonDocument::fromJson(settings.readAll()).object();
        object.remove(QStringLiteral("processes"));
        s.Settings = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    return s;
}

struct TMachineDiff {
    QStringList Unexplained;  // "gone: <line>" / "came: <line>": changes no table line names
    QStringList NotDone;      // "<step>: <what>": table lines whose change is not there
    QStringList Explained;    // "<step>: gone|came: <line>", what each table line accounted for

    QString Report() const {
        return QStringLiteral("unexplained:\n  ") + Unexplained.join(QStringLiteral("\n  ")) +
               QStringLiteral("\nnot done:\n  ") + NotDone.join(QStringLiteral("\n  "));
    }
};

// What changed from Before to After against Table; OwnFolders ("C:\...") are
// the program's own, where anything may change.
inline TMachineDiff DiffMachine(const TMachineSnapshot& Before, const TMachineSnapshot& After,
                                const std::vector<TExpectedChange>& Table, const QStringList& OwnFolders) {
    using namespace machine_diff;
    TMachineDiff diff;
    QStringList own;
    for (const QString& folder : OwnFolders) own << DrivePath(folder);
    const auto isOwn = [&](const QString& Line) {
        for (const QString& folder : own)
            if (FileUnder(Line, folder)) return true;
        return false;
    };

    // Each change of files and registry, sorted, with whether a table line took it.
    struct TLine {
        QString Text;
        bool Registry, Gone, Taken = false;
    };
    std::vector<TLine> changes;
    const auto collect = [&](const QSet<QString>& A, const QSet<QString>& B, bool Registry, bool Gone) {
        const QSet<QString> difference = A - B;
        QStringList lines(difference.begin(), difference.end());
        lines.sort();
        for (const QString& line : lines)
            if (Registry || !isOwn(line)) changes.push_back({line, Registry, Gone});
    };
    collect(Before.Files, After.Files, false, true);
    collect(After.Files, Before.Files, false, false);
    collect(Before.Registry, After.Registry, true, true);
    collect(After.Registry, Before.Registry, true, false);

    for (const TExpectedChange& e : Table) {
        const QString label = e.Step + QStringLiteral(": ") + e.What;
        int taken = 0;
        const auto take = [&](const std::function<bool(const TLine&)>& Matches) {
            for (TLine& c : changes)
                if (Matches(c)) {
                    c.Taken = true;
                    ++taken;
                    diff.Explained << e.Step +
                                          (c.Gone ? QStringLiteral(": gone: ") : QStringLiteral(": came: ")) +
                                          c.Text;
                }
        };
        // The changes of the files or the registry below a line: gone, nothing of it
        // is left; came, it is there now.
        const auto takeAll = [&](bool Registry, const std::function<bool(const QString&)>& Below) {
            take([&](const TLine& c) { return c.Registry == Registry && c.Gone != e.Came && Below(c.Text); });
            bool there = false;
            for (const QString& line : Registry ? After.Registry : After.Files) there |= Below(line);
            return taken > 0 && there == e.Came;
        };
        bool done = false;
        switch (e.Kind) {
            case TChangeKind::File: {
                const QString path = DrivePath(e.What);
                done = takeAll(false, [&](const QString& Line) { return FileUnder(Line, path); });
                break;
            }
            case TChangeKind::Key: {
                const QString key = SnapshotKey(e.What);
                done = takeAll(true, [&](const QString& Line) { return RegistryUnder(Line, key); });
                break;
            }
            case TChangeKind::Value: {
                const TValueName v = SplitValue(e.What);
                done = takeAll(true, [&](const QString& Line) { return IsValue(Line, v.Key, v.Name); });
                break;
            }
            case TChangeKind::ValuePart: {
                // The value's old line goes and its new one comes, with the part taken out.
                const TValueName v = SplitValue(e.What);
                TLine* gone = nullptr;
                TLine* came = nullptr;
                for (TLine& c : changes)
                    if (c.Registry && IsValue(c.Text, v.Key, v.Name)) (c.Gone ? gone : came) = &c;
                if (gone && came) {
                    QString expected = ValueText(gone->Text);
                    const int at = expected.indexOf(v.Part, 0, Qt::CaseInsensitive);
                    if (at >= 0 && !v.Part.isEmpty()) {
                        expected.remove(at, v.Part.size());
                        if (ValueText(came->Text) == expected) {
                            take([&](const TLine& c) { return &c == gone || &c == came; });
                            done = true;
                        }
                    }
                }
                break;
            }
        }
        if (!done) diff.NotDone << label;
    }
    for (const TLine& c : changes)
        if (!c.Taken)
            diff.Unexplained << (c.Gone ? QStringLiteral("gone: ") : QStringLiteral("came: ")) + c.Text;

    // The rest of the machine folder, and its settings bar the process table, stay as they were.
    const auto others = [&](const QSet<QString>& A, const QSet<QString>& B, const QString& How) {
        const QSet<QString> difference = A - B;
        QStringList lines(difference.begin(), difference.end());
        lines.sort();
        for (const QString& line : lines)
            diff.Unexplained << How + QStringLiteral(" in the machine folder: ") + line;
    };
    others(Before.Others, After.Others, QStringLiteral("gone"));
    others(After.Others, Before.Others, QStringLiteral("came"));
    if (Before.Settings != After.Settings)
        diff.Unexplained << QStringLiteral("machine.json changed beyond its process table");
    return diff;
}
