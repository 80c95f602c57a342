#pragma once
// The trace log. The program keeps one, handed in by the application core:
// an inert log named "pseudo" when the debug mode is off, and none at all in
// debug mode, so in this program nothing is ever recorded or written. A log
// with another name records time-stamped lines and writes them as one HTML
// page into its save folder.
//
// Every entry point first asserts that it runs on the main thread, whatever
// the log's state: a trace call from a worker thread is a failed assertion
// even when there is no log. Call DebugLogEntry rather than a member of the
// global log, which may be absent.
#include <QString>
#include <functional>
#include <memory>

#include "foundation/fast_cache.h"
#include "foundation/fast_string_list.h"
#include "foundation/ignore_list.h"

class TDebugLog {
public:
    using TCallBack = std::function<void(TDebugLog* Sender, const QString& Entry)>;

    // The name "pseudo" gives the inert log. Another name records; its page is
    // saved into the desktop folder, or the program's folder when the desktop
    // folder does not exist.
    TDebugLog(const QString& Filename, bool AutoLogFileSave);
    // A recording log records "Self.Free" and saves once more.
    ~TDebugLog();
    TDebugLog(const TDebugLog&) = delete;
    TDebugLog& operator=(const TDebugLog&) = delete;

    void AddLogEntry(const QString& Entry);
    void AddInfoEntry(const QString& Entry);
    // An empty Filename is the log's own name; a name without a folder goes
    // into the save folder. The page replaces the file as a whole.
    void SaveToFile(const QString& Filename);
    // Filter words separated by "|"; then only entries holding one are recorded.
    void SetFilter(const QString& Filter);
    void ProgramStarted() { FProgStarting = false; }

    const QString& Product() const { return FProduct; }
    void SetProduct(const QString& Value) { FProduct = Value; }
    const TCallBack& CallBack() const { return FCallBack; }
    void SetCallBack(TCallBack Value) { FCallBack = std::move(Value); }

    bool IsPseudo() const { return FPseudo; }
    const QString& SaveDir() const { return FSaveDir; }
    // The recorded lines, each an HTML table row.
    const TFastStringList& Items() const { return FItems; }

private:
    friend void DebugLogEntry(const QString& Entry);
    void Record(const QString& Entry);
    QString BuildPage() const;

    QString FSaveDir;
    TFastStringList FItems;
    TFastStringList FInfoItems;
    TFastAntiDupe FLastItems;
    bool FSaving = false;
    DWORD FLastSaveTime = 0;
    QString FFilename;
    bool FPseudo;
    DWORD FSaveInterval = 1000;
    QString FProduct = QStringLiteral("{product}");
    bool FAutoLogFileSave;
    bool FLock = false;
    bool FLock2 = false;
    TFastStringList FFilters;
    TIgnoreList FFiltersIL;
    TCallBack FCallBack;
    TIgnoreList FIgnoreList;
    bool FProgStarting = true;
};

// The program's log for its mode, as the core creates it at start-up: the
// inert "pseudo" log when the debug mode is off, and none in debug mode.
std::unique_ptr<TDebugLog> CreateProgramDebugLog(bool DebugMode);

// The program's log as the core handed it in; null when there is none (the
// debug mode). The core keeps ownership.
TDebugLog* DebugLog();
void SetDebugLog(TDebugLog* Log);
// AddLogEntry on the program's log: the main-thread check, then nothing more
// when there is no log.
void DebugLogEntry(const QString& Entry);

// Deletes "debug.log" in the program's folder (a Windows path of the machine),
// if it is there; any failure is ignored. Run once at every start.
void DeleteStartupDebugLog(const QString& ProgramDir);
