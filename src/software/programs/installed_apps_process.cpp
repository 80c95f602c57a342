// The processing of the gathered entries: verification, merging, final
// filtering, dates, the fill-in of missing data and the trace file.
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/cust_types.h"
#include "core/safety_net.h"
#include "foundation/fast_cache.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/shortcut.h"
#include "foundation/smart_updater.h"
#include "foundation/string_list_utils.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/version_resource.h"
#include "software/installed_apps.h"
#include "software/similar_names.h"
#include "software/software_names.h"

using namespace InstalledApps;

namespace {

// FastPosEx counts from 1 and gives 0 for no match, so the test is "greater than 0". An empty Sub
// never matches: without that guard an entry with no publisher could seem to be named in whatever
// path it is checked against.
bool Has(QStringView Sub, QStringView S) {
    return !Sub.isEmpty() && FastPosEx(Sub, S) > 0;
}

// An empty path stays empty. Turned into a lone backslash it would pass the isEmpty tests with
// which the passes decide whether a folder is known.
QString WithBackslash(const QString& S) {
    return S.isEmpty() || S.endsWith(u'\\') ? S : S + u'\\';
}

// The cast is unchecked, so a list given to these passes may hold nothing but TInstalledApp
// records as objects. A row without an object comes back as null, which Named turns away.
TInstalledApp* AppAt(const TStringList& List, int Index) {
    return static_cast<TInstalledApp*>(List.Objects(Index));
}

// The gate most loops below use. Rejected entries mostly stay in their list with Deleted set, so a
// loop without this test would work on entries that an earlier pass has thrown out.
bool Named(const TInstalledApp* App) {
    return App && !App->Name.isEmpty() && !App->Deleted;
}

// The dot is part of the result, and the search is limited to the file name, so a dot in a folder
// does not count: "C:\App.1\run" gives an empty text, "C:\App.1\run.exe" gives ".exe".
QString Extension(const QString& Filename) {
    const QString name = ExtractFileName(Filename);
    const int dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsProgramExtension(const QString& Ext) {
    for (QStringView e : {u".exe", u".com", u".dll", u".ocx"})
        if (StringCompare(Ext, e)) return true;
    return false;
}

bool HasInstallerWord(const QString& File) {
    return Has(u"Uninst", File) || Has(u"Unwise", File) || Has(u"Install", File) || Has(u"Setup", File);
}

// Exactly two quotes must be present, one at each end. "C:\a b.exe" in quotes loses them, while a
// quoted program followed by a quoted argument has four and stays whole; cutting its outer pair
// would leave two unbalanced quotes inside.
QString StripEnclosingQuotes(const QString& S) {
    if (S.size() >= 2 && S.startsWith(u'"') && S.endsWith(u'"') && S.count(u'"') == 2)
        return S.mid(1, S.size() - 2);
    return S;
}

TDateTime NowDate() {
    return DateTimeFromQt(PlatformNow());
}

QString FinalizeSoftName(const QString& Name) {
    QString s;
    for (QChar c : Name)
        if (c.unicode() >= 32) s += c;
    auto removeTrim = [&s](QStringView What) {
        // The search goes on at the position just cut, because the text behind the match has moved
        // up to it. Starting again further right could miss a second marker that directly follows
        // the first.
        for (int at = FastPosEx(What, s); at > 0; at = FastPosEx(What, s, at)) s.remove(at - 1, What.size());
        s = s.trimmed();
    };
    removeTrim(u"(remove only)");
    removeTrim(u"\u00A9");
    removeTrim(u"\u2122");
    removeTrim(u"\u00AE");
    const int at = FastPosEx(u"-installdata", s);
    if (at > 0) s = s.left(at - 1);
    return s;
}

// By the length of the contained name: what containment adds to a merge score.
int ContainmentScore(int Length) {
    // A name of eight characters adds 5, which is the whole merge threshold, while one of three or
    // fewer adds nothing, since so short a text turns up inside unrelated names too easily.
    if (Length <= 3) return 0;
    if (Length <= 5) return 2;
    if (Length <= 7) return 3;
    if (Length <= 9) return 5;
    if (Length <= 12) return 6;
    return 7;
}

// A name without a space yields an empty text and not the name itself, so FirstWordPosMatch gets
// nothing from one-word names; a name that begins with a space yields an empty text as well.
QString FirstWord(const QString& S) {
    const int space = S.indexOf(u' ');
    return space < 0 ? QString() : S.left(space).trimmed();
}

// Either name may supply the word, and it need only occur somewhere in the other: "Acme Editor"
// and "AcmeEdit" match through "Acme", although the second has no first word. Words under three
// characters are ignored in both directions.
bool FirstWordPosMatch(const QString& S1, const QString& S2) {
    const QString w1 = FirstWord(S1), w2 = FirstWord(S2);
    return (w1.size() >= 3 && Has(w1, S2)) || (w2.size() > 2 && Has(w2, S1));
}

// One lower-case letter directly before an upper-case one is enough: "TidyNotes" qualifies, "Tidy"
// and "NASA" do not.
bool IsCamelCase(const QString& S) {
    for (int i = 1; i < S.size(); ++i)
        if (S[i - 1].isLower() && S[i].isUpper()) return true;
    return false;
}

QString GetUpperCase(const QString& S) {
    QString r;
    for (QChar c : S)
        if (c.isUpper()) r += c;
    return r;
}

// Cuts a path or name into words at backslashes and spaces, drops words of one or two characters,
// and adds shortened forms of neighbouring words. "TidyNotes ProEdit" gives "TidyNotes" and
// "ProEdit", then "TNProEdit" and, because the second word is camel case too, "TNPE".
QStringList SplitParts(const QString& S) {
    QStringList parts;
    QString cur;
    // The added space ends the last word; without it the text after the final separator would
    // never reach the list.
    for (QChar c : S + u' ') {
        if (c == u'\\' || c == u' ') {
            if (cur.size() > 2) parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The count is taken before the loop appends to the same list, so the shortened forms are not
    // themselves combined again.
    const int n = int(parts.size());
    for (int i = 0; i + 1 < n; ++i) {
        if (!IsCamelCase(parts[i])) continue;
        parts << GetUpperCase(parts[i]) + parts[i + 1];
        if (IsCamelCase(parts[i + 1])) parts << GetUpperCase(parts[i]) + GetUpperCase(parts[i + 1]);
    }
    return parts;
}

// The name variations of a record as it stands now, remembered for the run:
// the passes ask for the same record's many times, and making them is dear.
QHash<QString, std::shared_ptr<const TFastStringList>> VariationsMade;

std::shared_ptr<const TFastStringList> Variations(const TInstalledApp& App) {
    // The key is made of the texts the variations are built from, so a record that changes simply
    // gets a new entry and no stale answer. The zero character between the fields keeps "ab" + "c"
    // apart from "a" + "bc".
    const QString key =
        App.Name + QChar(0) + App.Publisher + QChar(0) + App.InstallPath + QChar(0) + App.Version;
    auto it = VariationsMade.constFind(key);
    if (it != VariationsMade.constEnd()) return it.value();
    std::shared_ptr<const TFastStringList> made =
        GenerateSoftwareNameVariations(App.Name, App.Publisher, App.InstallPath, App.Version);
    // The hash and the caller share the list. It must not be changed by a caller, and it outlives
    // the clearing of the hash for as long as someone holds it.
    VariationsMade.insert(key, made);
    return made;
}

// An entry found below a root's Software key (not the Installer's product keys).
bool IsSettingsKeyEntry(const TInstalledApp& App) {
    return App.Scanned.From == SOURCE_REGISTRY_SOFTWAREKEY &&
           StringCompare(QStringView(App.Scanned.Path).left(5), u"HKEY_") &&
           Has(u"\\Software\\", App.Scanned.Path) && !Has(u"\\Installer\\UserData\\", App.Scanned.Path);
}

// A-Z folded to a-z: texts StringCompare calls equal are equal after it.
QString LowerAZ(QString S) {
    // Letters outside A-Z keep their case, to agree with StringCompare. Texts folded this way
    // serve as hash keys in place of that comparison; a wider folding would bring together texts
    // that the comparison tells apart.
    for (QChar& c : S) c = QChar(LowerAscii(c.unicode()));
    return S;
}

// Texts StringCompareExT calls equal have the same key.
QString LooseKey(const QString& S) {
    return LowerAZ(TrimSlashesSpacesAndAmps(S));
}

bool AnyCompare(const QString& Text, const TStringList& Variations) {
    for (int i = 0; i < Variations.Count(); ++i)
        if (SoftwareNameCompare(Text, Variations[i])) return true;
    return false;
}

}  // namespace

void TInstalledAppLister::Trace(const QString& Prefix, const TInstalledApp& CurApp) {
    // Only collects the line in memory; WriteTrace puts the collected lines on disk at the end of
    // a run.
    DebugSL.Add(Prefix + CurApp.Name + QStringLiteral(" (") + CurApp.ExeName + QStringLiteral(", ") +
                CurApp.InstallPath + QStringLiteral(", ") + CurApp.RegistryPath + u')');
}

// --- The run ------------------------------------------------------------------

std::unique_ptr<TFastStringList> TInstalledAppLister::GetInstalledApps(const TStringList* StartMenuFileList,
                                                                       const TStringList* DesktopFileList,
                                                                       const TStringList* IgnoreDirsList,
                                                                       TInstalledAppFilter FilterCallback,
                                                                       bool* Aborted) {
    // The flag is the run's: the caches Init builds stop at it too, and let it go when the run ends.
    FAborted = Aborted;
    // The destructor does the releasing so that the early returns with nullptr are covered too. It
    // reads the cache pointers when it runs, not when it is made, and so reaches caches that Init
    // created in between. Without it a cache would keep a pointer to the caller's flag after the
    // call.
    struct TRunFlag {
        TInstalledAppLister* Lister;
        ~TRunFlag() {
            for (TCachedRegistryData* cache : {Lister->FRegCache.get(), Lister->FRegCache64.get()})
                if (cache) cache->SetAbortFlag(nullptr);
        }
    } runFlag{this};
    // For caches that exist from an earlier run; before the first Init the pointers can still be
    // null.
    for (TCachedRegistryData* cache : {FRegCache.get(), FRegCache64.get()})
        if (cache) cache->SetAbortFlag(Aborted);
    if (!FInitDone) Init();
    // What was remembered about names and about files on disk belongs to one run. Kept longer,
    // FExists would go on reporting files that have since been removed.
    FEntryNames.clear();
    FExists.clear();
    FFilterCallback = std::move(FilterCallback);
    // A null list leaves the ignored folders of an earlier call in force.
    if (IgnoreDirsList) FIgnoreDirs.SetData(IgnoreDirsList, false);
    // The parameter hides the method of the same name, so the method has to be called through
    // this->.
    if (this->Aborted()) return nullptr;
    if (StartMenuFileList) FStartMenuFileList.AddStrings(*StartMenuFileList);
    if (DesktopFileList) FDesktopFileList.AddStrings(*DesktopFileList);
    // The shortcut lists may just have grown, so an index built from them earlier would miss
    // links. An empty one is put in its place and filled when the first program asks for its
    // shortcuts.
    FShortcuts = TShortcutIndex();

    const QString uninstall = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    const QString userData =
        QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\");
    if (Options.ScanRegistryUninstallKey) {
        for (const bool view64 : {true, false}) {
            // On a 32-bit system the only round is the one with view64 false; on a 64-bit system
            // both registry views are read, the 64-bit one first.
            if (view64 && !FIs64BitOS) continue;
            for (int i = 0; i < FRootKeys.Count() && !this->Aborted(); ++i) {
                ScanUninstallRegistryKey(FRootKeys[i] + uninstall, view64);
                ScanInstallerRegistryKey(FRootKeys[i] + userData, view64);
            }
        }
    }
    if (Options.ScanRegistryGeneric) {
        for (const bool view64 : {true, false}) {
            if (view64 && !FIs64BitOS) continue;
            for (int i = 0; i < FRootKeys.Count(); ++i) {
                ScanRegistryKey(FRootKeys[i] + QStringLiteral("\\Software\\"), view64);
                if (this->Aborted()) break;
            }
        }
    }
    if (Options.ScanDrives && !this->Aborted()) ScanDrivesForPrograms();
    if (Options.ScanForShortcuts && !this->Aborted()) ScanStartmenuAndDesktop();
    // The last point at which an abort gives nullptr. An abort during the passes below makes them
    // return early, and the caller receives the list as far as it got, so the caller has to look
    // at its own flag too.
    if (this->Aborted()) return nullptr;

    auto result = std::make_unique<TFastStringList>();
    FMergePairsScored = 0;
    VariationsMade.clear();
    FSafety = std::make_unique<TSafetyNet>(QString());
    // The order matters. Generic entries are verified and merged among themselves before they meet
    // the Uninstall entries, and names and paths are tidied by the final filter before the second
    // merge compares them. Missing data is filled in next, because the second verification judges
    // entries by what they still lack.
    ProcessAppList_VerifyResults1(FAppList_Generic);
    ProcessAppList_VerifyResults1(FAppList_AddRemove);
    ProcessAppList_MergeSimilar(FAppList_Generic);
    ProcessAppList_FinalFilterAndMerge(FAppList_Generic, FAppList_AddRemove, *result);
    ProcessAppList_MergeSimilar(*result);
    ProcessAppList_FillMissingInfo(*result);
    ProcessAppList_VerifyResults2(*result);
    ProcessAppList_VerifyResults3(*result);
    // Run again because the third pass may take the install folder away from an entry. One that is
    // left with no folder, uninstaller or registry key is then sorted out here.
    ProcessAppList_VerifyResults2(*result);
    // Last of the passes, because it counts how many programs claim a place; entries not yet
    // rejected would add claims and make a program's own folder look shared.
    ProcessAppList_AddDataPlaces(*result);
    VariationsMade.clear();
    ForgetNameForms();
    FExists.clear();
    FShortcuts = TShortcutIndex();
    WriteTrace();
    return result;
}

void TInstalledAppLister::WriteTrace() {
    QByteArray bytes;
    // The lines are converted to the ANSI code page one by one and joined with Windows line ends.
    for (int i = 0; i < DebugSL.Count(); ++i) bytes += AnsiFromUnicode(DebugSL[i]) + "\r\n";
    QString dir = Env.AppDirs.AppDir;
    if (dir.isEmpty()) return;
    // A trace that cannot be written costs the trace only: the old file stays.
    DWORD error = 0;
    WriteWholeFileAtomic(WithBackslash(dir) + QStringLiteral("Software.log"), bytes, &error);
}

bool TInstalledAppLister::FileExists(const QString& Filename) {
    // Files and folders share one hash, and the letter in front keeps the two questions apart: the
    // same path may be asked about as a file and as a folder. The answer is the first one of the
    // run, so a file created or removed later is not noticed until FExists is cleared.
    const QString key = u'f' + Filename;
    auto known = FExists.constFind(key);
    if (known != FExists.constEnd()) return known.value();
    const bool exists = SafeFileExists(Filename);
    FExists.insert(key, exists);
    return exists;
}

bool TInstalledAppLister::DirExists(const QString& Dir) {
    const QString key = u'd' + Dir;
    auto known = FExists.constFind(key);
    if (known != FExists.constEnd()) return known.value();
    const bool exists = SafeDirectoryExists(Dir);
    FExists.insert(key, exists);
    return exists;
}

// --- Folders the removal of left-overs must not take --------------------------------

void TInstalledAppLister::ClearUnsafeInstallPath(TInstalledApp& CurApp) {
    // Blanks the doubtful folder and keeps the entry, which suits entries from an Uninstall key:
    // Windows lists them, so a bad path is no reason to drop them. The passes call it for such
    // entries alone; others are rejected or cleaned by tests of their own.
    if (!CurApp.InstallPath.isEmpty()) {
        const QString dir = WithBackslash(CurApp.InstallPath.trimmed());
        // Normally the run has made the net already; one is made here only if none exists.
        if (!FSafety) FSafety = std::make_unique<TSafetyNet>(QString());
        const TSafetyNet& net = *FSafety;
        // The ignored folders are asked in both spellings, with and without the closing backslash.
        // The last test demands a drive path: "\\server\share\App\" contains no ":\" and is
        // cleared.
        if (IsDangerousInstallationDir(dir) || FIgnoreDirs.Query(dir) ||
            FIgnoreDirs.Query(RemoveTrailingBackslash(dir)) ||
            StringListDirCompare(&FSoftInstDirs, dir) >= 0 || net.IsDangerousDir(dir, false) ||
            !dir.contains(QStringLiteral(":\\")))
            CurApp.InstallPath.clear();
    }
    // The executable is judged by its own folder, apart from InstallPath, because the two may
    // point to different places.
    if (!CurApp.ExeName.isEmpty() && IsDangerousInstallationDir(ExtractFilePath(FixFilePath(CurApp.ExeName))))
        CurApp.ExeName.clear();
}

// --- Pass 1 ---------------------------------------------------------------------------

void TInstalledAppLister::ProcessAppList_VerifyResults1(TFastStringList& List) {
    if (Aborted()) return;
    // The index moves on only after the row has proved usable. Deleting a row brings the next one
    // to the same index, and a plain count in the loop head would skip it.
    for (int i = 0; i < List.Count();) {
        if (Aborted()) return;
        TInstalledApp* app = AppAt(List, i);
        if (List[i].isEmpty() || !app) {
            List.Delete(i);
            continue;
        }
        ++i;
        if (!Named(app)) continue;
        Trace(QStringLiteral("Found software: "), *app);
        // Each end is handled by itself, so a path with only one of its quotes is cleaned as well.
        if (app->ExeName.startsWith(u'"')) app->ExeName = app->ExeName.mid(1).trimmed();
        if (app->ExeName.endsWith(u'"')) app->ExeName = app->ExeName.left(app->ExeName.size() - 1).trimmed();
        int code = 0;
        // Two sets of rules follow. An Uninstall entry is rejected for having no data (20) or for
        // being a component or update (21). Entries from other sources have to prove themselves by
        // name, executable and folder (1 and 3 to 6).
        if (app->Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY) {
            if (app->InstallPath.isEmpty() && app->RegistryPath.isEmpty() && app->Uninstaller.isEmpty() &&
                app->Publisher.isEmpty()) {
                code = 20;
            } else {
                // What Windows' own list hides: components of another product and its updates.
                QString native;
                // CacheFor picks the cache that serves the scanned path and fills native with the
                // path to read there. It must run before the ReadValue calls, which use both.
                TCachedRegistryData& cache = CacheFor(app->Scanned.Path, native);
                const QString release = cache.ReadValue(native, QStringLiteral("ReleaseType")).trimmed();
                if (cache.ReadValue(native, QStringLiteral("SystemComponent")).trimmed() == u"1" ||
                    !cache.ReadValue(native, QStringLiteral("ParentKeyName")).trimmed().isEmpty() ||
                    StringCompare(release, u"Update") || StringCompare(release, u"Security Update") ||
                    StringCompare(release, u"Hotfix") || StringCompare(release, u"Service Pack"))
                    code = 21;
            }
            // A doubtful folder costs an Uninstall entry only that folder, whereas below the same
            // finding rejects the entry.
            if (code == 0) ClearUnsafeInstallPath(*app);
        } else {
            if (!CanSoftwareBeAdded(*app)) {
                code = 1;
            } else if (!app->ExeName.isEmpty()) {
                const QString ext = Extension(app->ExeName);
                // An executable with a program extension is taken here without a look at the disk;
                // ProcessAppList_FillMissingInfo checks that later. One with another extension
                // stays only if the file exists.
                if (!IsProgramExtension(ext) && !FileExists(app->ExeName)) {
                    // A bare name is tried as a program in the install folder: "tidy" with
                    // "C:\Tidy" becomes "C:\Tidy\tidy.exe" if that file exists, otherwise the
                    // entry's own name is tried in the same way, and failing both the field is
                    // emptied.
                    if (ext.isEmpty() && !app->InstallPath.isEmpty()) {
                        const QString dir = WithBackslash(app->InstallPath);
                        if (FileExists(dir + app->ExeName + ".exe"))
                            app->ExeName = dir + app->ExeName + ".exe";
                        else if (FileExists(dir + app->Name + ".exe"))
                            app->ExeName = dir + app->Name + ".exe";
                        else
                            app->ExeName.clear();
                    } else {
                        app->ExeName.clear();
                    }
                }
                const QString file = ExtractFileName(app->ExeName);
                if (HasInstallerWord(file) && !StringCompare(file, u"FullUninstall.exe") &&
                    !StringCompare(file, u"RevoUninstaller.exe"))
                    code = 3;
            }
            if (code == 0 &&
                ((!app->ExeName.isEmpty() && IsDangerousInstallationDir(ExtractFilePath(app->ExeName))) ||
                 (!app->InstallPath.isEmpty() && IsDangerousInstallationDir(app->InstallPath))))
                code = 4;
            // A folder that does not fit the program is forgiven if an uninstaller is known: the
            // entry then lives on without the folder, and without an executable lying directly in
            // it. With no uninstaller there is too little left to trust and the entry goes.
            if (code == 0 && !app->InstallPath.isEmpty() &&
                !SeemsLikeInstallationPath(app->InstallPath, *app)) {
                if (!app->Uninstaller.isEmpty()) {
                    if (!app->ExeName.isEmpty() && StringCompare(WithBackslash(ExtractFilePath(app->ExeName)),
                                                                 WithBackslash(app->InstallPath)))
                        app->ExeName.clear();
                    app->InstallPath.clear();
                } else {
                    code = 5;
                }
            }
            // A registry key that mentions neither the name, the publisher nor the list name is
            // not shown to be this program's, so it is dropped and the entry kept. Has is false
            // for an empty text, so empty fields cannot vouch for a key.
            if (code == 0 && !app->RegistryPath.isEmpty() && !Has(app->Name, app->RegistryPath) &&
                !Has(app->Publisher, app->RegistryPath) && !Has(app->ListName, app->RegistryPath))
                app->RegistryPath.clear();
            // Asked as it stands, with and without the closing backslash, since the ignored
            // folders may have been given in either form.
            if (code == 0 && !app->InstallPath.isEmpty() &&
                (FIgnoreDirs.Query(app->InstallPath) || FIgnoreDirs.Query(WithBackslash(app->InstallPath)) ||
                 FIgnoreDirs.Query(RemoveTrailingBackslash(app->InstallPath))))
                code = 6;
        }
        if (code > 0) {
            // The code in the trace line tells which rule rejected the entry. The row stays in the
            // list, marked, and Named hides it from the later passes.
            Trace(QStringLiteral("Verify1 - %1: ").arg(code), *app);
            app->Deleted = true;
        }
    }
}

// --- Merging ----------------------------------------------------------------------------

int TInstalledAppLister::MergeScore(const TInstalledApp& A, const TInstalledApp& B) {
    // Adds up points for what two entries have in common; callers merge at 5. It returns as soon
    // as 5 is reached, so a higher score is not a full sum and scores should not be compared with
    // each other.
    ++FMergePairsScored;
    int score = 0;
    if (StringCompareExT(A.Name, B.Name) || StringCompare(A.Name, B.Name + QStringLiteral("-InstallData")) ||
        StringCompare(B.Name, A.Name + QStringLiteral("-InstallData")))
        score += 5;
    if (score >= 5) return score;
    // Without a common folder, executable or uninstaller the side evidence stops at 4: 2 for a
    // contained name, 1 for the registry path, 1 for the publisher. TMergeCandidates relies on
    // this. If these weights are raised, pairs could reach 5 that it does not bring up, and the
    // two ways of merging would part.
    if (Has(A.Name, B.Name) || Has(B.Name, A.Name)) score += 2;
    if (!A.RegistryPath.isEmpty() && StringCompareExT(A.RegistryPath, B.RegistryPath)) score += 1;
    if (score >= 5) return score;
    // A shared folder is strong evidence when there is little else to go by. Two entries with no
    // registry path and no uninstaller get 1 + 3, and 2 more if both lack an executable or name
    // the same one: 6, a merge even under different names.
    if (!A.InstallPath.isEmpty() && StringCompareExT(A.InstallPath, B.InstallPath)) {
        score += 1;
        if (A.RegistryPath.isEmpty() && B.RegistryPath.isEmpty() && A.Uninstaller.isEmpty() &&
            B.Uninstaller.isEmpty()) {
            score += 3;
        } else {
            if (StringCompareExT(A.RegistryPath, B.RegistryPath)) score += 2;
            if (score < 5 && StringCompareExT(A.Uninstaller, B.Uninstaller)) score += 2;
        }
        if ((A.ExeName.isEmpty() && B.ExeName.isEmpty()) ||
            (!A.ExeName.isEmpty() && StringCompare(A.ExeName, B.ExeName))) {
            score += 2;
        } else {
            // The executables differ, or only one is known, so the names must decide. This comes
            // on top of the 2 points already given for containment, and longer contained names
            // count for more.
            if (Has(A.Name, B.Name)) score += ContainmentScore(int(A.Name.size()));
            if (Has(B.Name, A.Name)) score += ContainmentScore(int(B.Name.size()));
            if (FirstWordPosMatch(A.Name, B.Name)) score += 2;
        }
    }
    if (score >= 5) return score;
    if (!A.ExeName.isEmpty() && StringCompare(A.ExeName, B.ExeName)) score += 2;
    if (score >= 5) return score;
    if (!A.Publisher.isEmpty() && StringCompare(A.Publisher, B.Publisher)) score += 1;
    if (score >= 5) return score;
    // An uninstaller in common is not enough alone: with the same publisher it makes 3 + 1 = 4,
    // and the names or another field must add the rest.
    if (!A.Uninstaller.isEmpty() && StringCompare(A.Uninstaller, B.Uninstaller)) score += 3;
    if (score >= 5) return score;
    // A similar name counts in full only across sources, where one program is expected to turn up
    // twice, for instance as a folder and as a key. Within one source two similar names may well
    // be two programs, so it adds just 2.
    if (SoftwareNameCompare(A.Name, B.Name)) score += A.Scanned.From != B.Scanned.From ? 5 : 2;
    return score;
}

namespace {

// The entries of one list that may reach a merge score of 5 with a given
// one. Without a common install folder, executable or uninstaller, only
// names that are equal (or one the other's "-InstallData") or that the name
// comparison calls the same program score enough; the first come from
// buckets of those texts, the last from the index of similar names. Entries
// are numbered as they are filed; an entry that changes is filed anew and
// its old number is dead.
class TMergeCandidates {
public:
    // The number returned is the index into FApps, FAlive, FKeys and FForms, which must grow
    // together. An entry that is already filed has to go through Forget first; otherwise its old
    // number stays alive and brings it up under texts it no longer has.
    int File(TInstalledApp* App) {
        const int id = int(FApps.size());
        FApps.push_back(App);
        FAlive.push_back(true);
        FIdOf[App] = id;
        FKeys.push_back(KeysOf(*App));
        // A key of one letter stands for an empty text, and the sixth slot is wholly empty for
        // most names. Filing either would tie together entries that share nothing but a missing
        // field.
        for (const QString& key : FKeys.back().Filed)
            if (key.size() > 1) FBuckets[key].push_back(id);
        FForms.push_back(TNameForms::Of(App->Name));
        FNames.Add(id, FForms.back());
        return id;
    }
    // The numbers stay in the buckets and in the name index and are only marked dead, which spares
    // a search through them; Of filters them out. Forgetting an entry that is not filed does
    // nothing.
    void Forget(TInstalledApp* App) {
        auto it = FIdOf.find(App);
        if (it == FIdOf.end()) return;
        FAlive[std::size_t(it.value())] = false;
        FIdOf.erase(it);
    }
    // The live entries that may merge with App, as records.
    std::vector<TInstalledApp*> Of(TInstalledApp* App) const {
        std::vector<int> ids;
        const auto known = FIdOf.constFind(App);
        // A filed entry asks with the keys it was filed under, made then; an
        // entry filed since it last changed has the same texts.
        const TKeys keys = known != FIdOf.constEnd() ? FKeys[std::size_t(known.value())] : KeysOf(*App);
        auto take = [&](const QString& Key) {
            if (Key.size() <= 1) return;
            auto it = FBuckets.constFind(Key);
            if (it != FBuckets.constEnd()) ids.insert(ids.end(), it->begin(), it->end());
        };
        for (const QString& key : keys.Filed) take(key);
        take(keys.Suffixed);
        FNames.Candidates(
            known != FIdOf.constEnd() ? FForms[std::size_t(known.value())] : TNameForms::Of(App->Name), ids);
        // An entry can come up through several buckets and through the name index as well; sorting
        // and unique leave each number once.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        std::vector<TInstalledApp*> apps;
        for (int id : ids)
            if (FAlive[std::size_t(id)] && FApps[std::size_t(id)] != App)
                apps.push_back(FApps[std::size_t(id)]);
        return apps;
    }

private:
    // The bucket keys of an entry, a kind letter before the text prepared as
    // StringCompareExT prepares the texts it compares (a key of the letter
    // alone stands for an empty text, which is filed nowhere): folder,
    // executable, uninstaller, trimmed name, name, and the name without its
    // "-installdata"; then the name with it, which is only asked for.
    struct TKeys {
        std::array<QString, 6> Filed;
        QString Suffixed;
    };
    static TKeys KeysOf(const TInstalledApp& App) {
        TKeys keys;
        const QString name = LowerAZ(App.Name);
        // Folder and name are trimmed because MergeScore compares them loosely. The uninstaller is
        // not, although it has a loose comparison too: that one runs only inside the branch for a
        // common folder, and there the folder key has already brought the pair together.
        keys.Filed[0] = u'p' + LowerAZ(TrimSlashesSpacesAndAmps(App.InstallPath));
        keys.Filed[1] = u'e' + LowerAZ(App.ExeName);
        keys.Filed[2] = u'u' + LowerAZ(App.Uninstaller);
        keys.Filed[3] = u't' + LowerAZ(TrimSlashesSpacesAndAmps(App.Name));
        keys.Filed[4] = u'x' + name;
        // The suffix has 12 characters. "foo-installdata" is filed under its full name and also
        // under "foo", where it meets an entry that is plainly called "foo".
        if (name.endsWith(QStringLiteral("-installdata"))) keys.Filed[5] = u'x' + name.left(name.size() - 12);
        keys.Suffixed = u'x' + name + QStringLiteral("-installdata");
        return keys;
    }
    std::vector<TInstalledApp*> FApps;
    std::vector<TKeys> FKeys;
    std::vector<TNameForms> FForms;
    std::vector<bool> FAlive;
    QHash<TInstalledApp*, int> FIdOf;
    QHash<QString, std::vector<int>> FBuckets;
    TSimilarNames FNames;
};

}  // namespace

void TInstalledAppLister::ProcessAppList_MergeSimilar(TFastStringList& List) {
    // The switch picks between two ways to one result: this one scores likely pairs only, the
    // other scores every pair. Order of pairs, skip rule and step back after a merge must stay
    // alike in both.
    if (!MergeCandidatesOnly) {
        ProcessAppList_MergeAllPairs(List);
        return;
    }
    TMergeCandidates candidates;
    // Where an entry stands: its place in the list as it came, less the
    // entries removed before it (counted in a Fenwick tree), so a removal
    // costs a logarithm, not a pass over the list.
    QHash<TInstalledApp*, int> first;
    // The tree has one slot more than the list because its indexes start at 1. With 8 entries,
    // removing place 2 raises slots 3, 4 and 8; removedBefore(5) then adds slots 5 and 4 and gives
    // 1, so the entry that came at place 5 now stands at 4.
    const int count = List.Count();
    std::vector<int> removed(std::size_t(count) + 1, 0);
    auto removedBefore = [&](int Place) {  // entries removed at places < Place
        int sum = 0;
        for (int k = Place; k > 0; k -= k & -k) sum += removed[std::size_t(k)];
        return sum;
    };
    auto remove = [&](int Place) {
        for (int k = Place + 1; k <= count; k += k & -k) ++removed[std::size_t(k)];
    };
    // Rows that Named turns away get a place as well, since they still take up an index in the
    // list; they are just not offered as merge partners.
    for (int k = 0; k < count; ++k) {
        first[AppAt(List, k)] = k;
        if (Named(AppAt(List, k))) candidates.File(AppAt(List, k));
    }
    for (int i = 0; i < List.Count(); ++i) {
        SmartUpdate();
        TInstalledApp* a = AppAt(List, i);
        if (!Named(a)) continue;
        const int from = first.value(a);
        // Earlier entries are left out because the pair was looked at when the earlier one was in
        // the outer loop. Sorting by place restores list order, which matters as the first partner
        // to reach 5 is the one merged.
        std::vector<std::pair<int, TInstalledApp*>> later;
        for (TInstalledApp* b : candidates.Of(a)) {
            const auto at = first.constFind(b);
            if (at != first.constEnd() && at.value() > from) later.emplace_back(at.value(), b);
        }
        std::sort(later.begin(), later.end());
        for (const auto& [place, b] : later) {
            if (Aborted()) return;
            // Turns the original place into today's index. The test on the next line confirms that
            // the expected record really stands there before it is used.
            const int j = place - removedBefore(place);
            if (j <= i || j >= List.Count() || AppAt(List, j) != b || !Named(b)) continue;
            // Two different Uninstall keys are two entries in Windows' own list, so they stay
            // apart however much they resemble each other.
            if (a->Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY &&
                b->Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY && a->Scanned.Path != b->Scanned.Path)
                continue;
            if (MergeScore(*a, *b) >= 5 && MergeApps(List, j, i)) {
                // MergeApps leaves the absorbed row to its caller. After the delete b is used only
                // as a lookup key, never read. Entry a has taken over texts from b, so it is
                // forgotten and filed anew under its present ones.
                List.Delete(j);
                remove(place);
                first.remove(b);
                candidates.Forget(b);
                candidates.Forget(a);
                candidates.File(a);
                // Goes back one entry, because the merged record may now match the one before it.
                // With i = 5 this sets 3 and the loop's ++i makes 4; with i = 0 it sets -1 and the
                // loop starts again at 0.
                i = std::max(i - 1, 0) - 1;
                break;
            }
        }
    }
}

// Every pair scored: the plain way, which the candidates must merge alike.
void TInstalledAppLister::ProcessAppList_MergeAllPairs(TFastStringList& List) {
    // The cost grows with the square of the list length. It restarts after a merge just as the
    // candidate way does, so a change to the skip rule or the step back has to be made in both.
    for (int i = 0; i < List.Count(); ++i) {
        SmartUpdate();
        TInstalledApp* a = AppAt(List, i);
        if (!Named(a)) continue;
        for (int j = i + 1; j < List.Count(); ++j) {
            if (Aborted()) return;
            TInstalledApp* b = AppAt(List, j);
            if (!Named(b)) continue;
            if (a->Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY &&
                b->Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY && a->Scanned.Path != b->Scanned.Path)
                continue;
            if (MergeScore(*a, *b) >= 5 && MergeApps(List, j, i)) {
                List.Delete(j);
                i = std::max(i - 1, 0) - 1;
                break;
            }
        }
    }
}

// Chooses one of two values of a field; D1 must come from NewApp and D2 from OldApp, as each is
// judged by its own record. In order: equal or only one present, free of "installdata", more of
// its own name variations and publisher contained, longer text, and on a full tie D2.
QString TInstalledAppLister::UseBetterData(const QString& D1, const QString& D2, const TInstalledApp& NewApp,
                                           const TInstalledApp& OldApp,
                                           std::shared_ptr<const TFastStringList>& NewVariations,
                                           std::shared_ptr<const TFastStringList>& OldVariations) {
    if (StringCompareExT(D1, D2)) return D1;
    if (D1.isEmpty()) return D2;
    if (D2.isEmpty()) return D1;
    const bool in1 = Has(u"installdata", D1), in2 = Has(u"installdata", D2);
    // If both carry the marker, D2 is returned.
    if (in1 || in2) return !in1 ? D1 : D2;
    auto score = [](const QString& D, const TInstalledApp& App, const TStringList& Variations) {
        int s = 0;
        for (int i = 0; i < Variations.Count(); ++i)
            if (Has(Variations.Strings(i), D)) ++s;
        if (Has(App.Publisher, D)) ++s;
        return s;
    };
    // The variations are made only for a field that needs them, once per merge.
    if (!NewVariations) NewVariations = Variations(NewApp);
    if (!OldVariations) OldVariations = Variations(OldApp);
    const int s1 = score(D1, NewApp, *NewVariations), s2 = score(D2, OldApp, *OldVariations);
    if (s1 != s2) return s1 > s2 ? D1 : D2;
    if (D1.size() != D2.size()) return D1.size() > D2.size() ? D1 : D2;
    return D2;
}

// Folds the record at Old into the one at New, field by field. The Old row stays in the list, and
// the caller must delete it after a true result. Equal indexes, indexes out of range and records
// marked Deleted give false and change nothing.
bool TInstalledAppLister::MergeApps(TFastStringList& List, int Old, int New) {
    if (Old == New) {
        Debug(QString::asprintf("CONSOLIDATE Fail: Same params! (%d, %d)", Old, New));
        return false;
    }
    TInstalledApp* oldApp = Old >= 0 && Old < List.Count() ? AppAt(List, Old) : nullptr;
    TInstalledApp* newApp = New >= 0 && New < List.Count() ? AppAt(List, New) : nullptr;
    if (!oldApp || !newApp || oldApp->Deleted || newApp->Deleted) {
        Debug(QString::asprintf("CONSOLIDATE Fail: Unassigned object(s)! (%d, %d)", Old, New));
        return false;
    }
    TInstalledApp& n = *newApp;
    const TInstalledApp& o = *oldApp;
    // Both records' name variations, made at most once for all the fields they judge.
    std::shared_ptr<const TFastStringList> nv, ov;
    n.FileList.AddStrings(o.FileList);
    // The settings key a Software-key entry was found under is the program's
    // own: the merged record keeps it, whichever source gives the record its key.
    for (const TInstalledApp* app : {static_cast<const TInstalledApp*>(&n), &o})
        if (IsSettingsKeyEntry(*app)) n.RegList.Add(app->Scanned.Path);
    n.RegList.AddStrings(o.RegList);
    // The later date wins. An unknown date is 0 and so loses to a known one.
    if (o.InstallDate > n.InstallDate) n.InstallDate = o.InstallDate;
    // The name an Uninstall key gives is the publisher's own, as Windows' list
    // shows it; a folder's or shortcut's spelling ("tidynotes") never replaces it.
    const bool oldKey = o.Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY && !Has(u"installdata", o.Name);
    const bool newKey = n.Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY && !Has(u"installdata", n.Name);
    const QString name = oldKey && !newKey   ? o.Name
                         : newKey && !oldKey ? n.Name
                                             : UseBetterData(n.Name, o.Name, n, o, nv, ov);
    const QString uninstaller = UseBetterData(n.Uninstaller, o.Uninstaller, n, o, nv, ov);
    const QString uninstallerExe = UseBetterData(n.UninstallerExe, o.UninstallerExe, n, o, nv, ov);
    const QString exe = UseBetterData(n.ExeName, o.ExeName, n, o, nv, ov);
    const QString reg = UseBetterData(n.RegistryPath, o.RegistryPath, n, o, nv, ov);
    const QString dir = UseBetterData(n.InstallPath, o.InstallPath, n, o, nv, ov);
    const QString publisher = UseBetterData(n.Publisher, o.Publisher, n, o, nv, ov);
    const QString version = UseBetterData(n.Version, o.Version, n, o, nv, ov);
    // The fields are written only after all have been chosen. UseBetterData judges by the name,
    // publisher, folder and version of n, and a field replaced halfway would change the verdict on
    // those that follow.
    n.Name = name;
    n.Uninstaller = uninstaller;
    n.UninstallerExe = uninstallerExe;
    n.ExeName = exe;
    n.RegistryPath = reg;
    n.InstallPath = dir;
    n.Publisher = publisher;
    n.Version = version;
    // An Uninstall origin is passed on in the merge and not lost, as the later passes treat such
    // entries by milder rules. The key path goes with it, because FindRegistryKey returns
    // Scanned.Path as the key of such an entry.
    if (o.Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY) n.Scanned.From = SOURCE_REGISTRY_UNINSTALLKEY;
    if (n.Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY && Has(u"HKEY_", o.Scanned.Path) &&
        Has(u"uninstall", o.Scanned.Path))
        n.Scanned.Path = o.Scanned.Path;
    // Keeps the row's text in step with the record's name; ProcessAppList_FillMissingInfo later
    // copies that text into ListName.
    List.Put(New, n.Name);
    Debug(QStringLiteral("CONSOLIDATE OK: ") + o.Name + QStringLiteral(" => ") + n.Name);
    return true;
}

// --- Final filtering -----------------------------------------------------------------

void TInstalledAppLister::ProcessAppList_FinalFilterAndMerge(TFastStringList& Generic,
                                                             TFastStringList& AddRemove,
                                                             TFastStringList& Result) {
    ProcessAppList_DoFinalFiltering(Generic);
    ProcessAppList_DoFinalFiltering(AddRemove);
    // Only pointers are handed over, so the source lists and Result show the same records and a
    // mark set through one is seen through the other. Generic entries come first; in the merge
    // that follows, a matching Uninstall entry is folded into the generic record before it and
    // gives that record its origin and key.
    for (const TFastStringList* list : {&Generic, &AddRemove})
        for (int i = 0; i < list->Count(); ++i) Result.AddObject(list->Strings(i), list->Objects(i));
    ProcessAppList_DoFinalFiltering(Result);
}

// Tidies names and paths, sets dates and ages, and collects shortcuts for each named entry. No
// entry is marked Deleted here, but a name that is emptied by the clean-up makes Named skip it
// afterwards.
void TInstalledAppLister::ProcessAppList_DoFinalFiltering(TFastStringList& List) {
    if (Aborted()) return;
    const TDateTime now = NowDate();
    const TDateTime today = std::floor(now);
    const TDateTime earliest = DateTimeFromQt(QDateTime(QDate(1995, 1, 1), QTime(0, 0)));
    for (int i = 0; i < List.Count(); ++i) {
        TInstalledApp* app = AppAt(List, i);
        if (!Named(app)) continue;
        app->Name = FinalizeSoftName(app->Name);
        if (Extension(app->ExeName).isEmpty()) app->ExeName.clear();
        app->InstallPath = FixFilePath(app->InstallPath);
        app->ExeName = FixFilePath(app->ExeName);
        app->UninstallerExe = FixFilePath(app->UninstallerExe);
        app->Uninstaller = StripEnclosingQuotes(app->Uninstaller.trimmed());
        // Comes after both paths have been through FixFilePath, so the folder is taken from the
        // corrected executable path.
        if (app->InstallPath.isEmpty()) app->InstallPath = ExtractFilePath(app->ExeName);
        app->InstallPath = WithBackslash(app->InstallPath);
        TDateTime lastUsed = 0, installed = 0;
        if (GetSoftwareDates(*app, lastUsed, installed)) {
            app->LastUsedDate = lastUsed;
            app->InstallDate = installed;
        }
        // Dates before 1995 or from today's midnight onwards are treated as unknown. With now at
        // 45000.6 and today at 45000, a date of 45000.2 is dropped, while 44999.9 stays and gives
        // an age of int(0.7), 0 days.
        for (TDateTime* date : {&app->LastUsedDate, &app->InstallDate})
            if (*date >= today || *date < earliest) *date = 0;
        if (app->LastUsedDate > 0) app->LastUsedAge = int(now - app->LastUsedDate);
        if (app->InstallDate > 0) app->InstallAge = int(now - app->InstallDate);
        FindSoftwaresFiles(*app);
        app->ContainsAllData = true;
    }
}

bool TInstalledAppLister::GetSoftwareDates(const TInstalledApp& CurApp, TDateTime& LastUsed,
                                           TDateTime& Installation) {
    if (!FGetDates) return false;
    // The outputs start with the dates the record already has, because the caller copies both back
    // after a true result; a date for which nothing is found therefore survives.
    Installation = CurApp.InstallDate;
    LastUsed = CurApp.LastUsedDate;
    bool findInstall = Installation <= 0, findUse = LastUsed <= 0;
    bool result = false;
    if (!CurApp.RegistryPath.isEmpty()) {
        const QString install = ReadRegistryData(CurApp.RegistryPath, rrdInstallDate, false, false);
        // A date in the registry replaces the one in the record, and clearing the flag keeps the
        // file dates from touching it afterwards.
        if (!install.isEmpty()) {
            Installation = ConvertDate(install);
            findInstall = false;
            result = true;
        }
        const QString use = ReadRegistryData(CurApp.RegistryPath, rrdLastUseDate, false, false);
        if (!use.isEmpty()) {
            LastUsed = ConvertDate(use);
            findUse = false;
            result = true;
        }
    }
    // The folder is listed only if a date is still open, as reading the dates of its files is the
    // costly part.
    if (CurApp.InstallPath.isEmpty() || !((findInstall && Installation == 0) || (findUse && LastUsed == 0)))
        return result;
    auto files = ListFiles(CurApp.InstallPath, true, QStringLiteral("*.*"), true, 2, 1);
    if (!files || files->Count() == 0) return result;
    bool onlyPrograms = false;
    // In a folder with more than ten files and at least one .exe, only .exe and .dll files are
    // consulted. Smaller folders, and those without a program, are judged by all the files listed.
    if (files->Count() > 10)
        for (int i = 0; i < files->Count() && !onlyPrograms; ++i)
            onlyPrograms = StringCompare(Extension(files->Strings(i)), u".exe");
    const TDateTime now = NowDate();
    for (int i = 0; i < files->Count(); ++i) {
        const QString& file = files->Strings(i);
        const QString ext = Extension(file);
        if (onlyPrograms && !StringCompare(ext, u".exe") && !StringCompare(ext, u".dll")) continue;
        QDateTime accessed, modified, created;
        GetFileDates(file, accessed, modified, created);
        const TDateTime a = accessed.isValid() ? DateTimeFromQt(accessed) : 0;
        const TDateTime m = modified.isValid() ? DateTimeFromQt(modified) : 0;
        const TDateTime c = created.isValid() ? DateTimeFromQt(created) : 0;
        if (findInstall) {
            // The install date is the oldest creation or change date less than 500 days back;
            // older stamps may have been brought along by the files themselves. At day 1000, files
            // dated 400, 700 and 900 give 700, since 400 lies 600 days back.
            for (const TDateTime t : {c, m})
                if (t > 0 && now - t < 500 && (Installation == 0 || t < Installation)) Installation = t;
        }
        if (findUse) {
            // The last use is the latest access or change date of the files looked at. Dates that
            // could not be read are 0 and fall out at the first test.
            for (const TDateTime t : {a, m})
                if (t > 0 && (LastUsed == 0 || t > LastUsed)) LastUsed = t;
        }
    }
    return true;
}

void TInstalledAppLister::BuildShortcutIndex() {
    FShortcuts = TShortcutIndex();
    // Set before anything is found, so that lists without a usable shortcut are not gone through
    // again for every program.
    FShortcuts.Built = true;
    for (const TFastStringList* list : {&FDesktopFileList, &FStartMenuFileList}) {
        for (int i = 0; i < list->Count(); ++i) {
            const QString& link = list->Strings(i);
            if (!StringCompare(Extension(link), u".lnk")) continue;
            const QString target = Shortcut::GetShortcutInfo_Path(link);
            const QString folder = ExtractFilePath(target);
            if (target.isEmpty() || folder.isEmpty()) continue;
            // The position in Links keeps the order of the lists, desktop first, and is what both
            // maps store. Each shortcut is opened once here, not once per program.
            const int at = int(FShortcuts.Links.size());
            FShortcuts.Links << link;
            // The keys must stand for the same equality as the plain comparison in
            // FindSoftwaresFiles: StringCompare for the target, StringCompareExT for the folder.
            // If one changes, the other has to follow.
            FShortcuts.ByTarget[LowerAZ(target)].push_back(at);
            FShortcuts.ByFolder[LooseKey(WithBackslash(folder))].push_back(at);
        }
    }
}

// The shortcuts that start the program's executable or something in its folder.
void TInstalledAppLister::FindSoftwaresFiles(TInstalledApp& CurApp) {
    if (CurApp.ExeName.isEmpty() && CurApp.InstallPath.isEmpty()) return;
    if (IndexedShortcuts) {
        if (!FShortcuts.Built) BuildShortcutIndex();
        // Added in the lists' order, as the plain way adds them.
        std::vector<int> places;
        auto take = [&](const QHash<QString, std::vector<int>>& By, const QString& Key) {
            const auto found = By.constFind(Key);
            if (found != By.constEnd()) places.insert(places.end(), found->begin(), found->end());
        };
        if (!CurApp.ExeName.isEmpty()) take(FShortcuts.ByTarget, LowerAZ(CurApp.ExeName));
        take(FShortcuts.ByFolder, LooseKey(CurApp.InstallPath));
        std::sort(places.begin(), places.end());
        // A link to the program's executable is usually found by its folder too, and would
        // otherwise be added twice.
        places.erase(std::unique(places.begin(), places.end()), places.end());
        for (const int at : places) CurApp.FileList.Add(FShortcuts.Links[at]);
        return;
    }
    for (const TFastStringList* list : {&FDesktopFileList, &FStartMenuFileList}) {
        for (int i = 0; i < list->Count(); ++i) {
            const QString& link = list->Strings(i);
            if (!StringCompare(Extension(link), u".lnk")) continue;
            const QString target = Shortcut::GetShortcutInfo_Path(link);
            const QString folder = ExtractFilePath(target);
            if (target.isEmpty() || folder.isEmpty()) continue;
            if ((!CurApp.ExeName.isEmpty() && StringCompare(target, CurApp.ExeName)) ||
                StringCompareExT(WithBackslash(folder), CurApp.InstallPath))
                CurApp.FileList.Add(link);
        }
    }
}

// --- Filling in -------------------------------------------------------------------

void TInstalledAppLister::ProcessAppList_FillMissingInfo(TFastStringList& List) {
    if (Aborted()) return;
    for (int i = 0; i < List.Count(); ++i) {
        if (Aborted()) return;
        SmartUpdate();
        TInstalledApp* app = AppAt(List, i);
        if (!Named(app)) continue;
        // Three characters are no more than a drive root such as "C:\". Clearing a folder that is
        // too short or gone makes FindInstallationDir look for a better one below.
        if (app->InstallPath.size() <= 3 || !DirExists(app->InstallPath)) app->InstallPath.clear();
        if (app->ExeName.size() <= 2 || !FileExists(app->ExeName)) app->ExeName.clear();
        // From here each step feeds the next: the registry key can name the folder and the
        // executable, the folder is searched for the executable, and the executable supplies name,
        // version and publisher. Moving a step up would leave it without its source.
        if (app->RegistryPath.isEmpty()) app->RegistryPath = FindRegistryKey(*app);
        if (app->InstallPath.isEmpty()) app->InstallPath = FindInstallationDir(*app);
        app->InstallPath = WithBackslash(app->InstallPath);
        if ((app->ExeName.isEmpty() || Extension(app->ExeName).isEmpty()) && !app->InstallPath.isEmpty())
            app->ExeName = FindMainExecutable(*app);
        // May replace the name, publisher and version, so the name variations used by the
        // uninstaller search below can differ from those used above.
        if (!app->ExeName.isEmpty()) ExtractAppMainExeData(*app);
        // The sources for the uninstaller in order of preference: the executable already known, a
        // file in the install folder, then the registry.
        if (app->Uninstaller.isEmpty() && !app->UninstallerExe.isEmpty())
            app->Uninstaller = app->UninstallerExe;
        if (app->Uninstaller.isEmpty() && !app->InstallPath.isEmpty())
            app->Uninstaller = FindUninstaller(app->InstallPath, *app);
        if (app->Uninstaller.isEmpty() && !app->RegistryPath.isEmpty())
            app->Uninstaller = ReadRegistryData(app->RegistryPath, rrdUninstaller, false, true);
        if (!app->Uninstaller.isEmpty() && app->UninstallerExe.isEmpty())
            app->UninstallerExe = app->Uninstaller;
        app->Uninstaller = StripEnclosingQuotes(TrimSlashesAndSpaces(app->Uninstaller));
        if (!app->UninstallerExe.isEmpty()) {
            QString exe = app->UninstallerExe;
            const int at = FastPosEx(u".exe", exe);
            if (at > 0) exe = exe.left(at - 1 + 4);
            const int drive = exe.indexOf(QStringLiteral(":\\"));
            if (drive > 0) exe = exe.mid(drive - 1);
            app->UninstallerExe = TrimSlashesAndSpaces(exe);
        }
        if (!app->InstallPath.isEmpty()) SearchDirForInstallLogFiles(app->InstallPath, *app, 2);
        // The last resort: an entry that came from the registry takes the key it was found under.
        if (app->RegistryPath.isEmpty() &&
            (app->Scanned.From == SOURCE_REGISTRY_SOFTWAREKEY ||
             app->Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY) &&
            StringCompare(QStringView(app->Scanned.Path).left(5), u"HKEY_"))
            app->RegistryPath = app->Scanned.Path;
        // Keeps the name from the list beside the one the executable may have supplied. The second
        // verification accepts a registry key that mentions either of them.
        app->ListName = List.Strings(i);
    }
}

QString TInstalledAppLister::FindRegistryKey(const TInstalledApp& CurApp) {
    if (CurApp.Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY && !CurApp.Scanned.Path.isEmpty())
        return CurApp.Scanned.Path;
    // A generic name would match keys of unrelated programs, so no search is made for it.
    if (IsGenericSoftwareName(CurApp.Name)) return QString();
    auto variations = Variations(CurApp);
    if (variations->Count() == 0) return QString();
    // Made at the first need and kept for the programs that follow. The similar-name index below
    // stores positions in this list, so the list must not change once that index exists.
    if (!FSoftwareRegKeys) {
        FSoftwareRegKeys = std::make_unique<TFastStringList>(false, true, false);
        for (TCachedRegistryData* cache : {FRegCache64.get(), FRegCache.get()}) {
            if (!cache) continue;
            for (int i = 0; i < FRootKeys.Count(); ++i) {
                auto names = cache->ListKeys(FRootKeys[i] + QStringLiteral("\\Software\\"), 3, false);
                for (int j = 0; j < names->Count(); ++j) FSoftwareRegKeys->Add(names->Strings(j));
            }
        }
    }
    QString match;
    // An exact hit for any variation is preferred to a similar name; the second search runs only
    // when this one finds nothing.
    for (int i = 0; i < variations->Count() && match.isEmpty(); ++i) {
        int at = 0;
        if (FSoftwareRegKeys->Find(variations->Strings(i), at)) match = FSoftwareRegKeys->Strings(at);
    }
    if (match.isEmpty()) {
        if (!FSoftwareRegKeyNames) {
            FSoftwareRegKeyNames = std::make_unique<TSimilarNames>();
            for (int i = 0; i < FSoftwareRegKeys->Count(); ++i)
                FSoftwareRegKeyNames->Add(i, FSoftwareRegKeys->Strings(i));
        }
        // Only the key names that may compare the same, in list order: the first that does is the one.
        std::vector<int> positions;
        for (int v = 0; v < variations->Count(); ++v)
            FSoftwareRegKeyNames->Candidates(variations->Strings(v), positions);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (int i : positions) {
            if (AnyCompare(FSoftwareRegKeys->Strings(i), *variations)) {
                match = FSoftwareRegKeys->Strings(i);
                break;
            }
        }
    }
    if (match.isEmpty()) return QString();
    // The 64-bit view is asked first. Only a hit from the other cache goes through SpellKey, so
    // that the returned text says which view it belongs to.
    if (FRegCache64) {
        const QString path = FRegCache64->GetFullKeyPathFromTopKey(match);
        if (!path.isEmpty()) return RemoveTrailingBackslash(path);
    }
    const QString path = FRegCache->GetFullKeyPathFromTopKey(match);
    return path.isEmpty() ? QString() : RemoveTrailingBackslash(SpellKey(path, REGISTRY_VIEW_32));
}

QString TInstalledAppLister::FindInstallationDir(const TInstalledApp& CurApp) {
    if (!CurApp.InstallPath.isEmpty() && DirExists(CurApp.InstallPath)) return CurApp.InstallPath;
    if (IsGenericSoftwareName(CurApp.Name)) return QString();
    if (!CurApp.RegistryPath.isEmpty()) {
        // A folder that is gone is no data: the removal of left-overs would take it as the program's.
        const QString dir = ReadRegistryData(CurApp.RegistryPath, rrdInstallationDir, false, true);
        if (!dir.isEmpty() && DirExists(FixFilePath(dir))) return dir;
    }
    auto variations = Variations(CurApp);
    if (variations->Count() == 0) return QString();
    QString match;
    // FSoftInstDirs2 holds folder names without their full path; GetFullDirFromTopDir turns the
    // one that matches back into a path at the end. Exact hits again come before similar ones.
    for (int i = 0; i < variations->Count() && match.isEmpty(); ++i) {
        int at = 0;
        if (FSoftInstDirs2.Find(variations->Strings(i), at)) match = FSoftInstDirs2[at];
    }
    if (match.isEmpty()) {
        if (!FSoftInstDirNames) {
            // Stores positions in FSoftInstDirs2, which must therefore stay as it is for as long
            // as this index is used.
            FSoftInstDirNames = std::make_unique<TSimilarNames>();
            for (int i = 0; i < FSoftInstDirs2.Count(); ++i) FSoftInstDirNames->Add(i, FSoftInstDirs2[i]);
        }
        std::vector<int> positions;
        for (int v = 0; v < variations->Count(); ++v)
            FSoftInstDirNames->Candidates(variations->Strings(v), positions);
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (int i : positions) {
            for (int v = 0; v < variations->Count() && match.isEmpty(); ++v)
                if (SoftwareNameCompare(variations->Strings(v), FSoftInstDirs2[i])) match = FSoftInstDirs2[i];
            if (!match.isEmpty()) break;
        }
    }
    if (match.isEmpty()) return QString();
    const QString dir = WithBackslash(FFileAndDirCache.GetFullDirFromTopDir(match));
    // The caches may know a folder that has gone since, so the disk is asked before the path is
    // given out. WithBackslash leaves an unknown path empty, which keeps the first test
    // meaningful.
    return !dir.isEmpty() && DirExists(dir) ? dir : QString();
}

QString TInstalledAppLister::FindMainExecutable(const TInstalledApp& CurApp) {
    if (!CurApp.RegistryPath.isEmpty()) {
        const QString exe = ReadRegistryData(CurApp.RegistryPath, rrdMainExe, false, true);
        if (!exe.isEmpty()) return FixFilePath(exe);
    }
    if (CurApp.InstallPath.isEmpty()) return QString();
    auto variations = Variations(CurApp);
    if (variations->Count() == 0) return QString();
    auto files = ListFiles(CurApp.InstallPath, true, QStringLiteral("*.exe"), true, 1, 2);
    // With 21 or more programs in the folder no choice is made, as a match by name alone would say
    // too little.
    if (!files || files->Count() >= 21) return QString();
    QString result;
    for (int i = 0; i < files->Count(); ++i)
        if (AnyCompare(ExtractFileNameNoExt(files->Strings(i)), *variations)) result = files->Strings(i);
    return result;
}

// Tries every known uninstaller name as a program in the folder and as a subfolder holding such a
// program, then repeats the search one folder up. The first file that exists is returned, so the
// order of UninstallerNames is the order of preference.
QString TInstalledAppLister::FindUninstaller(const QString& InstallPath, const TInstalledApp& CurApp,
                                             int Depth) {
    const QString dir = WithBackslash(InstallPath);
    if (dir.isEmpty()) return QString();
    for (QStringView name : UninstallerNames) {
        const QString file = dir + name.toString() + QStringLiteral(".exe");
        if (FileExists(file)) return file;
        const QString sub = dir + name.toString();
        if (DirExists(sub))
            for (QStringView name2 : UninstallerNames) {
                const QString inner = sub + u'\\' + name2.toString() + QStringLiteral(".exe");
                if (FileExists(inner)) return inner;
            }
    }
    const QString parent = UpOneDir(dir);
    // The climb goes on only while the parent still looks like this program's folder; otherwise
    // another program's uninstaller could be picked up. The depth limit and the demand for a
    // shorter path make sure that the recursion ends.
    if (Depth < 16 && !parent.isEmpty() && parent.size() < dir.size() &&
        SeemsLikeInstallationPath(parent, CurApp))
        return FindUninstaller(parent, CurApp, Depth + 1);
    return QString();
}

// Gives one "Name=value" line for each entry of InfoNames, with an empty value where the resource
// has none. A failure gives a single message without such a prefix, in which ExtractAppMainExeData
// finds no item.
QStringList TInstalledAppLister::GetAppVersionInfo(const QString& ExeName) {
    QStringList lines;
    if (!SafeFileExists(ExeName)) return {QStringLiteral("File not found: ") + ExeName};
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(ExeName, &handle);
    QByteArray block(int(size), '\0');
    if (size == 0 || !GetFileVersionInfoW(ExeName, 0, size, block.data()))
        return {QStringLiteral("No version resource found")};
    const void* value = nullptr;
    UINT length = 0;
    QStringList tables;
    if (VerQueryValueW(block.constData(), QStringLiteral("\\VarFileInfo\\Translation"), &value, &length)) {
        // The block is a row of 16-bit pairs, language and code page, and its length is in bytes,
        // hence length / 2. The pair 0x0409, 0x04b0 makes "040904b0", the name of its string
        // table.
        const auto* pairs = static_cast<const quint16*>(value);
        for (UINT i = 0; i + 1 < length / 2; i += 2)
            tables << QStringLiteral("%1%2")
                          .arg(pairs[i], 4, 16, QLatin1Char('0'))
                          .arg(pairs[i + 1], 4, 16, QLatin1Char('0'));
    }
    QStringList values(InfoNames.size());
    for (const QString& table : tables) {
        for (std::size_t k = 0; k < InfoNames.size(); ++k) {
            // The first table with a text for a name wins; later tables only fill what is still
            // empty.
            if (!values[qsizetype(k)].isEmpty()) continue;
            const QString path =
                QStringLiteral("\\StringFileInfo\\") + table + u'\\' + InfoNames[k].toString();
            if (VerQueryValueW(block.constData(), path, &value, &length) && value && length > 0) {
                // For string values the length counts characters and may include the closing zero,
                // so the text is cut at the first zero character.
                QString text(static_cast<const QChar*>(value), int(length));
                const int nul = text.indexOf(QChar(0));
                if (nul >= 0) text.truncate(nul);
                values[qsizetype(k)] = text.trimmed();
            }
        }
    }
    for (std::size_t k = 0; k < InfoNames.size(); ++k)
        lines << InfoNames[k].toString() + u'=' + values[qsizetype(k)];
    return lines;
}

void TInstalledAppLister::ExtractAppMainExeData(TInstalledApp& CurApp) {
    const QStringList lines = GetAppVersionInfo(CurApp.ExeName);
    auto item = [&lines](const char* Name) {
        const QString prefix = QString::fromLatin1(Name) + u'=';
        for (const QString& line : lines)
            if (line.startsWith(prefix)) return line.mid(prefix.size());
        return QString();
    };
    const QString product = item("ProductName"), productVersion = item("ProductVersion"),
                  fileVersion = item("FileVersion"), company = item("CompanyName"),
                  description = item("FileDescription");
    // The product name from the resource replaces the one gathered so far, except where it is the
    // general "shockwave flash" or the executable's path contains "Flash".
    if (!product.isEmpty() && !StringCompare(product, u"shockwave flash") && !Has(u"Flash", CurApp.ExeName))
        CurApp.Name = product;
    if (!productVersion.isEmpty()) CurApp.Version = productVersion;
    if ((productVersion.isEmpty() || productVersion == u"-" || productVersion == u"1.0.0.0") &&
        !fileVersion.isEmpty())
        CurApp.Version = fileVersion;
    if (!company.isEmpty()) CurApp.Publisher = company;
    if (Has(u"Microsoft", CurApp.Name) && !description.isEmpty()) CurApp.Name = description;
    CurApp.Version.replace(u',', u'.');
    CurApp.Version.replace(QStringLiteral(". "), QStringLiteral("."));
    if (CurApp.Version.startsWith(u'v')) CurApp.Version.remove(0, 1);
}

// --- Pass 2 ------------------------------------------------------------------------

void TInstalledAppLister::ProcessAppList_VerifyResults2(TFastStringList& List) {
    if (Aborted()) return;
    // Filled in a pass of its own, so that the test for subfolders (16) also sees programs that
    // stand later in the list.
    TFastStringList folders(false, true, false);
    for (int i = 0; i < List.Count();) {
        TInstalledApp* app = AppAt(List, i);
        if (!app) {
            List.Delete(i);
            continue;
        }
        if (Named(app) && !app->InstallPath.isEmpty()) folders.Add(app->InstallPath);
        ++i;
    }
    TFastAntiDupe seen(false, FAST_CACHE_NO_LIMIT, FAST_CACHE_NO_LIMIT);
    // The net asks nobody here, so one made for the run answers as a fresh one would.
    if (!FSafety) FSafety = std::make_unique<TSafetyNet>(QString());
    TSafetyNet& net = *FSafety;
    for (int i = 0; i < List.Count(); ++i) {
        if (Aborted()) return;
        TInstalledApp* app = AppAt(List, i);
        if (!Named(app)) continue;
        const bool nonUninstall = app->Scanned.From != SOURCE_REGISTRY_UNINSTALLKEY;
        // Done before the tests, so that an entry whose folder is blanked here is judged by what
        // it has left.
        if (!nonUninstall) ClearUnsafeInstallPath(*app);
        int c = 0;
        if (nonUninstall && !IsValidSoftwareName(app->Name)) c = 1;
        if (!CanSoftwareBeAdded(*app)) c = 2;
        // Without a folder, an uninstaller and a registry key there is nothing to act on, so the
        // entry is dropped.
        if (c == 0 && (app->Name.isEmpty() || (app->InstallPath.isEmpty() && app->Uninstaller.isEmpty() &&
                                               app->RegistryPath.isEmpty())))
            c = 3;
        const QString key = app->Publisher + u':' + app->Name;
        if (seen.Query(key)) c = 4;
        seen.Add(key);
        if (nonUninstall && !app->ExeName.isEmpty()) {
            if (seen.Query(app->ExeName)) c = 5;
            seen.Add(app->ExeName);
        }
        // The field may still hold arguments. "C:\Tidy\tidy.exe -tray" has the extension ".exe
        // -tray", is cut behind ".exe" and passes; if no known extension occurs in it, the entry
        // is rejected with 6.
        if (c == 0 && !app->ExeName.isEmpty() && !IsProgramExtension(Extension(app->ExeName))) {
            for (QStringView ext : {u".exe", u".com", u".dll", u".ocx"}) {
                const int at = FastPosEx(ext, app->ExeName);
                if (at > 0) {
                    app->ExeName = app->ExeName.left(at - 1 + 4);
                    break;
                }
            }
            if (!IsProgramExtension(Extension(app->ExeName))) c = 6;
        }
        if (c == 0 && HasInstallerWord(ExtractFileName(app->ExeName))) c = 7;
        if (c == 0 && nonUninstall &&
            ((!app->ExeName.isEmpty() && IsDangerousInstallationDir(ExtractFilePath(app->ExeName))) ||
             (!app->InstallPath.isEmpty() && IsDangerousInstallationDir(app->InstallPath))))
            c = 8;
        // A name that starts with a brace, with neither publisher nor uninstaller, is taken for an
        // identifier and not for a program's name.
        if (c == 0 && app->Uninstaller.isEmpty() && app->Name.startsWith(u'{') && app->Publisher.isEmpty())
            c = 9;
        if (c == 0 && app->Uninstaller.isEmpty() && nonUninstall && IsGenericSoftwareName(app->Name)) c = 10;
        if (c == 0 && StringCompareExT(app->Name, u"Windows DVD Maker") &&
            StringCompareExT(app->Publisher, u"Microsoft Corporation"))
            c = 11;
        // A program root is no program's own folder either.
        if (c == 0 && !app->InstallPath.isEmpty() && nonUninstall &&
            (FIgnoreDirs.Query(app->InstallPath) ||
             FIgnoreDirs.Query(RemoveTrailingBackslash(app->InstallPath)) ||
             net.IsDangerousDir(app->InstallPath, false) ||
             StringListDirCompare(&FSoftInstDirs, app->InstallPath) >= 0))
            c = 12;
        if (c == 0 && !app->RegistryPath.isEmpty() && nonUninstall) {
            // A key that the net will not let go costs the entry only the key. The second test
            // repeats the one of pass 1, because names and keys may have been replaced since.
            if (!net.CanRegKeyBeRemoved(app->RegistryPath, false)) app->RegistryPath.clear();
            if (!app->RegistryPath.isEmpty() && !Has(app->Name, app->RegistryPath) &&
                !Has(app->Publisher, app->RegistryPath) && !Has(app->ListName, app->RegistryPath))
                app->RegistryPath.clear();
        }
        if (nonUninstall) {
            // The same question as for code 3, asked again because the registry path may just have
            // been cleared.
            if (c == 0 && app->InstallPath.isEmpty() && app->Uninstaller.isEmpty() &&
                app->RegistryPath.isEmpty())
                c = 14;
            const QString trimmed = app->Name.trimmed();
            // Code 14 has already removed entries with nothing at all, so what is left here has
            // just a registry key. A single unknown word of up to six characters is too little to
            // call that a program.
            if (c == 0 && !trimmed.contains(u' ') && trimmed.size() <= 6 && !IsKnownSoftwareName(trimmed) &&
                app->InstallPath.isEmpty() && app->Uninstaller.isEmpty() && app->Publisher.isEmpty())
                c = 15;
            if (c == 0 && !app->InstallPath.isEmpty()) {
                // A folder directly inside another entry's folder, with no executable, publisher
                // or uninstaller, is taken for a part of that program. Program roots are left out,
                // since ordinary programs lie directly below them.
                const QString parent = UpOneDir(app->InstallPath);
                int at = 0;
                if (!parent.isEmpty() && StringListCompare(&FSoftInstDirs, parent) < 0 &&
                    folders.Find(parent, at) && app->ExeName.isEmpty() && app->Publisher.isEmpty() &&
                    app->Uninstaller.isEmpty())
                    c = 16;
            }
        }
        if (c == 0 && app->Uninstaller.isEmpty() && Has(u"uninstall information", app->Name)) c = 17;
        if (c > 0) {
            Trace(QStringLiteral("Verify2 - %1: ").arg(c), *app);
            app->Deleted = true;
        }
    }
}

// --- Pass 3 ------------------------------------------------------------------------

void TInstalledAppLister::ProcessAppList_VerifyResults3(TFastStringList& List) {
    if (Aborted()) return;
    // Compares two entries for one folder: positive if A is better, negative if B is, 0 for a tie.
    // The size is the winner's score and goes into the trace. An Uninstall entry with registry
    // path, publisher and uninstaller has 3 + 3 = 6 before the name tests.
    auto quality = [](const TInstalledApp* A, const TInstalledApp* B) {
        if (!A) return -1;
        if (!B) return 1;
        auto score = [](const TInstalledApp& X) {
            int s = 0;
            for (const QString* field :
                 {&X.RegistryPath, &X.Publisher, &X.ExeName, &X.Uninstaller, &X.UninstallerExe})
                if (!field->isEmpty()) ++s;
            if (Has(X.Name, X.InstallPath)) s += 2;
            if (Has(X.Name, X.RegistryPath)) s += 2;
            if (X.Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY)
                s += 3;
            else if (X.Scanned.From == SOURCE_REGISTRY_SOFTWAREKEY)
                s += 2;
            else if (X.Scanned.From == SOURCE_FILE)
                s += 1;
            return s;
        };
        int a = score(*A), b = score(*B);
        const QString ra = A->RegistryPath.trimmed(), rb = B->RegistryPath.trimmed();
        // Of two different keys the shorter one earns a point, being nearer to the top of the
        // program's branch than one deeper down.
        if (!ra.isEmpty() && !rb.isEmpty() && ra != rb) {
            if (ra.size() < rb.size())
                ++a;
            else if (rb.size() < ra.size())
                ++b;
        }
        if (a > b) return a;
        if (b > a) return -b;
        return 0;
    };
    // Remembers for each folder, in lower case, the entry that currently stands for it; later
    // entries with the same folder are measured against that one.
    QHash<QString, TInstalledApp*> map;
    for (int i = 0; i < List.Count();) {
        if (Aborted()) return;
        TInstalledApp* a = AppAt(List, i);
        if (!a) {
            List.Delete(i);
            continue;
        }
        ++i;
        if (!Named(a) || a->InstallPath.isEmpty()) continue;
        const QString folder = a->InstallPath.toLower();
        auto found = map.find(folder);
        if (found == map.end()) {
            map.insert(folder, a);
            continue;
        }
        TInstalledApp* b = found.value();
        if (!Named(b)) continue;
        // Two different programs cannot both own the folder, so one loses the path but stays in
        // the list. An Uninstall entry has the first claim, then one whose name occurs in its
        // folder or key. If neither has a better claim, the score below decides.
        if (!SoftwareNameCompare(a->Name, b->Name)) {
            auto own = [](const TInstalledApp* X) {
                return Has(X->Name, X->InstallPath) || Has(X->Name, X->RegistryPath);
            };
            const bool aUn = a->Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY;
            const bool bUn = b->Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY;
            if (aUn || (own(a) && !bUn && !own(b))) {
                Trace(QStringLiteral("Verify3 clear instpath1: "), *b);
                b->InstallPath.clear();
                continue;
            }
            if (bUn || (own(b) && !aUn && !own(a))) {
                Trace(QStringLiteral("Verify3 clear instpath2: "), *a);
                a->InstallPath.clear();
                continue;
            }
        }
        const int d = quality(a, b);
        // On a tie both entries stay.
        if (d == 0) continue;
        Trace(QStringLiteral("Verify3 remove - %1: ").arg(d), *a);
        Trace(QStringLiteral("Verify3 remove - %1: ").arg(d), *b);
        if (d > 0) {
            b->Deleted = true;
            // The survivor takes over the folder, so that a third entry is compared with it and
            // not with the one just removed.
            map.insert(folder, a);
        } else {
            a->Deleted = true;
        }
    }
}

// --- Install-folder plausibility ---------------------------------------------------------

bool TInstalledAppLister::SeemsLikeInstallationPath(const QString& Dir, const TInstalledApp& CurApp) {
    // Three backslashes ask for a folder below a folder: "C:\Program Files\Tidy\" has three,
    // "C:\Tidy\" has two and fails. The closing backslash counts, so the same path without it has
    // one fewer.
    const bool r =
        FSoftInstDirSLS.Query(Dir, false) && !IsDangerousInstallationDir(Dir) && Dir.count(u'\\') >= 3;
    // For an Uninstall entry the general test is enough. The others go on to show a link between
    // folder and program, by name or by an existing executable inside it.
    if (CurApp.Scanned.From == SOURCE_REGISTRY_UNINSTALLKEY) return r;
    if (!r) return false;
    if (Has(CurApp.Name, Dir)) return true;
    if (!CurApp.ExeName.isEmpty() && Has(Dir, CurApp.ExeName) && FileExists(CurApp.ExeName)) return true;
    QString refDir = Dir;
    // Cuts the program root off the front, so that words such as those in "Program Files" are not
    // counted as agreement with the name.
    for (int i = 0; i < FSoftInstDirs.Count(); ++i)
        if (StringCompare(QStringView(refDir).left(FSoftInstDirs[i].size()), FSoftInstDirs[i]))
            refDir = refDir.mid(FSoftInstDirs[i].size());
    const QString& name = CurApp.Name;
    const QString lastFolder = ExtractFileName(RemoveTrailingBackslash(refDir));
    if (SoftwareNameCompare(refDir, name) || SoftwareNameCompare(lastFolder, name)) return true;
    const QStringList parts1 = SplitParts(refDir), parts2 = SplitParts(name);
    const int total = int(parts1.size() + parts2.size());
    // The more words there are in both texts, the more must agree: a folder of one word and a name
    // of three make 4 and need 2 hits, five words or more need 3.
    const int required = total <= 3 ? 1 : total == 4 ? 2 : 3;
    if (parts1.size() == 1 && parts2.size() == 1) {
        if (SoftwareNameCompare(parts1[0], parts2[0])) return true;
    } else {
        int hits = 0;
        for (int i = 0; i < parts1.size() && hits < required; ++i) {
            for (int j = 0; j < parts2.size() && hits < required; ++j) {
                const QString& p1 = parts1[i];
                const QString& p2 = parts2[j];
                // Any one rule makes a hit: the folder word begins the name word, the two are
                // similar, the folder word fits the whole name, or two neighbouring words joined
                // fit one on the other side. Hits count pairs, so a folder word that fits the
                // whole name scores once for each word of the name.
                if ((p1.size() > 2 && StringCompare(QStringView(p2).left(p1.size()), p1)) ||
                    SoftwareNameCompare(p1, p2) || SoftwareNameCompare(p1, name) ||
                    (i > 0 && SoftwareNameCompare(parts1[i - 1] + p1, p2)) ||
                    (j > 0 && SoftwareNameCompare(parts2[j - 1] + p2, p1)))
                    ++hits;
            }
        }
        if (hits >= required) return true;
    }
    auto variations1 = std::make_unique<TFastStringList>(false, true, false);
    // A copy, because the list from Variations is shared with later callers and must not receive
    // the abbreviation added below.
    variations1->Assign(*Variations(CurApp));
    // Only names of more than ten characters with a space are shortened; for others the
    // abbreviation would be too short to mean anything or the same as the name.
    if (name.size() > 10 && name.contains(u' ')) variations1->Add(AbbreviateString(name));
    const QString last = ExtractFileName(RemoveTrailingBackslash(Dir));
    auto variations2 = GenerateSoftwareNameVariations(last);
    if (last.size() > 10 && last.contains(u' ')) variations2->Add(AbbreviateString(last));
    for (int i = 0; i < variations1->Count(); ++i)
        for (int j = 0; j < variations2->Count(); ++j)
            if (SoftwareNameCompare(variations1->Strings(i), variations2->Strings(j))) return true;
    return false;
}

// --- The programs' settings keys and data folders ---------------------------------------

namespace {

// Folder names below the application-data folders that belong to Windows or to everyone.
bool IsSharedDataName(const QString& Name) {
    static const char* const kShared[] = {"Microsoft",        "Windows",   "Temp",  "Packages",
                                          "Programs",         "Roaming",   "Local", "LocalLow",
                                          "Application Data", "Identities"};
    for (const char* shared : kShared)
        if (StringCompare(Name, QString::fromLatin1(shared))) return true;
    return false;
}

// A name that may stand for one folder or key of its own: three characters or
// more, no path, not a generic word, nothing Windows itself keeps there.
bool UsablePlaceName(const QString& Name) {
    // The name is put behind a data folder and behind a Software key, so a separator, a colon or a
    // percent sign in it could make the result point somewhere else.
    return Name.size() >= 3 && !Name.contains(u'\\') && !Name.contains(u'/') && !Name.contains(u':') &&
           !Name.contains(u'%') && Name != QLatin1String("..") && !IsGenericSoftwareName(Name) &&
           !IsSharedDataName(Name);
}

// The place text without its trailing backslash, A-Z folded, with one backslash after it.
QString PlaceKey(const QString& Place) {
    QString s = Place.trimmed();
    // A registry text may name a value after " : ". That part is cut off, so a value counts as a
    // claim on the key it lies in.
    const qsizetype separator = s.indexOf(QLatin1String(" : "));
    if (separator >= 0) s = s.left(separator);
    while (s.endsWith(u'\\')) s.chop(1);
    // The closing backslash makes prefix tests stop at whole names: "acme\tidy\" is a prefix of
    // "acme\tidy\data\" but not of "acme\tidypad\".
    return LowerAZ(s) + u'\\';
}

}  // namespace

bool TInstalledAppLister::CachedKeyExists(TCachedRegistryData& Cache, const QString& Native,
                                          QHash<QString, QSet<QString>>& Children) {
    const qsizetype slash = Native.lastIndexOf(u'\\');
    // A path without a parent has nothing to be looked up in and counts as missing.
    if (slash <= 0) return false;
    // Each parent's sub-key names are listed once for the whole pass.
    const QString parent = Native.left(slash + 1);
    // The view number belongs to the key, as the same path can have different sub-keys in the
    // 32-bit and the 64-bit view.
    const QString memo = QString::number(Cache.RegistryView()) + u'|' + LowerAZ(parent);
    auto at = Children.find(memo);
    if (at == Children.end()) {
        QSet<QString> names;
        auto listed = Cache.ListKeys(parent, 0, false);
        for (int i = 0; i < listed->Count(); ++i) names.insert(LowerAZ(listed->Strings(i)));
        at = Children.insert(memo, names);
    }
    return at->contains(LowerAZ(Native.mid(slash + 1)));
}

void TInstalledAppLister::ProcessAppList_AddDataPlaces(TFastStringList& List) {
    if (Aborted()) return;
    QStringList dataRoots;
    // Empty paths and bare drive roots are left out, and a folder reported twice is kept once, so
    // its contents are not offered twice.
    for (const QString& dir :
         {GetAppDataDir(), GetCustomDir(QStringLiteral("Local AppData")), GetCommonAppDataDir()})
        if (dir.trimmed().size() > 3 &&
            !dataRoots.contains(WithBackslash(dir.trimmed()), Qt::CaseInsensitive))
            dataRoots << WithBackslash(dir.trimmed());
    struct TPlaces {
        TInstalledApp* App;
        QStringList Folders, Keys;
    };
    // The work is done in two rounds. The first gathers each program's places and counts the
    // claims, the second hands the places out. Judged in a single round, a place could be given to
    // one program before another one's claim on it was known.
    std::vector<TPlaces> found;
    QHash<QString, QSet<QString>> children;  // sub-key names by view and parent key
    // The folders directly below each application-data folder, listed once.
    QHash<QString, QSet<QString>> dataFolders;
    for (const QString& root : dataRoots) {
        QSet<QString>& names = dataFolders[root];
        if (auto listed = ListDirs(root, false, false))
            for (int i = 0; i < listed->Count(); ++i)
                names.insert(LowerAZ(RemoveTrailingBackslash(listed->Strings(i))));
    }
    // How many programs claim each folder or key: one claimed twice is nobody's own.
    QHash<QString, int> claims;
    for (int i = 0; i < List.Count(); ++i) {
        if (Aborted()) return;
        TInstalledApp* app = AppAt(List, i);
        if (!Named(app)) continue;
        TPlaces places{app, {}, {}};
        QStringList names;
        auto addName = [&](const QString& Name) {
            const QString name = Name.trimmed();
            if (UsablePlaceName(name) && !names.contains(name, Qt::CaseInsensitive)) names << name;
        };
        addName(app->Name);
        const QString folder = RemoveTrailingBackslash(app->InstallPath.trimmed());
        // A program that lies directly in a program root must not offer that root's name as its
        // own; "Program Files" would then be looked for as a data folder.
        bool root = false;
        for (int r = 0; r < FSoftInstDirs.Count() && !root; ++r)
            root = StringCompare(WithBackslash(folder), WithBackslash(FSoftInstDirs[r]));
        if (folder.size() > 3 && !root) addName(ExtractFileName(folder));
        const QString publisher = app->Publisher.trimmed();
        // The sub-paths to try below each data folder and Software key. "Tidy Notes" by "Acme" in
        // a folder "TidyN" gives "Tidy Notes", "TidyN", "Acme\Tidy Notes" and "Acme\TidyN". The
        // publisher alone is not added, as its folder may hold several programs.
        QStringList below = names;
        if (UsablePlaceName(publisher)) {
            for (const QString& name : names)
                if (!StringCompare(name, publisher)) below << publisher + u'\\' + name;
            // A name that begins with its publisher's keeps the rest below the
            // publisher's folder or key: "Mozilla Firefox" in Mozilla\Firefox.
            const QString name = app->Name.trimmed();
            if (name.size() > publisher.size() + 1 &&
                name.startsWith(publisher + u' ', Qt::CaseInsensitive)) {
                const QString rest = name.mid(publisher.size() + 1).trimmed();
                if (UsablePlaceName(rest)) below << publisher + u'\\' + rest;
            }
        }
        for (const QString& root : dataRoots)
            for (const QString& sub : below) {
                const QString first = sub.section(u'\\', 0, 0);
                // The first part is looked up in the folder names listed above, so the disk is
                // asked only about candidates that have a chance.
                if (dataFolders.value(root).contains(LowerAZ(first)) && DirExists(root + sub))
                    places.Folders << root + sub + u'\\';
            }
        for (const int view : {REGISTRY_VIEW_64, REGISTRY_VIEW_32}) {
            if (view == REGISTRY_VIEW_64 && !FRegCache64) continue;
            TCachedRegistryData& cache = ViewCache(FRegCache64 ? view : REGISTRY_VIEW_NONE);
            // The user's Software key is one for both views; the machine's is two.
            const bool bothHives = view == REGISTRY_VIEW_64 || !FRegCache64;
            for (const QString& hive : bothHives ? QStringList{QStringLiteral("HKEY_CURRENT_USER"),
                                                               QStringLiteral("HKEY_LOCAL_MACHINE")}
                                                 : QStringList{QStringLiteral("HKEY_LOCAL_MACHINE")}) {
                for (const QString& sub : below) {
                    const QString native = hive + QStringLiteral("\\Software\\") + sub;
                    if (CachedKeyExists(cache, native, children))
                        places.Keys << SpellKey(native, FRegCache64 ? view : REGISTRY_VIEW_NONE);
                }
            }
        }
        // Keys found while scanning and merging join the candidates, so they are counted and
        // checked for sharing like the others.
        for (int k = 0; k < app->RegList.Count(); ++k) places.Keys << app->RegList[k];
        places.Folders.removeDuplicates();
        places.Keys.removeDuplicates();
        // A set, so that one program makes one claim on a place even if it reached it in several
        // ways; otherwise its own duplicates would make the place look shared.
        QSet<QString> own;
        for (const QStringList* texts : {&places.Folders, &places.Keys})
            for (const QString& text : *texts) own.insert(PlaceKey(text));
        // The program's registry path and install folder are counted as claims although they are
        // not handed out below. A data folder or key that contains one of them is thereby
        // recognised.
        if (!app->RegistryPath.isEmpty()) own.insert(PlaceKey(app->RegistryPath));
        if (folder.size() > 3) own.insert(PlaceKey(folder));
        for (const QString& place : own) ++claims[place];
        found.push_back(std::move(places));
    }
    // Every program's places, to keep a folder or key that holds another program's.
    QStringList all = claims.keys();
    // Sorted, so that the places below a given one stand together right behind it and the search
    // can start with lower_bound.
    all.sort();
    auto holdsAnother = [&](const QString& Place) {
        const QString key = PlaceKey(Place);
        if (claims.value(key) > 1) return true;
        auto at = std::lower_bound(all.cbegin(), all.cend(), key);
        // A place is held back if a deeper one was claimed, whoever claimed it: with
        // "software\acme\tidy\" claimed, the key "software\acme\" goes to nobody.
        for (; at != all.cend() && at->startsWith(key); ++at)
            if (*at != key) return true;
        return false;
    };
    for (TPlaces& places : found) {
        TInstalledApp& app = *places.App;
        for (const QString& dir : places.Folders) {
            if (holdsAnother(dir)) {
                DebugSL.Add(QStringLiteral("Data folder shared, kept: ") + dir);
                continue;
            }
            DebugSL.Add(QStringLiteral("Data folder of ") + app.Name + QStringLiteral(": ") + dir);
            app.FileList.Add(dir);
        }
        for (const QString& key : places.Keys) {
            // A single value is exempt from the test, since it names just itself and not the key
            // around it with what others keep there.
            const bool value = key.contains(QLatin1String(" : "));
            if (!value && holdsAnother(key)) {
                DebugSL.Add(QStringLiteral("Settings key shared, kept: ") + key);
                // The key may have been in RegList since the scan, so leaving it out here is not
                // enough; it has to be taken out of the list.
                const int at = app.RegList.IndexOf(key);
                if (at >= 0) app.RegList.Delete(at);
                continue;
            }
            // Keys that were in the list before are not reported as new.
            if (app.RegList.IndexOf(key) < 0)
                DebugSL.Add(QStringLiteral("Settings key of ") + app.Name + QStringLiteral(": ") + key);
            app.RegList.Add(key);
        }
    }
}
