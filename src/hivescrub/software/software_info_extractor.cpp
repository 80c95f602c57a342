// The software registry-data extractor: the listing and its steps, the
// ownership test with its listing cache, and the filters that end a listing.
#include "hivescrub/software_info_extractor.h"

#include <QSet>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_registry.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/fuzzy_match.h"
#include "foundation/smart_updater.h"
#include "foundation/string_list_utils.h"
#include "foundation/string_utils.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/software_functions.h"
#include "platform/clock.h"

namespace {

// Passed to each TFastRegistry made in this file.
constexpr int kCallerID = 1140;
// The meta database names at most this many keys per software to the extractor.
constexpr int kMaxMetaDBKeys = 1000;
// The ownership test gives up after this many lines while nothing speaks for the software.
constexpr int kOwnershipLineLimit = 2000;
// Seconds the ownership test's data listing of one key may take.
constexpr int kOwnershipListingSeconds = 2;
// AnalyzeShellExtensions: this many matching class keys say the name is too common.
constexpr int kTooManyShellExtensions = 50;

// Stands between the key path and the value name in a result line. FilterSoftwareEntryList splits
// a line at its first occurrence, and FinalizeResultList cuts at the colon in it, so the three
// places have to change together.
const QString kSeparator = QStringLiteral(" : ");

bool Same(QStringView A, QStringView B) {
    return StringCompare(A, B);
}

// An empty Word matches nothing here. Callers rely on that: an unknown publisher or a missing
// installation path can be passed as it is without every text counting as a hit. FastPosEx gives a
// position from 1, with 0 for not found.
bool Has(QStringView Text, QStringView Word) {
    return !Word.isEmpty() && FastPosEx(Word, Text) > 0;
}

// The size test comes first because left() on a shorter text would return the whole text; with it,
// only texts at least as long as Word reach the comparison.
bool Begins(QStringView Text, QStringView Word) {
    return Text.size() >= Word.size() && StringCompare(Text.left(Word.size()), Word);
}

// Keys are brought to one ending so that appending a sub-key name gives a valid path, and so that
// "...\Foo\" is not found inside "...\Foobar\" when paths are searched as text.
QString WithBackslash(const QString& Key) {
    return Key.endsWith(u'\\') ? Key : Key + u'\\';
}

// The open key's sub-key (or value) names.
QStringList Names(TFastRegistry& Reg, bool SubKeys) {
    TFastStringList names;
    if (SubKeys)
        Reg.GetKeyNames(names);
    else
        Reg.GetValueNames(names);
    return names.ToStringList();
}

// The sub-key names of Key; empty when it cannot be opened.
QStringList SubKeyNames(const QString& Key) {
    // The key is open only inside this function, and a key that cannot be opened gives an empty
    // list. Callers can therefore loop over the result without a check: a missing branch simply
    // means no rounds.
    TFastRegistry reg(true, kCallerID);
    if (!reg.OpenKey(Key, false)) return {};
    return Names(reg, true);
}

}  // namespace

// Whether a line is already in the list, ignoring case. A key's analysis only
// appends to the list, so the lines seen so far are indexed once per analysis.
class TLineIndex {
public:
    // Brings the index up to date before answering: with 100 lines indexed and 3 appended since,
    // only those 3 are folded and inserted. Another list, or one that has become shorter, starts
    // the index afresh. A line changed in place would go unnoticed, because only the list's
    // address and its count are compared.
    bool Contains(const TStringList& List, const QString& Line) {
        if (&List != FList || List.Count() < FIndexed) {
            FList = &List;
            FIndexed = 0;
            FLines.clear();
        }
        for (; FIndexed < List.Count(); ++FIndexed) FLines.insert(List[FIndexed].toLower());
        return FLines.contains(Line.toLower());
    }

private:
    const TStringList* FList = nullptr;
    int FIndexed = 0;
    QSet<QString> FLines;
};

// FL_Misc_3 is the placeholder for a publisher that is not known; ListSoftwaresRegData compares
// the author with it and then skips the publisher branches.
TSoftwareInfoExtractor::TSoftwareInfoExtractor()
    : FL_Misc_3(QStringLiteral("[Unknown]")), FOtherInstalledSoftware(false, false, true) {}

// FResultIndex owns a TLineIndex, a type defined only in this file, so the destructor has to be
// generated here, below the complete definition.
TSoftwareInfoExtractor::~TSoftwareInfoExtractor() = default;

// Replaces the earlier list. Names are stored trimmed and blank ones are left out, since
// FinalizeResultList looks for these names as substrings of keys and a stray space at either end
// would spoil the match.
void TSoftwareInfoExtractor::SetOtherInstalledSoftware(const TStringList& Names) {
    FOtherInstalledSoftware.Clear();
    for (int i = 0; i < Names.Count(); ++i)
        if (!Names[i].trimmed().isEmpty()) FOtherInstalledSoftware.Add(Names[i].trimmed());
}

// --- Clock and progress ------------------------------------------------------

void TSoftwareInfoExtractor::StartOperation() {
    // The start time has to be set before any search runs, because IsTimeout measures from it. The
    // count is reset before the report, so the first progress value of a listing is 1.
    FStartTime = GetTickCount();
    FProgress = 0;
    ReportOnProgress();
}

void TSoftwareInfoExtractor::ReportOnProgress() {
    ++FProgress;
    if (OnProgress) OnProgress(this, FProgress);
    SmartUpdate();
}

// A limit of 0 means no time limit. The unsigned subtraction stays right when the tick counter
// wraps: a start of 0xFFFFFFF0 and a present value of 0x10 give 32 elapsed milliseconds. FpAborted
// may be null; when set, it is read atomically, so another thread can end the listing through it.
bool TSoftwareInfoExtractor::IsTimeout() const {
    if (FMaxExecutionTime != 0 && DWORD(GetTickCount() - FStartTime) >= FMaxExecutionTime) return true;
    return FpAborted && FpAborted->load();
}

// Rates how loosely the name may be matched, from 0 (too vague for the place searches) to 3
// (substring matches allowed). The order of the tests matters, as each may override the one
// before: length gives a first guess, a generic name falls to 0, a 0 rises to 1 when the name is
// specific enough, and a known name gets 3 whatever came before. A known name of 4 letters thus
// ends at 3.
int TSoftwareInfoExtractor::GetSearchLevel(const QString& Software) {
    const qsizetype length = Software.size();
    int level = 0;
    if (length == 5 || length == 6)
        level = 1;
    else if (length >= 8 && length <= 10)
        level = 2;
    else if (length >= 12)
        level = 3;
    if (IsGenericSoftwareName(Software)) level = 0;
    if (level == 0 && IsSafeSoftwareName(Software)) level = 1;
    if (IsKnownSoftwareName(Software, QString())) level = 3;
    return level;
}

// At level 3 the word may stand anywhere in the text, at level 2 the text must equal it, and below
// that nothing matches. For the word "Foo", the text "Foo Suite" passes at level 3 only, while
// "foo" passes at 2 as well.
bool TSoftwareInfoExtractor::LevelMatch(const QString& Text, const QString& Word, int SearchLevel) {
    if (SearchLevel == 3 && Has(Text, Word)) return true;
    return SearchLevel >= 2 && Same(Text, Word);
}

// Works with a registry object of its own, so a caller may call it in the middle of a loop over
// its own open key, as AnalyzeApprovedShellExtensions does.
void TSoftwareInfoExtractor::AddSubKeys(TStringList& Result, const QString& Key) {
    TFastRegistry reg(true, kCallerID);
    reg.GetSubKeys(Result, Key, false);
}

// Reg must still have the value's key open, because the path is taken from it. The line holds the
// key and the value's name but not its data.
void TSoftwareInfoExtractor::AddValueLine(TStringList& Result, const TFastRegistry& Reg,
                                          const QString& Name) {
    Result.Add(Reg.CurrentFullPath() + kSeparator + Name);
}

// --- The listing -------------------------------------------------------------

std::unique_ptr<TStringList> TSoftwareInfoExtractor::ListSoftwaresRegData(const QString& AAuthor,
                                                                          const QString& Software,
                                                                          const QString& InstallationPath,
                                                                          const QString& AMainExecutable) {
    // Duplicates are accepted while collecting, since several searches can find the same key.
    // FilterSoftwareEntryList removes them at the very end, once the lines have a uniform form.
    auto result = std::make_unique<TStringList>();
    result->SetDuplicates(dupAccept);
    TStringList& r = *result;
    // The names below HKEY_CLASSES_ROOT are read once per listing, not once per search.
    struct TListing {
        TSoftwareInfoExtractor& X;
        // Turns on the caching in ClassRootNames for the life of this object. The destructor ends
        // it on each way out, including the early return for an empty name, so the next listing
        // reads the class names anew. The ownership caches are left alone and serve later listings
        // too.
        explicit TListing(TSoftwareInfoExtractor& AX) : X(AX) { X.FListing = true; }
        ~TListing() {
            X.FListing = false;
            X.FClassNamesRead = false;
            X.FClassNames.clear();
        }
    } listing(*this);
    StartOperation();
    // An empty name would turn each "place + name" path into the place itself, so the searches
    // below would collect whole branches such as HKEY_CURRENT_USER\Software\.
    if (Software.isEmpty()) return result;

    // 2: the publisher and the main program, guessed when not given.
    QString Author = AAuthor;
    QString MainExecutable = AMainExecutable;
    // The publisher comes first because the lookup of the main executable takes it as an argument:
    // rows of that table can require a certain author.
    if (Author.isEmpty()) Author = GetSoftwareAuthor(Software);
    if (MainExecutable.isEmpty()) MainExecutable = GetSoftwareMainExeFilename(Author, Software);
    ReportOnProgress();

    // 3: the software's own keys, and under its publisher when that is known.
    static const char* const kRoots[] = {"HKEY_CURRENT_USER\\Software\\", "HKEY_LOCAL_MACHINE\\Software\\",
                                         "HKEY_CLASSES_ROOT\\Software\\"};
    for (const char* root : kRoots) AddSubKeys(r, QLatin1String(root) + Software);
    ReportOnProgress();
    // A blank author would leave an empty part in the path, and the placeholder would be searched
    // for as if it were a real publisher.
    if (!Author.trimmed().isEmpty() && !Same(Author, FL_Misc_3)) {
        for (const char* root : kRoots) AddSubKeys(r, QLatin1String(root) + Author + u'\\' + Software);
        ReportOnProgress();
    }

    // 4: what the meta database knows.
    const int searchLevel = GetSearchLevel(Software);
    if (searchLevel >= 1) AnalyzeAppDB(r, Software);
    ReportOnProgress();

    // 5: the place searches, for the name and the main program's name, each bare and with the
    // endings of programs and libraries.
    if (searchLevel >= 1 && !IsTimeout()) {
        // With the software "Foo Tool" and the program "foo.exe" the words are "Foo Tool", "Foo
        // Tool.exe", "Foo Tool.dll", "Foo Tool.ocx" and then the same four made from "foo". A
        // program without a usable file name gives an empty base, which is skipped.
        const QString bases[] = {Software, ExtractFileNameNoExt(MainExecutable)};
        static const char* const kEndings[] = {"", ".exe", ".dll", ".ocx"};
        // From level 2 on, the MUICache and ARPCache searches also accept the name as a part of a
        // longer text.
        const bool partial = searchLevel >= 2;
        bool timedOut = false;
        for (const QString& base : bases) {
            if (timedOut) break;
            if (base.isEmpty()) continue;
            for (const char* ending : kEndings) {
                const QString word = base + QLatin1String(ending);
                // The first five searches look for the current word. The others go by the software
                // or its main executable, so they find the same lines for each word, and the
                // duplicates go at the end. The lambdas hold references to word and r, so they
                // must not outlive this round of the loop.
                const std::function<void()> searches[] = {
                    [&] { AnalyzeHKEY_Users(r, word); },
                    [&] { AnalyzeHKEY_ClassesRoot(r, word, searchLevel); },
                    [&] { AnalyzeShellExtensions(r, Author, word); },
                    [&] { AnalyzeHKEY_LocalMachine(r, word, searchLevel); },
                    [&] { AnalyzeHKEY_CurrentUser(r, word); },
                    [&] {
                        if (searchLevel >= 2) AnalyzeSoundEffects(r, Software);
                    },
                    [&] { AnalyzeTwain(r, Software, searchLevel); },
                    [&] { AnalyzeMUICache(r, MainExecutable, Software, partial); },
                    [&] { AnalyzeOpenWithMenu(r, MainExecutable); },
                    [&] { AnalyzeARPCache(r, MainExecutable, Software, partial); },
                    [&] { AnalyzeCreateNewMenu(r, Author, Software); },
                    [&] { AnalyzeApprovedShellExtensions(r, Software); },
                    [&] { AnalyzeRunKeys(r, Software, searchLevel); },
                };
                for (const auto& search : searches) {
                    // Tested before each search, so an abort or timeout ends the step after the
                    // search in progress. The flag then leaves the two outer loops as well. What
                    // has been collected stays and still goes through the filters below.
                    if (IsTimeout()) {
                        timedOut = true;
                        break;
                    }
                    search();
                    ReportOnProgress();
                }
                if (timedOut) break;
            }
        }
    }

    // 6: file types, the Explorer's own file-type lists and COM classes.
    if (!MainExecutable.isEmpty() && !IsTimeout())
        AnalyzeFileExtensions(r, MainExecutable, Software, searchLevel);
    ReportOnProgress();
    if (!MainExecutable.isEmpty() && !IsTimeout())
        AnalyzeFileExtensions2(r, Software, ExtractFileName(MainExecutable));
    ReportOnProgress();
    if (searchLevel >= 1 && !IsTimeout()) AnalyzeCLSIDEntries(r, MainExecutable, Software);
    ReportOnProgress();

    // 7: only lines that name the software, its program, publisher or folder.
    const QString words[] = {MainExecutable, Software, Author, InstallationPath};
    QStringList kept;
    for (int i = 0; i < r.Count(); ++i) {
        const QString& line = r[i];
        int mentions = 0;
        for (const QString& word : words)
            if (Has(line, word)) ++mentions;
        if (mentions > 0 && !IsDangerousKey(line)) kept << line;
    }
    // The survivors are gathered in a separate list and put back, since deleting inside the loop
    // would shift the indexes still to be visited.
    r.Clear();
    r.AddStrings(kept);

    // 8
    FinalizeResultList(r, Software);
    ReportOnProgress();
    FilterSoftwareEntryList(r);
    ReportOnProgress();
    return result;
}

// Walks the sub-keys of AKey and adds those that fit the name. SubKeyDepth counts the further
// levels: 0 looks at the direct sub-keys only, 1 also at theirs, and so on. Software is the search
// word, which may already carry an ending such as ".exe".
void TSoftwareInfoExtractor::DoAnalyzeKey(TStringList& Result, const QString& AKey, const QString& Software,
                                          int SubKeyDepth) {
    // Depth 0 is the outermost call, which makes a new index; the recursive calls share it. The
    // counter must go back to 0 after each walk, or the next one would reuse an index made for an
    // earlier one.
    if (FAnalyzeDepth == 0) FResultIndex = std::make_unique<TLineIndex>();
    if (IsTimeout() || IsDangerousKey(AKey)) return;
    const QString Key = WithBackslash(AKey);
    // The names are copied inside the lambda so that its registry object is gone before the
    // recursion starts.
    const QStringList names = [&] {
        TFastRegistry reg(true, kCallerID);
        return reg.OpenKey(Key, false) ? Names(reg, true) : QStringList();
    }();
    const QString exe = Software + QLatin1String(".exe");
    const QString dll = Software + QLatin1String(".dll");
    for (const QString& K : names) {
        const QString Full = Key + K;
        // A dangerous sub-key is neither added nor entered, so nothing below it is reached by this
        // walk.
        if (IsDangerousKey(Full)) continue;
        // An exact name is taken without further proof. A name that merely contains or resembles
        // the word has to pass the ownership test, and so do "shell" and "command", which tell
        // nothing about their owner by themselves.
        if (Same(K, Software) || Same(K, exe) || Same(K, dll)) {
            Result.Add(Full);
        } else if (Same(K, u"shell") || Same(K, u"command") || Has(K, Software) ||
                   FuzzySentenceMatch(K, Software)) {
            if (DoesKeyBelongToSoftware_CACHED(Full, Software)) Result.Add(Full);
        }
        // A key already in the result stands for its whole branch, so walking below it would only
        // add lines for parts of it. Keys found by earlier searches count too.
        if (SubKeyDepth > 0 && !FResultIndex->Contains(Result, Full)) {
            ++FAnalyzeDepth;
            DoAnalyzeKey(Result, Full, Software, SubKeyDepth - 1);
            --FAnalyzeDepth;
        }
    }
}

void TSoftwareInfoExtractor::AnalyzeAppDB(TStringList& Result, const QString& Software) {
    // The database is optional: without a file name or the file itself, the listing goes on with
    // the registry searches alone.
    if (FMetaDBFilename.isEmpty() || !SafeFileExists(FMetaDBFilename)) return;
    TFastIniFileEx db;
    // A file that cannot be deciphered or parsed loads as an empty store.
    db.LoadFromFile(FMetaDBFilename, ProtectedIniFilePassword(pifMetaDB));
    const std::unique_ptr<TFastStringList> sections = db.ListSections();
    TFastRegistry reg(true, kCallerID);
    for (int s = 0; s < sections->Count(); ++s) {
        if (IsTimeout()) return;
        const QString& section = (*sections)[s];
        if (!Same(db.GetData(section, QStringLiteral("Header"), QStringLiteral("Software"), QString()),
                  Software))
            continue;
        // The entries are numbered from 0 and end at the first empty one: with entries 0, 1 and 3
        // present, 3 is not read.
        for (int j = 0; j <= kMaxMetaDBKeys && !IsTimeout(); ++j) {
            const QString key = db.GetData(section, QStringLiteral("Keys"), QString::number(j), QString());
            if (key.isEmpty()) break;
            // Only keys that can be opened on this machine are listed; the database may name keys
            // that do not exist here.
            if (reg.OpenKey(key, false)) Result.Add(key);
            reg.CloseKey();
        }
        return;  // only the first section of the software
    }
}

// --- The place searches --------------------------------------------------------

const QStringList& TSoftwareInfoExtractor::ClassRootNames() {
    // During a listing the names are read once and kept. Outside one, FListing is false, so the
    // flag stays false and each call reads them again. The reference then points to a list that
    // the next call overwrites, so it should not be held across another call.
    if (!FClassNamesRead) {
        FClassNames = SubKeyNames(QStringLiteral("HKEY_CLASSES_ROOT"));
        FClassNamesRead = FListing;
    }
    return FClassNames;
}

// Covers the Software branch of each loaded user profile. Depth 1 reaches a key directly below
// Software and one below a publisher's key, such as Software\Foo\Bar.
void TSoftwareInfoExtractor::AnalyzeHKEY_Users(TStringList& Result, const QString& SearchWord) {
    for (const QString& user : SubKeyNames(QStringLiteral("HKEY_USERS"))) {
        if (IsTimeout()) return;
        DoAnalyzeKey(Result, QStringLiteral("HKEY_USERS\\") + user + QStringLiteral("\\Software"), SearchWord,
                     1);
    }
}

void TSoftwareInfoExtractor::AnalyzeHKEY_ClassesRoot(TStringList& Result, const QString& SearchWord,
                                                     int SearchLevel) {
    // Depth 3 reaches four levels of names below the place, enough for paths such as
    // shell\verb\command or shellex\ContextMenuHandlers\name.
    static const struct {
        const char* Key;
        int Depth;
    } kPlaces[] = {
        {"HKEY_CLASSES_ROOT\\drive\\", 3},
        {"HKEY_CLASSES_ROOT\\directory\\", 3},
        {"HKEY_CLASSES_ROOT\\folder\\", 3},
        {"HKEY_CLASSES_ROOT\\file\\", 3},
        {"HKEY_CLASSES_ROOT\\*\\", 3},
        {"HKEY_CLASSES_ROOT\\http\\", 3},
        {"HKEY_CLASSES_ROOT\\https\\", 3},
        {"HKEY_CLASSES_ROOT\\ftp\\", 3},
        {"HKEY_CLASSES_ROOT\\applications\\", 3},
        {"HKEY_CLASSES_ROOT\\classes\\", 2},
    };
    for (const auto& place : kPlaces) {
        if (IsTimeout()) return;
        DoAnalyzeKey(Result, QLatin1String(place.Key), SearchWord, place.Depth);
        ReportOnProgress();
    }
    const QString applications = QStringLiteral("HKEY_CLASSES_ROOT\\Applications\\");
    TFastRegistry reg(true, kCallerID);
    for (const QString& N : SubKeyNames(applications)) {
        if (IsTimeout()) return;
        if (!reg.OpenKey(applications + N + QStringLiteral("\\shell"), false)) continue;
        const QString friendly = QStringLiteral("FriendlyAppName");
        // The friendly name is stored under the application's shell key, but a match takes the
        // whole application key, not just that sub-key.
        if (reg.ValueExists(friendly) && LevelMatch(reg.ReadValueEx(friendly), SearchWord, SearchLevel))
            AddSubKeys(Result, applications + N);
        reg.CloseKey();
    }
}

void TSoftwareInfoExtractor::AnalyzeShellExtensions(TStringList& Result, const QString& Author,
                                                    const QString& SearchWord) {
    // Collected apart from Result so that the whole find can be thrown away when it proves too
    // large: 49 matching keys are all added, 50 add none.
    QStringList found;
    for (const QString& K : ClassRootNames()) {
        if (IsTimeout()) break;
        // The cheap name tests come first because the ownership test may have to list the key's
        // complete content. An unknown publisher is empty and matches no class.
        if (!Has(K, Author) && !Has(K, SearchWord)) continue;
        const QString key = QStringLiteral("HKEY_CLASSES_ROOT\\") + K;
        if (IsDangerousKey(key) || !DoesKeyBelongToSoftware_CACHED(key, SearchWord)) continue;
        found << key;
    }
    // So many class keys named so say the name is too common to tell its own.
    if (found.size() >= kTooManyShellExtensions) return;
    Result.AddStrings(found);
}

void TSoftwareInfoExtractor::AnalyzeHKEY_LocalMachine(TStringList& Result, const QString& SearchWord,
                                                      int SearchLevel) {
    static const char* const kPlaces[] = {
        "HKEY_LOCAL_MACHINE\\Software\\",
        "HKEY_LOCAL_MACHINE\\software\\microsoft\\windows\\currentversion\\uninstall\\",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\",
        "HKEY_LOCAL_"
        "MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\ShellCompatibility\\Applications\\",
    };
    for (const char* place : kPlaces) {
        if (IsTimeout()) return;
        AddSubKeys(Result, QLatin1String(place) + SearchWord);
    }
    // The loop above has already tried the exact name here. This pass adds entries that merely
    // contain the word, such as "Foo Suite" for "Foo", which LevelMatch allows at level 3 only.
    const QString arpCache = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\");
    for (const QString& A : SubKeyNames(arpCache)) {
        if (IsTimeout()) return;
        if (LevelMatch(A, SearchWord, SearchLevel)) AddSubKeys(Result, arpCache + A);
    }
}

void TSoftwareInfoExtractor::AnalyzeHKEY_CurrentUser(TStringList& Result, const QString& SearchWord) {
    static const char* const kPlaces[] = {
        "HKEY_CURRENT_USER\\Software\\",
        "HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentversion\\uninstall\\",
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start "
        "Menu\\Programs\\",
    };
    for (const char* place : kPlaces) {
        if (IsTimeout()) return;
        AddSubKeys(Result, QLatin1String(place) + SearchWord);
    }
}

// Event labels match by their beginning, so "FooOpen" and "FooClose" both belong to "Foo", whereas
// the key of the sound scheme must bear the exact name. The prefix match is loose, and
// ListSoftwaresRegData calls this from level 2 on only.
void TSoftwareInfoExtractor::AnalyzeSoundEffects(TStringList& Result, const QString& Software) {
    const QString labels = QStringLiteral("HKEY_CURRENT_USER\\AppEvents\\EventLabels\\");
    for (const QString& name : SubKeyNames(labels)) {
        if (IsTimeout()) return;
        if (Begins(name, Software)) AddSubKeys(Result, labels + name);
    }
    const QString schemes = QStringLiteral("HKEY_CURRENT_USER\\AppEvents\\Schemes\\Apps\\");
    for (const QString& name : SubKeyNames(schemes)) {
        if (IsTimeout()) return;
        if (Same(name, Software)) AddSubKeys(Result, schemes + name);
    }
}

void TSoftwareInfoExtractor::AnalyzeTwain(TStringList& Result, const QString& Software, int SearchLevel) {
    TFastRegistry reg(true, kCallerID);
    if (!reg.OpenKey(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                                    "StillImage\\Registered Applications"),
                     false))
        return;
    for (const QString& name : Names(reg, false)) {
        if (IsTimeout()) return;
        // The software is recognised by the value's data, but the line records the value's name,
        // which is what identifies the entry. At level 1 LevelMatch accepts nothing, so the search
        // finds nothing.
        if (LevelMatch(reg.ReadValueEx(name), Software, SearchLevel)) AddValueLine(Result, reg, name);
    }
}

void TSoftwareInfoExtractor::AnalyzeMUICache(TStringList& Result, const QString& MainExecutable,
                                             const QString& Software, bool PartialSearch) {
    TFastRegistry reg(true, kCallerID);
    if (!reg.OpenKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache"),
                     false))
        return;
    for (const QString& name : Names(reg, false)) {
        if (IsTimeout()) return;
        // Names with "@" are references to string resources, such as "@shell32.dll,-1234", and not
        // programs.
        if (name.contains(u'@')) continue;
        const QString data = reg.ReadValueEx(name);
        // The value's name is compared with MainExecutable exactly as given, so a bare file name
        // does not equal a full path. The data holds the display name and may match in part when
        // PartialSearch is set.
        const bool match = (!MainExecutable.isEmpty() && Same(name, MainExecutable)) ||
                           (!data.isEmpty() && Same(data, Software)) ||
                           (PartialSearch && Has(data, Software));
        if (match) AddValueLine(Result, reg, name);
    }
}

void TSoftwareInfoExtractor::AnalyzeOpenWithMenu(TStringList& Result, const QString& MainExecutable) {
    const QString M = ExtractFileNameNoExt(MainExecutable);
    // A main program with a generic name would claim entries of unrelated software, so the search
    // is given up. An empty name is refused for the same reason: it would equal each entry whose
    // program name comes out empty.
    if (M.isEmpty() || IsGenericSoftwareName(M)) return;
    const QString applications = QStringLiteral("HKEY_CLASSES_ROOT\\Applications\\");
    TFastRegistry reg(true, kCallerID);
    for (const QString& N : SubKeyNames(applications)) {
        if (IsTimeout()) return;
        if (!reg.OpenKey(applications + N + QStringLiteral("\\Shell"), false)) continue;
        QString program = reg.ReadValueEx(QStringLiteral("FriendlyCache"));
        // Without a cached name the key's own name serves: "foo.exe" becomes "foo" and is compared
        // with the main program's name, also without its ending.
        if (program.isEmpty()) program = N;
        if (Same(ExtractFileNameNoExt(program), M)) Result.Add(reg.CurrentFullPath());
        reg.CloseKey();
    }
}

void TSoftwareInfoExtractor::AnalyzeARPCache(TStringList& Result, const QString& MainExecutable,
                                             const QString& Software, bool PartialSearch) {
    const QString arpCache = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\");
    for (const QString& A : SubKeyNames(arpCache)) {
        if (IsTimeout()) return;
        // Entries named by a product code in braces carry no readable name to compare.
        if (A.contains(u'{')) continue;
        const bool match = (!MainExecutable.isEmpty() && Same(A, MainExecutable)) || Same(A, Software) ||
                           (PartialSearch && Has(A, Software));
        if (match) AddSubKeys(Result, arpCache + A);
    }
}

void TSoftwareInfoExtractor::AnalyzeCreateNewMenu(TStringList& Result, const QString& Author,
                                                  const QString& Software) {
    TFastRegistry reg(true, kCallerID);
    if (!reg.OpenKey(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                           "Discardable\\PostSetup\\ShellNew\\"),
            false))
        return;
    // Entries may begin with the software's name alone or with the publisher before it: for the
    // publisher "Foo" and the software "Bar", both "Bar Document" and "Foo Bar Document" match.
    const QString published = Author + u' ' + Software;
    for (const QString& name : Names(reg, false)) {
        if (IsTimeout()) return;
        if (name.isEmpty()) continue;
        if (Begins(name, Software) || Begins(name, published)) AddValueLine(Result, reg, name);
    }
}

void TSoftwareInfoExtractor::AnalyzeApprovedShellExtensions(TStringList& Result, const QString& Software) {
    TFastRegistry reg(true, kCallerID);
    if (!reg.OpenKey(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
                                    "Shell Extensions\\Approved\\"),
                     false))
        return;
    for (const QString& name : Names(reg, false)) {
        if (IsTimeout()) return;
        const QString data = reg.ReadValueEx(name);
        if (data.isEmpty() || !Begins(data, Software)) continue;
        AddValueLine(Result, reg, name);
        // The value's name is the class identifier of the extension and its data the description.
        // A name in braces therefore also leads to the registration of that class under CLSID.
        if (name.startsWith(u'{')) AddSubKeys(Result, QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\") + name);
    }
}

void TSoftwareInfoExtractor::AnalyzeRunKeys(TStringList& Result, const QString& Software, int SearchLevel) {
    static const char* const kPlaces[] = {
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
    };
    TFastRegistry reg(true, kCallerID);
    for (const char* place : kPlaces) {
        if (IsTimeout()) return;
        if (!reg.OpenKey(QLatin1String(place), false)) continue;
        for (const QString& name : Names(reg, false)) {
            if (IsTimeout()) return;
            // Judged by the name of the start entry, not by the command line in its data. A
            // missing place, such as RunServices on newer systems, is passed over.
            if (LevelMatch(name, Software, SearchLevel)) AddValueLine(Result, reg, name);
        }
        reg.CloseKey();
    }
}

void TSoftwareInfoExtractor::AnalyzeFileExtensions(TStringList& Result, const QString& MainExecutable,
                                                   const QString& Software, int SearchLevel) {
    // Branches of HKEY_CLASSES_ROOT that are containers or object kinds rather than file types.
    // AnalyzeHKEY_ClassesRoot walks several of them itself.
    static const char* const kNotFileTypes[] = {
        "Applications", "CLSID", "Interface", "AppID", "Software", "Installer", "drive",  "directory",
        "folder",       "file",  "*",         "http",  "https",    "ftp",       "classes"};
    const QString SoftwareShort = ExtractFileNameNoExt(MainExecutable);
    const QString ExeName = ExtractFileName(MainExecutable);
    // Both flags depend on the software alone, so they are worked out once before the loop over
    // what may be thousands of classes. They are passed on for the name and the short name; this
    // search can run at level 0 too.
    const bool SwSearch1 = IsSafeSoftwareName(Software);
    const bool SwSearch2 = IsSafeSoftwareName(SoftwareShort);
    const QStringList names = ClassRootNames();
    TFastRegistry reg(true, kCallerID);
    for (int i = 0; i < names.size(); ++i) {
        if (IsTimeout()) return;
        const QString& K = names[i];
        const QString Key = QStringLiteral("HKEY_CLASSES_ROOT\\") + K;
        bool skip = IsDangerousKey(Key);
        for (const char* other : kNotFileTypes) skip = skip || Same(K, QString::fromLatin1(other));
        if (!skip && !IsGenericSoftwareName(K)) {
            if (IsSoftwaresFileExtension(Key, MainExecutable, Software, SoftwareShort, SwSearch1, SwSearch2,
                                         SearchLevel)) {
                // When the file type belongs to the software, its key is taken whole. Otherwise
                // the type belongs to others, and only the sub-keys that the software has hung
                // into it are collected below.
                Result.Add(Key);
            } else {
                const auto opens = [&](const QString& Path) {
                    const bool open = reg.OpenKey(Path, false);
                    reg.CloseKey();
                    return open;
                };
                // The test for an empty ExeName is needed because the path would then end at
                // OpenWithList itself, and the entries of all other programs would be collected.
                if (!ExeName.isEmpty() && opens(Key + QStringLiteral("\\OpenWithList\\") + ExeName))
                    AddSubKeys(Result, Key + QStringLiteral("\\OpenWithList\\") + ExeName);
                const QString handlers = Key + QStringLiteral("\\shellex\\ContextMenuHandlers\\");
                // The handler named after the program is preferred; the one named after the
                // software is tried only when the first is absent.
                if (!ExeName.isEmpty() && opens(handlers + ExeName))
                    AddSubKeys(Result, handlers + ExeName);
                else if (opens(handlers + Software))
                    AddSubKeys(Result, handlers + Software);
                const QString dragDrop = Key + QStringLiteral("\\shellex\\DragDropHandlers\\") + Software;
                if (opens(dragDrop)) AddSubKeys(Result, dragDrop);
            }
        }
        // Counts skipped classes as well: with 25 names, progress is reported after the 10th and
        // the 20th.
        if ((i + 1) % 10 == 0) ReportOnProgress();
    }
}

void TSoftwareInfoExtractor::AnalyzeFileExtensions2(TStringList& Result, const QString& Software,
                                                    const QString& ExeName) {
    const QString path = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\");
    const QString root = QStringLiteral("HKEY_CURRENT_USER\\");
    TFastRegistry reg(true, kCallerID);
    for (const QString& E : SubKeyNames(root + path)) {
        if (IsTimeout()) return;
        // Tested with the root name: the test calls every path without one dangerous.
        if (IsDangerousKey(root + path + E) ||
            IsDangerousKey(root + path + E + QStringLiteral("\\OpenWithList")))
            continue;
        if (reg.OpenKey(root + path + E + QStringLiteral("\\OpenWithList"), false)) {
            // In OpenWithList the program's file name is the value's data, while in
            // OpenWithProgids below the value's name is the identifier. Hence the one loop reads
            // the data and the other compares names.
            for (const QString& name : Names(reg, false))
                if (Same(reg.ReadValueEx(name), ExeName)) AddValueLine(Result, reg, name);
            reg.CloseKey();
        }
        if (reg.OpenKey(root + path + E + QStringLiteral("\\OpenWithProgids"), false)) {
            for (const QString& name : Names(reg, false)) {
                // Accepts the usual forms of an identifier rather than any beginning: for "Foo"
                // these are "Foo", "Foo.Document.1", "Foofile", "Foodocument" and "Footemplate"
                // with whatever follows, but not "Foobar".
                const bool match = Same(name, Software) || Begins(name, Software + u'.') ||
                                   Begins(name, Software + QStringLiteral("file")) ||
                                   Begins(name, Software + QStringLiteral("document")) ||
                                   Begins(name, Software + QStringLiteral("template"));
                if (match) AddValueLine(Result, reg, name);
            }
            reg.CloseKey();
        }
    }
}

void TSoftwareInfoExtractor::AnalyzeCLSIDEntries(TStringList& Result, const QString& MainExecutable,
                                                 const QString& Software) {
    const QString classes = QStringLiteral("HKEY_CLASSES_ROOT\\CLSID\\");
    const QStringList names = SubKeyNames(classes);
    TFastRegistry reg(true, kCallerID);
    for (int i = 0; i < names.size(); ++i) {
        if (IsTimeout()) return;
        const QString key = classes + names[i];
        if (reg.OpenKey(key, false)) {
            // The empty value name reads the key's default value, which holds the readable name of
            // the class. Classes without one cannot be assigned and are skipped.
            const QString name = reg.ReadValueEx(QString());
            reg.CloseKey();
            if (!name.isEmpty() &&
                (Begins(name, Software) || (!MainExecutable.isEmpty() && Has(name, MainExecutable))))
                AddSubKeys(Result, key);
        }
        if ((i + 1) % 10 == 0) ReportOnProgress();
    }
}

// --- The ownership test --------------------------------------------------------

std::unique_ptr<TStringList> TSoftwareInfoExtractor::ListRegistryData_CACHED(const QString& RegKey,
                                                                             int MaxExecutionTime,
                                                                             bool IncludeFullPath) {
    const QString key = WithBackslash(RegKey);
    // The cache goes by the folded path alone, not by the time limit or the line form. Belongs
    // passes the same limit and form each time, so one entry per key is enough for it. A new
    // caller with another form would need a cache key that tells them apart.
    const QString folded = key.toLower();
    auto result = std::make_unique<TStringList>();
    result->SetDuplicates(dupAccept);
    const auto cached = DKBTS_Cache.constFind(folded);
    if (cached != DKBTS_Cache.cend()) {
        // The caller gets a list of its own, so Belongs can append a line to it without changing
        // the cached one.
        result->AddStrings(cached.value());
        return result;
    }
    ListKeyData(*result, key, IncludeFullPath, MaxExecutionTime, GetTickCount());
    // Unnamed default values and values without data leave empty lines. They would raise the line
    // count that Belongs divides by and so lower the share of hits. What is cached is the cleaned
    // list, even when the time limit cut it short.
    StringListDeleteEmptyLines(result.get());
    DKBTS_Cache.insert(folded, result->ToStringList());
    return result;
}

// Start is handed down unchanged, so the limit applies to the whole tree and not to each key.
// Values come first, then the names of the direct sub-keys, then their contents, which keeps the
// lines nearest the top within the first ones that Belongs judges.
void TSoftwareInfoExtractor::ListKeyData(TStringList& Lines, const QString& AKey, bool IncludeFullPath,
                                         int MaxSeconds, DWORD Start) {
    const QString key = WithBackslash(AKey);
    // Whole seconds are compared, so a limit of 2 still passes at 2999 ms and stops from 3000 ms
    // on. A limit of 0 means none.
    if (MaxSeconds > 0 && DWORD(GetTickCount() - Start) / 1000 > DWORD(MaxSeconds)) return;
    QStringList subKeys;
    {
        // The block ends this registry object before the recursion, so a deep tree does not keep
        // one for each level.
        TFastRegistry reg(true, kCallerID);
        if (!reg.OpenKey(key, false)) return;
        for (const QString& name : Names(reg, false)) {
            if (IncludeFullPath) {
                Lines.Add(key + kSeparator + name);
            } else {
                Lines.Add(name);
                Lines.Add(reg.ReadValueEx(name));
            }
        }
        subKeys = Names(reg, true);
    }
    for (const QString& name : subKeys) Lines.Add(name);
    for (const QString& name : subKeys) ListKeyData(Lines, key + name, IncludeFullPath, MaxSeconds, Start);
}

bool TSoftwareInfoExtractor::DoesKeyBelongToSoftware_CACHED(const QString& RegKey,
                                                            const QString& ASoftwareName) {
    const QString SoftwareName = SuperTrim(ASoftwareName, false, false);
    // The verdict follows from the cached lines alone, so it is kept with them.
    const QString question = RegKey + u'\n' + SoftwareName;
    const auto known = FVerdicts.constFind(question);
    if (known != FVerdicts.cend()) return known.value();
    const bool verdict = Belongs(RegKey, SoftwareName);
    FVerdicts.insert(question, verdict);
    return verdict;
}

bool TSoftwareInfoExtractor::Belongs(const QString& RegKey, const QString& SoftwareName) {
    const std::unique_ptr<TStringList> data =
        ListRegistryData_CACHED(RegKey, kOwnershipListingSeconds, false);
    // The key's own path is judged as well, as the last line. It also means the list holds at
    // least one line, so the division below cannot be by zero.
    data->Add(RegKey);
    int hits = 0;
    for (int i = 0; i < data->Count(); ++i) {
        if (i > kOwnershipLineLimit && hits <= 0) break;
        const QString& line = (*data)[i];
        const quint8 facts = LineFacts(line);
        // A line without usable text is not judged, but it still counts in the total that the
        // ratio is taken from.
        if (!(facts & kCounts)) continue;
        // A line that names no known software at all names no other one either.
        if ((facts & kNamesKnown) &&
            (IsKnownSoftwareName(line, SoftwareName) || ContainsKnownSoftwareName(line, SoftwareName)))
            hits -= 5;  // another software's name
        else if (facts & kNamesKnown)
            hits += 5;  // this software's own known name
        else if (Same(line, SoftwareName))
            hits += 1;
        else if (IsRegEntryRelatingTo(line, QString(), SoftwareName))
            hits += 1;
    }
    if (hits <= 0) return false;
    // Percentage of hits among all lines, converted to float first because an integer division
    // would give 0 for most keys.
    const float ratio = float(hits) / float(data->Count()) * 100.0f;
    // The fewer the hits, the larger the share they must have. One hit in 3 lines (33 %) is
    // enough, one in 4 (25 %) is not. Two hits pass in 9 lines (22 %) but not in 11 (18 %). Six
    // hits pass even in 5000 lines (0.12 %). A single known name of the software counts 5 and so
    // still needs more than 20 %.
    return (hits > 5 && ratio > 0.1f) || (hits > 1 && ratio > 20.0f) || (hits == 1 && ratio > 30.0f);
}

// Holds what can be said of a line whatever software is asked about, so the result can be reused
// for all names. The empty second argument excludes no known name; Belongs asks again with the
// software's own name excluded, and a line that then names no other must name the software itself.
quint8 TSoftwareInfoExtractor::LineFacts(const QString& Line) {
    const auto known = FLineFacts.constFind(Line);
    if (known != FLineFacts.cend()) return known.value();
    quint8 facts = 0;
    if (IsText(Line) && !IsGenericSoftwareName(Line)) {
        facts |= kCounts;
        if (IsKnownSoftwareName(Line, QString()) || ContainsKnownSoftwareName(Line, QString()))
            facts |= kNamesKnown;
    }
    FLineFacts.insert(Line, facts);
    return facts;
}

// --- The end of a listing ------------------------------------------------------

int TSoftwareInfoExtractor::LengthSort(const TStringList& List, int Index1, int Index2) {
    // Negative when the first line is shorter, which puts parent keys before the keys below them.
    return int(List[Index1].size() - List[Index2].size());
}

void TSoftwareInfoExtractor::FinalizeResultList(TStringList& Result, const QString& Software) {
    // Without other software to protect, the list keeps its lines and its order.
    if (FOtherInstalledSoftware.Count() == 0) return;
    QStringList others;
    for (int i = 0; i < FOtherInstalledSoftware.Count(); ++i)
        if (!Same(FOtherInstalledSoftware[i], Software)) others << FOtherInstalledSoftware[i].toLower();
    if (others.isEmpty()) return;
    // Shortest first, so that a parent is judged before its sub-keys and can pass its verdict on
    // to them.
    Result.CustomSort(&TSoftwareInfoExtractor::LengthSort);
    // The keys judged so far (lower case, with a trailing backslash) and their verdicts: a longer
    // key that holds a judged one takes its verdict.
    TFastStringList judged(false, true, false);
    // The object slot serves as a flag: this marker means delete, null means keep. The pointer is
    // only compared and must not be followed.
    const auto deleteMark = reinterpret_cast<void*>(quintptr(1));
    std::vector<bool> drop(std::size_t(Result.Count()), false);
    for (int i = 0; i < Result.Count(); ++i) {
        const QString& line = Result[i];
        const qsizetype colon = line.indexOf(u':');
        // Cutting at the colon gives all values of a key the same verdict as the key itself. The
        // trailing backslash stops "...\foo\" from being found in "...\foobar\". If "...\foo\" was
        // kept, "...\foo\bar\" is kept too, even when "bar" is another installed program.
        const QString key = WithBackslash((colon < 0 ? line : line.left(colon)).toLower().trimmed());
        const int known = StringListFastPosRev(&judged, key, false);
        bool verdict;
        if (known >= 0) {
            verdict = judged.Objects(known) == deleteMark;
        } else {
            verdict = false;
            for (const QString& other : others)
                if (Has(key, other)) {
                    verdict = true;
                    break;
                }
            int at = -1;
            if (!judged.Find(key, at)) {
                judged.Add(key);
                // The position is looked up again after the insertion, because the mark has to go
                // to the place where the key now stands.
                judged.Find(key, at);
                judged.PutObject(at, verdict ? deleteMark : nullptr);
            }
        }
        // Only noted here; the lines are removed after the loop so that the indexes stay valid
        // while it runs.
        drop[std::size_t(i)] = verdict;
    }
    QStringList kept;
    for (int i = 0; i < Result.Count(); ++i)
        if (!drop[std::size_t(i)]) kept << Result[i];
    Result.Clear();
    Result.AddStrings(kept);
}

void TSoftwareInfoExtractor::FilterSoftwareEntryList(TStringList& List) {
    for (int i = 0; i < List.Count(); ++i) {
        // A copy and not a reference, because Put below replaces this very entry.
        const QString line = List[i];
        const qsizetype at = line.indexOf(kSeparator);
        QString key = at < 0 ? line : Trim(QStringView(line).left(at));
        const QString value = at < 0 ? QString() : Trim(QStringView(line).mid(at + kSeparator.size()));
        key = Trim(key);
        if (!key.isEmpty() && key.endsWith(u'\\')) {
            // With the backslash gone, "...\Foo\" and "...\Foo" become the same line, as do their
            // forms with a value name. Lines without the backslash are left exactly as they are.
            key.chop(1);
            List.Put(i, value.isEmpty() ? key : key + kSeparator + value);
        }
    }
    QStringList kept;
    for (int i = 0; i < List.Count(); ++i) {
        const QString& line = List[i];
        const qsizetype at = line.indexOf(kSeparator);
        // Only the key part is tested here, so the value's name has no influence on the verdict.
        if (!IsDangerousKey(at < 0 ? line : Trim(QStringView(line).left(at)))) kept << line;
    }
    List.Clear();
    List.AddStrings(kept);
    // Has to come last: lines that differed only in a trailing backslash are equal only after the
    // first loop.
    StringList_DeleteDupes(&List);
}
