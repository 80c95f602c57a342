// The scans of file types, fonts and the menu-order lists (modules 3, 4 and 5).
#include <QSet>

#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/system_info.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "platform/files.h"
#include "platform/string_list.h"

namespace {

// Class names under the file-type bases that are never file types of a
// program of their own.
const char* const kClassNamesSkipped[] = {"*",
                                          "exefile",
                                          "applications",
                                          "appid",
                                          "cid",
                                          "clsid",
                                          "progid",
                                          ".exe",
                                          ".htc",
                                          ".hta",
                                          "filter",
                                          "allfilesystemobjects",
                                          "filesystemobjects",
                                          "all",
                                          "systemobjects",
                                          "system",
                                          "objects",
                                          ".theme",
                                          ".themepack"};

// The containers of classes the 32-bit view keeps apart: parts of the
// registry's layout, full on a used machine, empty on a new one.
const char* const kClassContainers[] = {"DirectShow", "Interface", "Media Type", "MediaFoundation"};

bool IsSkippedClassName(const QString& Name) {
    for (const char* skipped : kClassNamesSkipped)
        if (Name.compare(QLatin1String(skipped), Qt::CaseInsensitive) == 0) return true;
    for (const char* container : kClassContainers)
        if (Name.compare(QLatin1String(container), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The font files a fresh Windows registers by their bare names: its raster
// fonts in each of their resolutions and its core TrueType fonts. Windows
// serves these itself; the fonts folder need not show them.
const char* const kWindowsFontFiles[] = {
    "serife.fon",   "seriff.fon",   "sserife.fon",  "sseriff.fon",  "coure.fon",    "couref.fon",
    "smalle.fon",   "smallf.fon",   "modern.fon",   "roman.fon",    "script.fon",   "vgaoem.fon",
    "vgasys.fon",   "vgafix.fon",   "vga850.fon",   "vga860.fon",   "vga863.fon",   "vga865.fon",
    "8514oem.fon",  "8514sys.fon",  "8514fix.fon",  "app850.fon",   "dosapp.fon",   "cga40woa.fon",
    "cga80woa.fon", "ega40woa.fon", "ega80woa.fon", "symbole.fon",  "arial.ttf",    "arialbd.ttf",
    "ariali.ttf",   "arialbi.ttf",  "times.ttf",    "timesbd.ttf",  "timesi.ttf",   "timesbi.ttf",
    "cour.ttf",     "courbd.ttf",   "couri.ttf",    "courbi.ttf",   "tahoma.ttf",   "tahomabd.ttf",
    "verdana.ttf",  "verdanab.ttf", "verdanai.ttf", "verdanaz.ttf", "symbol.ttf",   "wingding.ttf",
    "marlett.ttf",  "lucon.ttf",    "micross.ttf",  "segoeui.ttf",  "segoeuib.ttf", "segoeuii.ttf",
    "segoeuiz.ttf", "webdings.ttf", "l_10646.ttf",  "trebuc.ttf",   "georgia.ttf",  "comic.ttf",
    "impact.ttf"};

bool IsWindowsOwnFontFile(const QString& Filename) {
    if (Filename.contains(u'\\') || Filename.contains(u'/')) return false;
    for (const char* name : kWindowsFontFiles)
        if (Filename.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Names of 256 characters or more are no font a program registered.
constexpr int kMaxFontNameLength = 256;
// Menu-order trees deeper than this are not followed.
constexpr int kMaxMenuOrderDepth = 64;

QString WithBackslash(const QString& Dir) {
    return Dir.isEmpty() ? Dir : WithTrailingBackslash(Dir);
}

// The data cut just after the first ".ttf", ".ttc" or ".fon" in it; of the
// three, the last one looked for that occurs decides. Empty without any.
QString FontFilename(const QString& Data) {
    QString name;
    for (const char* ext : {".ttf", ".ttc", ".fon"}) {
        const qsizetype at = Data.indexOf(QLatin1String(ext), 0, Qt::CaseInsensitive);
        if (at >= 0) name = Data.left(at + 4);
    }
    return name.toLower().trimmed();
}

// The names of Dir's direct sub-folders, lower-cased: no junctions or other
// reparse points, no "." and "..".
void AddSubFolderNames(const QString& Dir, QSet<QString>& Names) {
    if (Dir.isEmpty()) return;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(Dir + u'*', &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const QString name = found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (name == u"." || name == u"..") continue;
        Names.insert(name.toLower());
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

// Whether the machine's classes hold a key of this name on the 32-bit side.
bool Has32BitSideTwin(const QString& Name) {
    TFastRegistry reg(true, 3112, true, false);
    return reg.OpenKey(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Classes\\Wow6432Node\\") + Name, false);
}

}  // namespace

// --- Module 3 ---------------------------------------------------------------

void TRegistrySpecialScanners::Scan_FileExtensions(bool Do64BitView) {
    const TKeyView view(*FRDA, Do64BitView);
    for (const char* base :
         {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\",
          "HKEY_CURRENT_USER\\Software\\Classes\\", "HKEY_CURRENT_USER\\Software\\Wow6432Node\\Classes\\",
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\",
          "HKEY_LOCAL_MACHINE\\Software\\Classes\\",
          "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\"}) {
        if (Stopped()) return;
        const QString baseKey = QLatin1String(base);
        // The 32-bit view reaches the machine's Wow6432Node classes through
        // the plain base too, each key once and spelled as the 64-bit view
        // has it; through this base it would name shared keys by a path the
        // 64-bit view does not have.
        if (!Do64BitView && Is64bitWindows() && baseKey.startsWith(u"HKEY_LOCAL_MACHINE") &&
            baseKey.contains(QLatin1String("\\Wow6432Node\\")))
            continue;
        // The 32-bit view opens a machine's type that has a twin on the 32-bit
        // side as that twin, under the plain name; the twin is judged, once
        // and by its own name, through the Wow6432Node base of the 64-bit pass.
        const bool twinsJudgedElsewhere =
            !Do64BitView && Is64bitWindows() &&
            baseKey.compare(u"HKEY_LOCAL_MACHINE\\Software\\Classes\\", Qt::CaseInsensitive) == 0;
        ForEachSubKey(Do64BitView, baseKey, [&](const QString& Name, const QString& Key) {
            if (IsSkippedClassName(Name)) return true;
            if (twinsJudgedElsewhere && Has32BitSideTwin(Name)) return true;
            if (FRDA->IsDangerousFileExtKey(QStringLiteral("HKEY_CLASSES_ROOT\\") + Name) ||
                FRDA->IsDangerousFileExtKey(Key))
                return true;
            int reason = 0;
            if (FRDA->IsInvalidFileExtensionEx(Key, QString(), reason)) {
                FErrors->AddError(Key, TFileReference{}, 140 + reason);
            } else {
                const QString openWith = Key + QStringLiteral("\\OpenWithList");
                if (FRDA->IsEmptyKey(openWith, true, QString()))
                    FErrors->AddError(openWith, TFileReference{}, 301);
            }
            return true;
        });
    }
}

// --- Module 4 ---------------------------------------------------------------

void TRegistrySpecialScanners::Scan_Fonts(bool Do64BitView) {
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    TStringList folders;
    folders.SetSorted(true);
    folders.SetDuplicates(dupIgnore);
    const QString windows = WithBackslash(GetWindowsDir());
    if (!windows.isEmpty() && FRDA->FileOrDirExistsEx(windows) == 1) {
        folders.Add(windows);
        if (FRDA->FileOrDirExistsEx(windows + QStringLiteral("Fonts\\")) == 1)
            folders.Add(windows + QStringLiteral("Fonts\\"));
    }
    if (reg->OpenKey(QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))) {
        const QString fonts = WithBackslash(reg->ReadValueEx(QStringLiteral("Fonts")).trimmed());
        if (!fonts.isEmpty()) folders.Add(fonts);
    }
    if (folders.IsEmpty()) return;

    // A name the existence test cannot take (a bare file name, -1) tells
    // nothing; the font is missing from a folder when no spelling exists
    // there and at least one could be tested and is not.
    const auto missingFrom = [this](const QString& Dir, const QString& Filename, const QString& Font) {
        bool tested = false;
        for (const QString& candidate :
             {Dir + Filename, Filename, Dir + Filename + QStringLiteral(".fon"),
              Filename + QStringLiteral(".fon"), Dir + Filename + QStringLiteral(".ttf"),
              Filename + QStringLiteral(".ttf"), Dir + Font, Font}) {
            const int exists = FRDA->FileOrDirExistsEx(candidate);
            if (exists == 1) return false;
            if (exists == 0) tested = true;
        }
        return tested;
    };

    for (const char* base : {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                             "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Fonts"}) {
        if (Stopped()) return;
        ForEachValue(Do64BitView, QLatin1String(base),
                     [&](TFastRegistry& Reg, const QString& FontKey, const QString& Name) {
                         if (Name.isEmpty() || Name.size() >= kMaxFontNameLength) return;
                         const QString font = Name.trimmed();
                         const QString filename = FontFilename(Reg.ReadValueEx(font));
                         if (font.isEmpty() || filename.isEmpty() || IsImportantFont(font) ||
                             IsImportantFont(filename) || IsWindowsOwnFontFile(filename))
                             return;
                         for (int d = 0; d < folders.Count(); ++d)
                             if (!missingFrom(folders[d], filename, font)) return;
                         FErrors->AddError(FontKey, font, filename,
                                           TFileReference{filename, FontKey, font, frltValue}, 150);
                     });
    }
}

// --- Module 5 ---------------------------------------------------------------

void TRegistrySpecialScanners::Scan_MenuOrder(bool Do64BitView) {
    const QString shellFolders =
        QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    std::unique_ptr<TFastRegistry> reg = NewAccessor(Do64BitView);
    QString startMenu1, startMenu2;
    if (reg->OpenKey(QStringLiteral("HKEY_CURRENT_USER") + shellFolders))
        startMenu1 = WithBackslash(reg->ReadValueEx(QStringLiteral("Programs")));
    if (reg->OpenKey(QStringLiteral("HKEY_LOCAL_MACHINE") + shellFolders))
        startMenu2 = WithBackslash(reg->ReadValueEx(QStringLiteral("Common Programs")));
    if ((startMenu1.isEmpty() || FRDA->FileOrDirExistsEx(startMenu1) != 1) &&
        (startMenu2.isEmpty() || FRDA->FileOrDirExistsEx(startMenu2) != 1))
        return;
    const QString menuOrder =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\");
    try {
        ValidateKey(menuOrder + QStringLiteral("Start Menu\\Programs\\"), startMenu1, startMenu2, true);
        ValidateKey(menuOrder + QStringLiteral("Start Menu2\\Programs\\"), startMenu1, startMenu2, false);
        ValidateKey(menuOrder + QStringLiteral("Favorites\\"), startMenu1, startMenu2, false);
    } catch (...) {
        // A menu-order list that cannot be read is left as it is.
    }
}

void TRegistrySpecialScanners::ValidateKey(const QString& RegPath, const QString& Dir1, const QString& Dir2,
                                           bool CheckFolders, int Depth) {
    if (Depth > kMaxMenuOrderDepth || Stopped()) return;
    const QString path = WithBackslash(RegPath);
    const QString dir1 = WithBackslash(Dir1), dir2 = WithBackslash(Dir2);
    const QString user = QStringLiteral("HKEY_CURRENT_USER\\");
    std::unique_ptr<TFastRegistry> reg = NewAccessor(false);
    if (!reg->OpenKey(user + path.chopped(1))) return;
    CountKey();
    QSet<QString> folders;
    if (CheckFolders) {
        AddSubFolderNames(dir1, folders);
        AddSubFolderNames(dir2, folders);
    }
    TStringList subKeys;
    reg->GetKeyNames(subKeys);
    std::unique_ptr<TFastRegistry> sub = NewAccessor(false);
    for (int i = 0; i < subKeys.Count(); ++i) {
        if (Stopped()) return;
        CountKey();
        const QString& name = subKeys[i];
        const QString key = user + path + name;
        if (EmptySubKey(*sub, key) || (CheckFolders && !folders.contains(name.toLower()))) {
            FErrors->AddError(key, TFileReference{}, 180);
        } else if (sub->OpenKey(key) && sub->HasSubKeys()) {
            ValidateKey(path + name, dir1.isEmpty() ? dir1 : dir1 + name, dir2.isEmpty() ? dir2 : dir2 + name,
                        CheckFolders, Depth + 1);
        }
        DoUpdateValues();
    }
}

bool TRegistrySpecialScanners::EmptySubKey(TFastRegistry& Reg, const QString& Key, int Depth) {
    if (Depth > kMaxMenuOrderDepth) return false;
    if (!Reg.OpenKey(Key)) return false;
    TStringList values;
    Reg.GetValueNames(values);
    for (int i = 0; i < values.Count(); ++i) {
        CountValue();
        if (!values[i].isEmpty()) return false;
    }
    TStringList subKeys;
    Reg.GetKeyNames(subKeys);
    for (int i = 0; i < subKeys.Count(); ++i)
        if (!EmptySubKey(Reg, Key + u'\\' + subKeys[i], Depth + 1)) return false;
    return true;
}
