/*
 * Collects trace entries as HTML table rows and writes them out as one complete page. An entry
 * passes the thread check, then the filters, the ignored words and the recent-entry check in
 * Record, becomes a coloured row and may trigger a save. SaveToFile builds the page anew from all
 * rows each time. The flags FLock, FLock2 and FSaving stop nested calls on the main thread; they
 * are no protection between threads, which is why the public entry points check the thread first.
 */
#include "foundation/debug_log.h"

#include <QStringList>

#include "foundation/assert_unit.h"
#include "foundation/core_services.h"
#include "foundation/fast_string_utils.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/registry_api.h"
#include "platform/threads.h"

namespace {

const QString kPseudo = QStringLiteral("pseudo");

// An entry matching one of these is dropped by Record and never reaches the page.
const char16_t* const kIgnoredWords[] = {u"function _x(",     u"function _z(",
                                         u"jointwonumbers",   u"unittest",
                                         u"zq88hx.exe",       u"safefileexists(",
                                         u"isvalidfilename(", u"getfilesize(",
                                         u"ttestenvironment", u"idle",
                                         u"custwindowproc",   u"onresize",
                                         u"onpaint",          u"iswindowstillvisible",
                                         u"onupdatescreen",   u"statusbarhidertimer",
                                         u"formpaint",        u"formactivate",
                                         u"formresize"};

// One of these anywhere in an entry takes away its error class, even when "exception" or "abort"
// is there too.
const char16_t* const kHarmlessErrorWords[] = {
    u"fixregistryerror", u"var error",    u"errorgrouping", u"ffounderrors", u"expanderror", u"expand error",
    u"regerrors=",       u"regerrorsss=", u"regerrorss=",   u"fix error",    u" errors.",    u" ferrors.",
    u" error.",          u" ferror.",     u"errors =",      u"errorss ="};

TDebugLog* GDebugLog = nullptr;

bool OnMainThread(const QString& Routine) {
    return AssertEx(GetCurrentThreadId(), MainThreadId(), true, Routine);
}

bool Holds(const QString& Text, QStringView Word) {
    // Positions count from 1, and 0 means not found.
    return FastPosEx(Word, Text) > 0;
}

template <std::size_t N>
bool HoldsAny(const QString& Text, const char16_t* const (&Words)[N]) {
    for (const char16_t* word : Words)
        if (Holds(Text, QStringView(word))) return true;
    return false;
}

// The class of a trace row, chosen from its words.
QString RowClass(const QString& Entry) {
    // The tests run in order and the first match wins: "core: abort" becomes "error", not "core",
    // while "fix error" is let through here and ends without a class.
    const bool isError = Holds(Entry, u"error") || Holds(Entry, u"exception") || Holds(Entry, u"abort") ||
                         Holds(Entry, u"result = nil") || Holds(Entry, u"result = false");
    if (isError && !HoldsAny(Entry, kHarmlessErrorWords)) return QStringLiteral("error");
    if ((Holds(Entry, u"start:") || Holds(Entry, u"end:")) &&
        (Holds(Entry, u"procedure") || Holds(Entry, u"function")))
        return QStringLiteral("function");
    // Both phrases contain a colon, so the quick character test spares the search for entries
    // without one.
    if (Entry.contains(u':') && Holds(Entry, u"unit testing:")) return QStringLiteral("unittesting");
    if (Entry.contains(u':') && Holds(Entry, u"tinfobox:addtext -")) return QStringLiteral("infobox");
    if (FastPosEx(u"core:", Entry) == 1 || Holds(Entry, u"app ")) return QStringLiteral("core");
    return {};
}

QString HtmlRow(const QString& Stamp, const QString& Entry) {
    const QString cls = RowClass(Entry);
    const QString cell =
        cls.isEmpty() ? QStringLiteral("<td>") : QStringLiteral("<td class=\"%1\">").arg(cls);
    // Entry is joined on rather than passed through arg, so a "%1" inside it stays as it is.
    return QStringLiteral("<tr>") + cell + QStringLiteral("<span class=\"datestamp\">[") + Stamp +
           QStringLiteral("]</span>  &nbsp;-&nbsp;  ") + Entry + QStringLiteral("</td></tr>");
}

QString AddBackslash(const QString& Dir) {
    // An empty folder stays empty, because an empty FSaveDir is what switches recording and saving
    // off.
    return Dir.isEmpty() || Dir.endsWith(u'\\') ? Dir : Dir + u'\\';
}

bool DirExists(const QString& Dir) {
    const DWORD attributes = GetFileAttributesW(Dir);
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test, so it is ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The current user's desktop folder from the shell-folders key; empty when unknown.
QString DesktopDir() {
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER,
                      QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
                      0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    QString dir;
    // The first query passes no buffer and only fetches type and size. The size is in bytes, so a
    // single UTF-16 unit needs 2.
    if (RegQueryValueExW(key, QStringLiteral("Desktop"), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size >= 2) {
        QByteArray data(qsizetype(size), '\0');
        if (RegQueryValueExW(key, QStringLiteral("Desktop"), nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS) {
            // The stored size normally counts the closing null: "C:\D" takes 10 bytes, giving 5
            // units, and the loop below trims them to 4.
            dir =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), qsizetype(size / 2));
            while (dir.endsWith(QChar(0))) dir.chop(1);
        }
    }
    RegCloseKey(key);
    return dir;
}

}  // namespace

TDebugLog::TDebugLog(const QString& Filename, bool AutoLogFileSave)
    : FItems(),
      FLastItems(false, 20, FAST_CACHE_NO_LIMIT),
      FFilename(Filename),
      FPseudo(Filename == kPseudo),
      FAutoLogFileSave(AutoLogFileSave),
      FFilters(false, true, false),
      FFiltersIL(false),
      FIgnoreList(false) {
    if (FPseudo) return;  // never saves, so it needs no folder
    const QString desktop = DesktopDir();
    // Falls back to the program's folder, whose default is empty; in that case the log records and
    // saves nothing.
    FSaveDir = AddBackslash(!desktop.isEmpty() && DirExists(desktop) ? desktop : CoreServices().ProgramDir());
    for (const char16_t* word : kIgnoredWords) FIgnoreList.AddData(QStringView(word), false);
}

TDebugLog::~TDebugLog() {
    if (FPseudo) return;
    AddLogEntry(QStringLiteral("Self.Free"));
    // Saved explicitly, since the entry above triggers a save only when automatic saving is on and
    // one is due.
    SaveToFile(QString());
}

void TDebugLog::AddLogEntry(const QString& Entry) {
    if (!OnMainThread(QStringLiteral("AddLogEntry"))) return;
    Record(Entry);
}

// Expects the caller to have checked the thread, as AddLogEntry and DebugLogEntry do.
void TDebugLog::Record(const QString& Entry) {
    if (FLock || FPseudo || FSaveDir.isEmpty()) return;
    // Without filters every entry passes; with filters, only those that match one.
    if (FFilters.Count() > 0 && !FFiltersIL.Query(QStringView(Entry))) return;
    if (FIgnoreList.Query(QStringView(Entry))) return;
    if (FLastItems.Query(Entry)) return;
    // Remembered only after passing the tests above, so rejected entries don't push out ones that
    // were recorded.
    FLastItems.Add(Entry);

    // The callback may log again; the nested call returns at once instead of recursing, and its
    // entry is dropped.
    FLock = true;
    FItems.Add(HtmlRow(PlatformNow().toString(QStringLiteral("hh:mm:ss:zzz")), Entry));
    if (FCallBack) FCallBack(this, Entry);
    FLock = false;

    // The unsigned difference survives the wrap of the tick counter: from 0xFFFFFF00 to 0x00000100
    // it is 0x200, or 512 ms.
    const bool due = FProgStarting || DWORD(GetTickCount() - FLastSaveTime) > FSaveInterval;
    if (!FSaving && due && FAutoLogFileSave) SaveToFile(QString());
}

void TDebugLog::AddInfoEntry(const QString& Entry) {
    if (!OnMainThread(QStringLiteral("AddInfoEntry"))) return;
    if (FLock2 || FPseudo) return;
    FLock2 = true;
    FInfoItems.Add(QStringLiteral("<tr><td>") + Entry + QStringLiteral("</td></tr>"));
    FLock2 = false;
}

void TDebugLog::SetFilter(const QString& Filter) {
    FFilters.Clear();
    // "Foo||Bar" gives "foo" and "bar". An empty Filter leaves no words, which turns filtering
    // off.
    for (const QString& part : Filter.split(u'|', Qt::SkipEmptyParts)) {
        QString word = part;
        for (QChar& c : word) c = QChar(LowerAscii(c.unicode()));
        FFilters.Add(word);
    }
    // Comes after the loop, so the matcher is set from the complete word list.
    FFiltersIL.SetData(&FFilters, false);
}

QString TDebugLog::BuildPage() const {
    const QString stamp = PlatformNow().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    QStringList page;
    page << QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">")
         << QStringLiteral("<html><head>")
         << QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">")
         << QStringLiteral("<meta name=\"generator\" content=\"%1\">").arg(FProduct)
         << QStringLiteral("<meta name=\"date\" content=\"%1\">").arg(stamp)
         << QStringLiteral("<title>DebugLog of %1</title>").arg(FProduct)
         << QStringLiteral(
                "<style type=\"text/css\">.datestamp{color:#808080} .core{color:#000080} "
                ".function{color:#008080} .entrypoint{font-weight:bold} .error{color:#c00000} "
                ".green{color:#008000} .infobox{color:#800080} .unittesting{color:#808000}</style>")
         << QStringLiteral("</head><body>") << QStringLiteral("<h1>Debug Log of %1</h1>").arg(FProduct)
         << QStringLiteral("<p>Generated %1</p>").arg(stamp);
    // The system table appears only from ten info lines upward; with fewer, they are left out of
    // the page.
    if (FInfoItems.Count() > 9) {
        page << QStringLiteral("<h2>System Info:</h2>") << QStringLiteral("<table>");
        page << FInfoItems.ToStringList() << QStringLiteral("</table>");
    }
    page << QStringLiteral("<h2>Program Execution Log:</h2>") << QStringLiteral("<table>");
    page << FItems.ToStringList();
    page << QStringLiteral("</table>") << QStringLiteral("<p>[END OF FILE]</p>")
         << QStringLiteral("</body></html>");
    return page.join(QStringLiteral("\r\n"));
}

void TDebugLog::SaveToFile(const QString& Filename) {
    if (!OnMainThread(QStringLiteral("SaveToFile"))) return;
    if (FPseudo || FSaving || FSaveDir.isEmpty()) return;
    // While this is set, Record still adds rows but starts no second save.
    FSaving = true;
    QString target = Filename.isEmpty() ? FFilename : Filename;
    // A bare name goes into the save folder; a name with a backslash is taken as a path of its
    // own.
    if (!target.contains(u'\\')) target = FSaveDir + target;
    // UTF-8 to match the charset the page declares.
    WriteWholeFileAtomic(target, BuildPage().toUtf8());
    FLastSaveTime = GetTickCount();
    FSaving = false;
}

std::unique_ptr<TDebugLog> CreateProgramDebugLog(bool DebugMode) {
    // The result is null in debug mode, so callers must test it. Otherwise they get a log that
    // accepts calls but keeps and writes nothing.
    if (DebugMode) return nullptr;
    return std::make_unique<TDebugLog>(kPseudo, false);
}

TDebugLog* DebugLog() {
    return GDebugLog;
}

void SetDebugLog(TDebugLog* Log) {
    // Only the pointer is kept, not ownership: whoever destroys the log must first set another one
    // or null.
    GDebugLog = Log;
}

void DebugLogEntry(const QString& Entry) {
    // The thread is checked even when no log is installed, so a call from a worker is reported
    // either way.
    if (!OnMainThread(QStringLiteral("AddLogEntry"))) return;
    if (GDebugLog) GDebugLog->Record(Entry);
}

void DeleteStartupDebugLog(const QString& ProgramDir) {
    // An empty folder would otherwise give "\debug.log", a file in the root of the current drive.
    if (ProgramDir.isEmpty()) return;
    QString dir = ProgramDir;
    while (dir.endsWith(u'\\')) dir.chop(1);
    // With its trailing backslashes cut, "C:\App\\" and "C:\App" both give "C:\App\debug.log".
    const QString file = dir + QStringLiteral("\\debug.log");
    const DWORD attributes = GetFileAttributesW(file);
    // Nothing is deleted when the file is missing or the name belongs to a folder.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    DeleteFileW(file);
}
