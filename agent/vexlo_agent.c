/* The machine's agent: a small console program run by Wine inside the
 * machine's prefix. It answers the launcher's and the window table's
 * questions on its standard input and output, one request a line:
 *
 *   request:  <id> <verb>[\t<argument>]...
 *   answer:   =<id> ok <n>          followed by n lines of records
 *             =<id> err <code> <text>
 *
 * Fields inside a record are separated by tabs; a tab, a line break or a
 * backslash inside a text is written \t, \n, \r or \\. The first line the
 * agent writes is "VEXLO-AGENT <version> <own process id>". Since version 2 a
 * window's control id and extended style in a walk are those it had when the
 * agent first saw it (the rest of its record is read afresh on every walk).
 */
#define WIN32_LEAN_AND_MEAN
#ifndef UNICODE
#define UNICODE
#endif
#define _UNICODE
#include <windows.h>
#include <psapi.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define AGENT_VERSION 4
#define MAX_LINE (1 << 16)
#define MAX_TEXT 1024
#define MAX_WINDOWS 40000
#define MAX_PROCESSES 4096
#define MAX_STARTED 256
#define MAX_CACHED_MODULES 256

/* ---- output ---------------------------------------------------------- */

static HANDLE GOut;
static char* GBuf;
static size_t GLen, GCap;

static void Put(const char* Bytes, size_t Length) {
    if (GLen + Length > GCap) {
        size_t cap = GCap ? GCap : 65536;
        while (cap < GLen + Length) cap *= 2;
        char* grown = (char*)realloc(GBuf, cap);
        if (!grown) return;
        GBuf = grown;
        GCap = cap;
    }
    memcpy(GBuf + GLen, Bytes, Length);
    GLen += Length;
}

static void PutS(const char* Text) { Put(Text, strlen(Text)); }

static void PutF(const char* Format, ...) {
    char line[512];
    va_list args;
    va_start(args, Format);
    int n = vsnprintf(line, sizeof line, Format, args);
    va_end(args);
    if (n > 0) Put(line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
}

/* A wide text as UTF-8, escaped. */
static void PutW(const WCHAR* Text, int Length) {
    char utf8[8];
    for (int i = 0; i < Length; ++i) {
        WCHAR c = Text[i];
        if (c == L'\t') PutS("\\t");
        else if (c == L'\n') PutS("\\n");
        else if (c == L'\r') PutS("\\r");
        else if (c == L'\\') PutS("\\\\");
        else {
            int units = (c >= 0xD800 && c <= 0xDBFF && i + 1 < Length) ? 2 : 1;
            int n = WideCharToMultiByte(CP_UTF8, 0, Text + i, units, utf8, sizeof utf8, NULL, NULL);
            if (n > 0) Put(utf8, (size_t)n);
            i += units - 1;
        }
    }
}

static void Flush(void) {
    size_t done = 0;
    while (done < GLen) {
        DWORD wrote = 0;
        if (!WriteFile(GOut, GBuf + done, (DWORD)(GLen - done), &wrote, NULL) || wrote == 0) break;
        done += wrote;
    }
    GLen = 0;
}

/* An answer's records are gathered first, so that the header can count them. */
static char* GBody;
static size_t GBodyLen, GBodyCap;
static int GRecords;

static void BeginRecords(void) {
    GRecords = 0;
    GLen = 0;
}

static void EndRecord(void) {
    PutS("\n");
    ++GRecords;
}

static void Answer(const char* Id) {
    /* The records sit in GBuf; the header goes before them. */
    char header[64];
    int n = snprintf(header, sizeof header, "=%s ok %d\n", Id, GRecords);
    size_t body = GLen;
    if (GBodyCap < body) {
        char* grown = (char*)realloc(GBody, body);
        if (!grown) return;
        GBody = grown;
        GBodyCap = body;
    }
    memcpy(GBody, GBuf, body);
    GBodyLen = body;
    GLen = 0;
    Put(header, (size_t)n);
    Put(GBody, GBodyLen);
    Flush();
}

static void Fail(const char* Id, DWORD Code, const char* Text) {
    GLen = 0;
    PutF("=%s err %lu %s\n", Id, (unsigned long)Code, Text);
    Flush();
}

/* ---- input ----------------------------------------------------------- */

static HANDLE GIn;
static char GIn_buf[MAX_LINE * 2];
static size_t GInLen;

/* One line without its end; 0 at the end of input. A line too long is cut. */
static int ReadLine(char* Line, size_t Room) {
    for (;;) {
        char* end = memchr(GIn_buf, '\n', GInLen);
        if (end || GInLen == sizeof GIn_buf) {
            size_t length = end ? (size_t)(end - GIn_buf) : GInLen;
            size_t copy = length < Room - 1 ? length : Room - 1;
            memcpy(Line, GIn_buf, copy);
            Line[copy] = 0;
            if (copy && Line[copy - 1] == '\r') Line[copy - 1] = 0;
            size_t used = end ? length + 1 : length;
            memmove(GIn_buf, GIn_buf + used, GInLen - used);
            GInLen -= used;
            return 1;
        }
        DWORD got = 0;
        if (!ReadFile(GIn, GIn_buf + GInLen, (DWORD)(sizeof GIn_buf - GInLen), &got, NULL) || got == 0)
            return 0;
        GInLen += got;
    }
}

/* Splits at tabs in place; the number of fields. */
static int Split(char* Text, char** Fields, int Most) {
    int n = 0;
    if (!*Text) return 0;
    Fields[n++] = Text;
    for (char* p = Text; *p && n < Most; ++p)
        if (*p == '\t') {
            *p = 0;
            Fields[n++] = p + 1;
        }
    return n;
}

static WCHAR* Wide(const char* Utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, Utf8, -1, NULL, 0);
    WCHAR* text = (WCHAR*)calloc((size_t)(n > 0 ? n : 1), sizeof(WCHAR));
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, Utf8, -1, text, n);
    /* Undo the escapes. */
    WCHAR* out = text;
    for (WCHAR* in = text; *in; ++in) {
        if (*in == L'\\' && in[1]) {
            ++in;
            *out++ = *in == L't' ? L'\t' : *in == L'n' ? L'\n' : *in == L'r' ? L'\r' : *in;
        } else {
            *out++ = *in;
        }
    }
    *out = 0;
    return text;
}

static ULONGLONG Number(const char* Text) { return _strtoui64(Text, NULL, 0); }

/* ---- processes ------------------------------------------------------- */

typedef LONG(WINAPI* TQueryInformationProcess)(HANDLE, int, PVOID, ULONG, PULONG);
static TQueryInformationProcess GQueryInformation;

typedef struct {
    PVOID Reserved1;
    PVOID PebBaseAddress;
    PVOID Reserved2[2];
    ULONG_PTR UniqueProcessId;
    ULONG_PTR InheritedFromUniqueProcessId;
} TBasicInformation;

static ULONGLONG Creation(HANDLE Process) {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(Process, &created, &ended, &kernel, &user)) return 0;
    return ((ULONGLONG)created.dwHighDateTime << 32) | created.dwLowDateTime;
}

static DWORD ParentOf(HANDLE Process) {
    TBasicInformation info;
    ULONG size = 0;
    if (!GQueryInformation || GQueryInformation(Process, 0, &info, sizeof info, &size) != 0) return 0;
    return (DWORD)info.InheritedFromUniqueProcessId;
}

static void AnswerProcesses(const char* Id) {
    static DWORD pids[MAX_PROCESSES];
    DWORD bytes = 0;
    if (!EnumProcesses(pids, sizeof pids, &bytes)) {
        Fail(Id, GetLastError(), "EnumProcesses failed");
        return;
    }
    BeginRecords();
    WCHAR path[MAX_PATH * 4];
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pids[i]);
        DWORD size = MAX_PATH * 4;
        path[0] = 0;
        ULONGLONG created = 0;
        DWORD parent = 0;
        if (process) {
            if (!QueryFullProcessImageNameW(process, 0, path, &size)) size = 0;
            created = Creation(process);
            parent = ParentOf(process);
            CloseHandle(process);
        } else {
            size = 0;
        }
        PutF("%lu\t%lu\t%llu\t", (unsigned long)pids[i], (unsigned long)parent, created);
        PutW(path, (int)size);
        EndRecord();
    }
    Answer(Id);
}

typedef struct {
    DWORD Pid;
    ULONGLONG Created;
    DWORD WalkedAt;
    char* Records; /* the answer's lines, as they were written */
    size_t Length;
    int Count;
} TModuleCache;

static TModuleCache GModules[MAX_CACHED_MODULES];

static void AnswerModules(const char* Id, DWORD Pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, Pid);
    if (!process) {
        Fail(Id, GetLastError(), "the process cannot be opened");
        return;
    }
    ULONGLONG created = Creation(process);
    DWORD now = GetTickCount();
    TModuleCache* slot = NULL;
    TModuleCache* oldest = &GModules[0];
    for (int i = 0; i < MAX_CACHED_MODULES; ++i) {
        if (GModules[i].Pid == Pid && GModules[i].Created == created) slot = &GModules[i];
        if (GModules[i].WalkedAt < oldest->WalkedAt || !GModules[i].Records) oldest = &GModules[i];
    }
    if (slot && slot->Records && now - slot->WalkedAt < 1000) {
        CloseHandle(process);
        BeginRecords();
        Put(slot->Records, slot->Length);
        GRecords = slot->Count;
        Answer(Id);
        return;
    }
    if (!slot) slot = oldest;
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!EnumProcessModulesEx(process, modules, sizeof modules, &needed, LIST_MODULES_ALL)) {
        DWORD error = GetLastError();
        CloseHandle(process);
        Fail(Id, error, "the modules cannot be listed");
        return;
    }
    BeginRecords();
    WCHAR path[MAX_PATH * 4];
    DWORD count = needed / sizeof(HMODULE);
    if (count > 1024) count = 1024;
    for (DWORD i = 0; i < count; ++i) {
        DWORD n = GetModuleFileNameExW(process, modules[i], path, MAX_PATH * 4);
        if (n == 0) continue;
        PutW(path, (int)n);
        EndRecord();
    }
    CloseHandle(process);
    free(slot->Records);
    slot->Records = (char*)malloc(GLen ? GLen : 1);
    if (slot->Records) memcpy(slot->Records, GBuf, GLen);
    slot->Length = GLen;
    slot->Count = GRecords;
    slot->Pid = Pid;
    slot->Created = created;
    slot->WalkedAt = now;
    Answer(Id);
}

/* ---- started processes ------------------------------------------------ */

typedef struct {
    DWORD Pid;
    HANDLE Process;
} TStarted;

static TStarted GStarted[MAX_STARTED];

static TStarted* Started(DWORD Pid) {
    for (int i = 0; i < MAX_STARTED; ++i)
        if (GStarted[i].Process && GStarted[i].Pid == Pid) return &GStarted[i];
    return NULL;
}

/* The program file may be named beside the command line (its full path as
 * this 64-bit process sees it); the command line is then passed as it is. */
static void AnswerStart(const char* Id, const char* Folder, const char* CommandLine, const char* Program) {
    TStarted* slot = NULL;
    for (int i = 0; i < MAX_STARTED && !slot; ++i)
        if (!GStarted[i].Process) slot = &GStarted[i];
    if (!slot) {
        Fail(Id, ERROR_NOT_ENOUGH_MEMORY, "too many programs started");
        return;
    }
    WCHAR* folder = Wide(Folder);
    WCHAR* line = Wide(CommandLine);
    WCHAR* program = Program && Program[0] ? Wide(Program) : NULL;
    STARTUPINFOW startup;
    PROCESS_INFORMATION info;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    BOOL ok = CreateProcessW(program, line, NULL, NULL, FALSE, CREATE_NEW_CONSOLE, NULL,
                             folder[0] ? folder : NULL, &startup, &info);
    DWORD error = GetLastError();
    free(folder);
    free(line);
    free(program);
    if (!ok) {
        Fail(Id, error, "CreateProcessW failed");
        return;
    }
    CloseHandle(info.hThread);
    slot->Pid = info.dwProcessId;
    slot->Process = info.hProcess;
    BeginRecords();
    PutF("%lu\t%lu\t%llu", (unsigned long)info.dwProcessId, (unsigned long)info.dwThreadId,
         Creation(info.hProcess));
    EndRecord();
    Answer(Id);
}

static void AnswerWait(const char* Id, DWORD Pid, DWORD Milliseconds) {
    TStarted* started = Started(Pid);
    if (!started) {
        Fail(Id, ERROR_INVALID_HANDLE, "not a process the agent started");
        return;
    }
    if (Milliseconds > 5000) Milliseconds = 5000;
    DWORD result = WaitForSingleObject(started->Process, Milliseconds);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(started->Process, &code);
    BeginRecords();
    PutF("%lu\t%lu", (unsigned long)result, (unsigned long)code);
    EndRecord();
    Answer(Id);
}

static void AnswerIdle(const char* Id, DWORD Pid) {
    TStarted* started = Started(Pid);
    if (!started) {
        Fail(Id, ERROR_INVALID_HANDLE, "not a process the agent started");
        return;
    }
    DWORD result = WaitForInputIdle(started->Process, 0);
    BeginRecords();
    PutF("%lu", (unsigned long)result);
    EndRecord();
    Answer(Id);
}

static void AnswerKill(const char* Id, DWORD Pid, DWORD Code) {
    TStarted* started = Started(Pid);
    HANDLE process = started ? started->Process : OpenProcess(PROCESS_TERMINATE, FALSE, Pid);
    if (!process) {
        Fail(Id, GetLastError(), "the process cannot be opened");
        return;
    }
    BOOL ok = TerminateProcess(process, Code);
    DWORD error = GetLastError();
    if (ok) WaitForSingleObject(process, 2000);
    if (!started) CloseHandle(process);
    if (!ok) {
        Fail(Id, error, "TerminateProcess failed");
        return;
    }
    BeginRecords();
    Answer(Id);
}

static void AnswerRelease(const char* Id, DWORD Pid) {
    TStarted* started = Started(Pid);
    if (started) {
        CloseHandle(started->Process);
        started->Process = NULL;
        started->Pid = 0;
    }
    BeginRecords();
    Answer(Id);
}

/* ---- windows ---------------------------------------------------------- */

/* Every read of another process's window is a question to Wine's server,
 * tens of microseconds each, so a walk asks as few as it can. What does not
 * change while a window lives is kept from one walk to the next: its process
 * and thread, its class, and (as first seen) its control id and extended
 * style, and a progress bar's state record. The text, the style, the frame,
 * a button's check, a progress bar's state and a top-level window's hung
 * state are read on every walk, so a change between two walks is always
 * seen. The tree is followed with GetWindow, one question a step, where
 * EnumChildWindows asks about three for every window. */

static int GWindowCount;

/* A walk of many windows takes seconds, more on a busy machine, and longer
 * still while a program makes windows by the thousand: Wine's server serves
 * both. So that the other side can tell a long walk from a stuck agent, the
 * walk says every half second that it is still at work, with a line "~<id>"
 * of its own before the answer. */
#define SIGN_EVERY_MS 500
static char GWalkId[32];
static DWORD GSignAt;

static void StillWorking(void) {
    if ((GWindowCount & 63) != 0 || GetTickCount() - GSignAt < SIGN_EVERY_MS) return;
    char line[40];
    int n = snprintf(line, sizeof line, "~%s\n", GWalkId);
    DWORD wrote = 0;
    for (int done = 0; n > 0 && done < n; done += (int)wrote)
        if (!WriteFile(GOut, line + done, (DWORD)(n - done), &wrote, NULL) || wrote == 0) break;
    GSignAt = GetTickCount();
}

/* The threads that did not answer a message in time during the current walk. */
#define MAX_SILENT 64
static DWORD GSilent[MAX_SILENT];
static int GSilentCount;

static BOOL Silent(DWORD Tid) {
    for (int i = 0; i < GSilentCount; ++i)
        if (GSilent[i] == Tid) return TRUE;
    return GSilentCount >= MAX_SILENT;
}

static void Silence(DWORD Tid) {
    if (GSilentCount < MAX_SILENT) GSilent[GSilentCount++] = Tid;
}

/* Whether a thread's windows are hung, asked once a walk for each thread. */
#define MAX_HUNG_THREADS 64
static struct {
    DWORD Tid;
    BOOL Hung;
} GHung[MAX_HUNG_THREADS];
static int GHungCount;

static BOOL Hung(HWND Window, DWORD Tid) {
    for (int i = 0; i < GHungCount; ++i)
        if (GHung[i].Tid == Tid) return GHung[i].Hung;
    BOOL hung = IsHungAppWindow(Window);
    if (GHungCount < MAX_HUNG_THREADS) {
        GHung[GHungCount].Tid = Tid;
        GHung[GHungCount].Hung = hung;
        ++GHungCount;
    }
    return hung;
}

/* A progress bar of Wine's common controls keeps its state in a record its
 * window's extra bytes point at: the window's own handle, then the position,
 * the low and the high end. Read from the process's memory when the record
 * names the window, which costs no message; asked by messages otherwise.
 * A process's reading handle is kept while its progress bars are read. */
typedef struct {
    DWORD Pid;
    HANDLE Process;
    DWORD Walk; /* the last walk that read with it */
} TReader;

#define MAX_READERS 32
static TReader GReaders[MAX_READERS];
static int GReaderCount;
static DWORD GWalk;

static TReader* ReaderOf(DWORD Pid) {
    for (int i = 0; i < GReaderCount; ++i)
        if (GReaders[i].Pid == Pid) {
            if (GReaders[i].Process) GReaders[i].Walk = GWalk;
            return &GReaders[i];
        }
    if (GReaderCount >= MAX_READERS) return NULL;
    TReader* reader = &GReaders[GReaderCount++];
    reader->Pid = Pid;
    reader->Process = OpenProcess(PROCESS_VM_READ, FALSE, Pid);
    /* One that cannot be opened is tried again in the next walk. */
    reader->Walk = reader->Process ? GWalk : 0;
    return reader;
}

static void DropReader(TReader* Reader) {
    if (Reader->Process) CloseHandle(Reader->Process);
    *Reader = GReaders[--GReaderCount];
}

/* The readers no progress bar used in this walk go. */
static void CloseIdleReaders(void) {
    for (int i = GReaderCount - 1; i >= 0; --i)
        if (GReaders[i].Walk != GWalk) DropReader(&GReaders[i]);
}

static BOOL ReadRecord(HANDLE Process, HWND Window, LONG_PTR Record, LONG Values[3]) {
    struct {
        HWND Self;
        INT Current, Low, High;
    } state;
    SIZE_T read = 0;
    if (!Record || !ReadProcessMemory(Process, (LPCVOID)Record, &state, sizeof state, &read) ||
        read != sizeof state || state.Self != Window)
        return FALSE;
    Values[0] = state.Current;
    Values[1] = state.Low;
    Values[2] = state.High;
    return TRUE;
}

/* *Record is the record as last found; it is looked for again when it no
 * longer names the window. A reader that cannot read (its process ended, or
 * the id is another's now) is dropped, and opened afresh the next time. */
static BOOL ReadProgress(HWND Window, DWORD Pid, LONG_PTR* Record, LONG Values[3]) {
    TReader* reader = ReaderOf(Pid);
    if (!reader || !reader->Process) return FALSE;
    if (ReadRecord(reader->Process, Window, *Record, Values)) return TRUE;
    *Record = GetWindowLongPtrW(Window, 0);
    if (ReadRecord(reader->Process, Window, *Record, Values)) return TRUE;
    *Record = 0;
    DropReader(reader);
    return FALSE;
}

/* The class names seen, each once. */
enum { KIND_OTHER, KIND_BUTTON, KIND_PROGRESS };
#define MAX_CLASSES 1024
typedef struct {
    WCHAR Name[256];
    int Length;
    int Kind;
} TClass;
static TClass GClasses[MAX_CLASSES];
static int GClassCount;

/* The class of that name, added when new; -1 when the list is full. */
static int ClassOf(const WCHAR* Name, int Length) {
    for (int i = 0; i < GClassCount; ++i)
        if (GClasses[i].Length == Length &&
            memcmp(GClasses[i].Name, Name, (size_t)Length * sizeof(WCHAR)) == 0)
            return i;
    if (GClassCount >= MAX_CLASSES) return -1;
    TClass* type = &GClasses[GClassCount];
    memcpy(type->Name, Name, (size_t)Length * sizeof(WCHAR));
    type->Name[Length] = 0;
    type->Length = Length;
    type->Kind = _wcsicmp(type->Name, L"Button") == 0              ? KIND_BUTTON
                 : _wcsicmp(type->Name, L"msctls_progress32") == 0 ? KIND_PROGRESS
                                                                   : KIND_OTHER;
    return GClassCount++;
}

/* What is kept of a window, in one of two tables by handle: the current
 * walk fills one while it reads what the last walk kept from the other. A
 * slot belongs to the walk its stamp names; any other slot is free. */
#define KNOWN_SLOTS 65536
#define KNOWN_PROBES 64
typedef struct {
    HWND Window;
    DWORD Walk;
    DWORD Pid, Tid;
    DWORD ExStyle;
    LONG Id;
    BOOL IdKnown;
    int Class;       /* in GClasses, or -1 */
    LONG_PTR Record; /* a progress bar's state record, once found */
    BOOL HasCorner;  /* the window has children: its client area's corner on the screen */
    LONG X, Y;
} TKnown;
static TKnown GKnown[2][KNOWN_SLOTS];
/* The handles each walk kept, in the walk's order. */
static HWND GKept[2][MAX_WINDOWS];
static int GKeptCount[2];

static unsigned Slot(HWND Window) {
    return (unsigned)(((ULONG_PTR)Window * 2654435761u) >> 8) % KNOWN_SLOTS;
}

static TKnown* Find(int Table, DWORD Walk, HWND Window) {
    unsigned at = Slot(Window);
    for (int probe = 0; probe < KNOWN_PROBES && GKnown[Table][at].Walk == Walk;
         ++probe, at = (at + 1) % KNOWN_SLOTS)
        if (GKnown[Table][at].Window == Window) return &GKnown[Table][at];
    return NULL;
}

/* The current walk's slot for the window: *Again says the walk has had it
 * already. NULL when no slot is free near its place (it is then read whole). */
static TKnown* Claim(HWND Window, BOOL* Again) {
    int table = (int)(GWalk & 1);
    unsigned at = Slot(Window);
    *Again = FALSE;
    for (int probe = 0; probe < KNOWN_PROBES; ++probe, at = (at + 1) % KNOWN_SLOTS) {
        TKnown* slot = &GKnown[table][at];
        if (slot->Walk != GWalk) {
            memset(slot, 0, sizeof *slot);
            slot->Window = Window;
            slot->Walk = GWalk;
            return slot;
        }
        if (slot->Window == Window) {
            *Again = TRUE;
            return slot;
        }
    }
    return NULL;
}

/* The parent as the window tree names it: 0 for a top-level window. */
static HWND ParentOfWindow(HWND Window) {
    HWND parent = GetAncestor(Window, GA_PARENT);
    return parent == GetDesktopWindow() ? NULL : parent;
}

static DWORD GSkipPid;

/* Writes one window's record. Parent is the one the walk came from, or
 * INVALID_HANDLE_VALUE to ask; *FirstChild is its first child. FALSE when the
 * window is not written: the agent's own, or one this walk has written. */
static BOOL PutWindow(HWND Window, HWND Parent, HWND* FirstChild) {
    *FirstChild = NULL;
    BOOL again = FALSE;
    TKnown scratch;
    TKnown* known = Claim(Window, &again);
    if (again) return FALSE;
    const TKnown* before = Find((int)((GWalk - 1) & 1), GWalk - 1, Window);
    if (!known) {
        memset(&scratch, 0, sizeof scratch);
        known = &scratch;
    }
    if (before) {
        DWORD walk = known->Walk;
        *known = *before;
        known->Walk = walk;
        known->HasCorner = FALSE;
    } else {
        WCHAR name[256];
        known->Window = Window;
        known->Tid = GetWindowThreadProcessId(Window, &known->Pid);
        int length = GetClassNameW(Window, name, 256);
        known->Class = ClassOf(name, length > 0 ? length : 0);
        known->ExStyle = (DWORD)GetWindowLongW(Window, GWL_EXSTYLE);
        /* A window the walk meets for the first time is placed by what the
         * tree says of it, not by the step that reached it. */
        Parent = INVALID_HANDLE_VALUE;
    }
    if (known->Pid == GSkipPid) return FALSE;
    if (Parent == INVALID_HANDLE_VALUE) Parent = ParentOfWindow(Window);
    if (known != &scratch && GKeptCount[GWalk & 1] < MAX_WINDOWS)
        GKept[GWalk & 1][GKeptCount[GWalk & 1]++] = Window;

    DWORD style = (DWORD)GetWindowLongW(Window, GWL_STYLE);
    if ((style & WS_CHILD) && !known->IdKnown) {
        known->Id = GetDlgCtrlID(Window);
        known->IdKnown = TRUE;
    }
    WCHAR text[MAX_TEXT + 1];
    int length = InternalGetWindowText(Window, text, MAX_TEXT + 1);
    if (length < 0) length = 0;
    RECT rect;
    if (!GetWindowRect(Window, &rect)) memset(&rect, 0, sizeof rect);
    /* A child's frame is given in its parent's client area, whose corner was
     * kept when the parent was written (a walk lists a parent before its children). */
    if (Parent) {
        const TKnown* up = Find((int)(GWalk & 1), GWalk, Parent);
        POINT corner = {0, 0};
        if (up && up->HasCorner) {
            corner.x = up->X;
            corner.y = up->Y;
        } else {
            ClientToScreen(Parent, &corner);
        }
        OffsetRect(&rect, -corner.x, -corner.y);
    }
    *FirstChild = GetWindow(Window, GW_CHILD);
    if (*FirstChild) {
        POINT corner = {0, 0};
        ClientToScreen(Window, &corner);
        known->HasCorner = TRUE;
        known->X = corner.x;
        known->Y = corner.y;
    }
    const TClass* type = known->Class >= 0 ? &GClasses[known->Class] : NULL;
    /* A button's check is asked with a short time-out: the buttons of the
     * common controls' version 6 (any program with a manifest) keep a pointer
     * to their state in their extra bytes. Only of a thread that did not
     * answer in time is the check read from the extra bytes, where user32's
     * own buttons keep it. A progress bar is read from its control's record,
     * else asked with a short time-out; none of a thread that did not answer
     * in time during this walk. */
    DWORD_PTR check = 0, low = 0, high = 0, position = 0;
    if (type && type->Kind == KIND_BUTTON) {
        DWORD kind = style & 0x0F;
        if (kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON || kind == BS_CHECKBOX ||
            kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE) {
            BOOL asked = FALSE;
            if (!Silent(known->Tid)) {
                asked = SendMessageTimeoutW(Window, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 100, &check) != 0;
                if (!asked) Silence(known->Tid);
            }
            if (!asked) check = (DWORD_PTR)(GetWindowLongW(Window, 0) & 3);
            check &= 3;
        }
    } else if (type && type->Kind == KIND_PROGRESS) {
        LONG values[3];
        if (ReadProgress(Window, known->Pid, &known->Record, values)) {
            position = (DWORD_PTR)values[0];
            low = (DWORD_PTR)values[1];
            high = (DWORD_PTR)values[2];
        } else if (!Silent(known->Tid)) {
            BOOL ok =
                SendMessageTimeoutW(Window, 0x0407 /* PBM_GETRANGE */, TRUE, 0, SMTO_ABORTIFHUNG, 100,
                                    &low) &&
                SendMessageTimeoutW(Window, 0x0407, FALSE, 0, SMTO_ABORTIFHUNG, 100, &high) &&
                SendMessageTimeoutW(Window, 0x0408 /* PBM_GETPOS */, 0, 0, SMTO_ABORTIFHUNG, 100, &position);
            if (!ok) Silence(known->Tid);
        }
    }
    PutF("%llu\t%llu\t%lu\t%lu\t%lu\t%lu\t%ld\t%ld %ld %ld %ld\t%lu\t%ld %ld %ld\t",
         (ULONGLONG)(ULONG_PTR)Window, (ULONGLONG)(ULONG_PTR)Parent, (unsigned long)known->Pid,
         (unsigned long)known->Tid, (unsigned long)style, (unsigned long)known->ExStyle,
         (long)((style & WS_CHILD) ? known->Id : 0), (long)rect.left, (long)rect.top, (long)rect.right,
         (long)rect.bottom, (unsigned long)check, (long)low, (long)high, (long)position);
    if (type) {
        PutW(type->Name, type->Length);
    } else {
        WCHAR name[256];
        int nameLength = GetClassNameW(Window, name, 256);
        PutW(name, nameLength > 0 ? nameLength : 0);
    }
    PutS("\t");
    PutW(text, length);
    /* A top-level window says whether its thread has stopped taking messages. */
    if (!Parent) PutS(Hung(Window, known->Tid) ? "\t1" : "\t0");
    EndRecord();
    ++GWindowCount;
    StillWorking();
    return TRUE;
}

/* Bounds the steps of a walk, whatever the windows do meanwhile: a window
 * moved in the z-order while the walk follows its siblings may lead it round. */
#define MAX_STEPS (4 * MAX_WINDOWS)
static int GSteps;
static HWND GPath[MAX_WINDOWS];

/* A top-level window and its descendants, each before its children, in the
 * order EnumChildWindows lists them. */
static void WalkTree(HWND Top) {
    HWND node = NULL;
    if (!PutWindow(Top, NULL, &node) || !node) return;
    int depth = 0;
    GPath[depth++] = Top;
    while (GWindowCount < MAX_WINDOWS && ++GSteps < MAX_STEPS) {
        HWND first = NULL;
        if (PutWindow(node, GPath[depth - 1], &first) && first && depth < MAX_WINDOWS) {
            GPath[depth++] = node;
            node = first;
            continue;
        }
        HWND next;
        while (!(next = GetWindow(node, GW_HWNDNEXT))) {
            if (depth == 1) return;
            node = GPath[--depth];
        }
        node = next;
    }
}

static void AnswerWindows(const char* Id) {
    snprintf(GWalkId, sizeof GWalkId, "%s", Id);
    GSignAt = GetTickCount();
    BeginRecords();
    GWindowCount = 0;
    GSilentCount = 0;
    GHungCount = 0;
    GSteps = 0;
    ++GWalk;
    if (GWalk == 0) ++GWalk; /* 0 marks a slot no walk has */
    GKeptCount[GWalk & 1] = 0;
    GSkipPid = GetCurrentProcessId();
    for (HWND top = GetWindow(GetDesktopWindow(), GW_CHILD);
         top && GWindowCount < MAX_WINDOWS && ++GSteps < MAX_STEPS; top = GetWindow(top, GW_HWNDNEXT))
        WalkTree(top);
    /* A window of the last walk that this one did not reach, though it still
     * is: the tree changed under the walk (a sibling went, or moved in the
     * z-order). It is written where it now is. */
    const int last = (int)((GWalk - 1) & 1);
    for (int i = 0; i < GKeptCount[last] && GWindowCount < MAX_WINDOWS; ++i) {
        HWND window = GKept[last][i], ignored;
        if (!Find((int)(GWalk & 1), GWalk, window) && IsWindow(window))
            PutWindow(window, INVALID_HANDLE_VALUE, &ignored);
    }
    CloseIdleReaders();
    Answer(Id);
}

static void AnswerPost(const char* Id, char** F) {
    if (!PostMessageW((HWND)(ULONG_PTR)Number(F[0]), (UINT)Number(F[1]), (WPARAM)Number(F[2]),
                      (LPARAM)Number(F[3]))) {
        Fail(Id, GetLastError(), "PostMessageW failed");
        return;
    }
    BeginRecords();
    Answer(Id);
}

static void AnswerSend(const char* Id, char** F) {
    DWORD_PTR result = 0;
    UINT timeout = (UINT)Number(F[5]);
    if (timeout > 5000) timeout = 5000;
    SetLastError(0);
    if (!SendMessageTimeoutW((HWND)(ULONG_PTR)Number(F[0]), (UINT)Number(F[1]), (WPARAM)Number(F[2]),
                             (LPARAM)Number(F[3]), (UINT)Number(F[4]) | SMTO_ABORTIFHUNG, timeout, &result)) {
        DWORD error = GetLastError();
        Fail(Id, error ? error : ERROR_TIMEOUT, "SendMessageTimeoutW failed");
        return;
    }
    BeginRecords();
    PutF("%llu", (ULONGLONG)result);
    EndRecord();
    Answer(Id);
}

static void AnswerFocus(const char* Id, HWND Window) {
    DWORD target = GetWindowThreadProcessId(Window, NULL);
    DWORD own = GetCurrentThreadId();
    if (!target) {
        Fail(Id, ERROR_INVALID_WINDOW_HANDLE, "no such window");
        return;
    }
    BOOL attached = AttachThreadInput(own, target, TRUE);
    HWND before = SetFocus(Window);
    HWND now = GetFocus();
    if (attached) AttachThreadInput(own, target, FALSE);
    BeginRecords();
    PutF("%llu\t%llu", (ULONGLONG)(ULONG_PTR)before, (ULONGLONG)(ULONG_PTR)now);
    EndRecord();
    Answer(Id);
}

static void AnswerForeground(const char* Id, const char* Set) {
    if (Set) SetForegroundWindow((HWND)(ULONG_PTR)Number(Set));
    BeginRecords();
    PutF("%llu", (ULONGLONG)(ULONG_PTR)GetForegroundWindow());
    EndRecord();
    Answer(Id);
}

static void AnswerHung(const char* Id, HWND Window) {
    BeginRecords();
    PutF("%d", IsHungAppWindow(Window) ? 1 : 0);
    EndRecord();
    Answer(Id);
}

/* How 0 makes the window the foreground window, 1 its thread's active
 * window (through the thread's input, as SetActiveWindow works on the
 * caller's own), 2 brings it to the top. */
static void AnswerActivate(const char* Id, HWND Window, int How) {
    DWORD target = GetWindowThreadProcessId(Window, NULL);
    if (!target) {
        Fail(Id, ERROR_INVALID_WINDOW_HANDLE, "no such window");
        return;
    }
    BOOL ok;
    if (How == 0) {
        ok = SetForegroundWindow(Window);
    } else if (How == 2) {
        ok = BringWindowToTop(Window);
    } else {
        DWORD own = GetCurrentThreadId();
        BOOL attached = AttachThreadInput(own, target, TRUE);
        SetActiveWindow(Window);
        ok = GetActiveWindow() == Window;
        if (attached) AttachThreadInput(own, target, FALSE);
    }
    BeginRecords();
    PutF("%d\t%llu", ok ? 1 : 0, (ULONGLONG)(ULONG_PTR)GetForegroundWindow());
    EndRecord();
    Answer(Id);
}

/* The foreground window, the focus and the active window of the window's
 * thread, and whether the window is hung. */
static void AnswerState(const char* Id, HWND Window) {
    DWORD target = GetWindowThreadProcessId(Window, NULL);
    if (!target) {
        Fail(Id, ERROR_INVALID_WINDOW_HANDLE, "no such window");
        return;
    }
    GUITHREADINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    GetGUIThreadInfo(target, &info);
    BeginRecords();
    PutF("%llu\t%llu\t%llu\t%d", (ULONGLONG)(ULONG_PTR)GetForegroundWindow(),
         (ULONGLONG)(ULONG_PTR)info.hwndFocus, (ULONGLONG)(ULONG_PTR)info.hwndActive,
         IsHungAppWindow(Window) ? 1 : 0);
    EndRecord();
    Answer(Id);
}

/* ---- the registry ----------------------------------------------------- */

/* Keys are named by their stored place: "HKEY_LOCAL_MACHINE\..." or
 * "HKEY_USERS\...", every redirection already taken, so they are opened in the
 * 64-bit view as they stand. *Sub points into the wide text. */
static HKEY RootOf(WCHAR* Path, WCHAR** Sub) {
    static const struct {
        const WCHAR* Name;
        HKEY Root;
    } roots[] = {{L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKEY_USERS", HKEY_USERS}};
    for (int i = 0; i < 2; ++i) {
        size_t n = wcslen(roots[i].Name);
        if (_wcsnicmp(Path, roots[i].Name, n) == 0 && (Path[n] == 0 || Path[n] == L'\\')) {
            *Sub = Path + n + (Path[n] ? 1 : 0);
            return roots[i].Root;
        }
    }
    return NULL;
}

static void AnswerRegistryError(const char* Id, LONG Error, const char* What) {
    if (Error == ERROR_SUCCESS) {
        BeginRecords();
        Answer(Id);
    } else {
        Fail(Id, (DWORD)Error, What);
    }
}

/* Saves a key with everything below it into File, as Wine writes its hives. */
static void AnswerRegistrySave(const char* Id, const char* Path, const char* File) {
    static int enabled;
    if (!enabled) {
        HANDLE token;
        TOKEN_PRIVILEGES privileges;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            if (LookupPrivilegeValueW(NULL, L"SeBackupPrivilege", &privileges.Privileges[0].Luid))
                AdjustTokenPrivileges(token, FALSE, &privileges, 0, NULL, NULL);
            CloseHandle(token);
        }
        enabled = 1;
    }
    WCHAR* path = Wide(Path);
    WCHAR* file = Wide(File);
    WCHAR* sub = NULL;
    HKEY root = RootOf(path, &sub);
    LONG error = ERROR_INVALID_PARAMETER;
    if (root) {
        HKEY key = root;
        error = *sub ? RegOpenKeyExW(root, sub, 0, KEY_READ | KEY_WOW64_64KEY, &key) : ERROR_SUCCESS;
        if (error == ERROR_SUCCESS) {
            DeleteFileW(file); /* RegSaveKey writes no file that exists */
            error = RegSaveKeyW(key, file, NULL);
            if (key != root) RegCloseKey(key);
        }
    }
    free(path);
    free(file);
    AnswerRegistryError(Id, error, "the key was not saved");
}

static int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

/* One change: "mk" makes a key, "del" deletes a key without sub-keys, "set"
 * sets a value (type, data in hex), "delval" deletes a value. What is to go
 * and is not there counts as gone. */
static void AnswerRegistryChange(const char* Id, const char* How, char** F, int N) {
    WCHAR* path = Wide(F[0]);
    WCHAR* sub = NULL;
    HKEY root = RootOf(path, &sub);
    LONG error = ERROR_INVALID_PARAMETER;
    if (!root) {
        free(path);
        Fail(Id, ERROR_INVALID_PARAMETER, "no such root key");
        return;
    }
    if (strcmp(How, "mk") == 0) {
        HKEY key;
        error = RegCreateKeyExW(root, sub, 0, NULL, 0, KEY_WRITE | KEY_WOW64_64KEY, NULL, &key, NULL);
        if (error == ERROR_SUCCESS) RegCloseKey(key);
    } else if (strcmp(How, "del") == 0) {
        error = *sub ? RegDeleteKeyExW(root, sub, KEY_WOW64_64KEY, 0) : ERROR_ACCESS_DENIED;
        if (error == ERROR_FILE_NOT_FOUND) error = ERROR_SUCCESS;
    } else if ((strcmp(How, "set") == 0 && N >= 4) || (strcmp(How, "delval") == 0 && N >= 2)) {
        HKEY key;
        error = RegOpenKeyExW(root, sub, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
        if (error == ERROR_SUCCESS) {
            WCHAR* name = Wide(F[1]);
            if (How[0] == 's') {
                size_t digits = strlen(F[3]);
                BYTE* data = (BYTE*)malloc(digits / 2 + 1);
                size_t size = 0;
                error = (digits % 2 || !data) ? ERROR_INVALID_DATA : ERROR_SUCCESS;
                for (size_t i = 0; error == ERROR_SUCCESS && i < digits; i += 2) {
                    int high = HexValue(F[3][i]), low = HexValue(F[3][i + 1]);
                    if (high < 0 || low < 0) error = ERROR_INVALID_DATA;
                    else data[size++] = (BYTE)(high * 16 + low);
                }
                if (error == ERROR_SUCCESS)
                    error = RegSetValueExW(key, name[0] ? name : NULL, 0, (DWORD)Number(F[2]), data, (DWORD)size);
                free(data);
            } else {
                error = RegDeleteValueW(key, name[0] ? name : NULL);
                if (error == ERROR_FILE_NOT_FOUND) error = ERROR_SUCCESS;
            }
            free(name);
            RegCloseKey(key);
        } else if (How[0] == 'd' && error == ERROR_FILE_NOT_FOUND) {
            error = ERROR_SUCCESS;
        }
    }
    free(path);
    AnswerRegistryError(Id, error, "the registry change failed");
}

/* ---- the loop ---------------------------------------------------------- */

int main(void) {
    GIn = GetStdHandle(STD_INPUT_HANDLE);
    GOut = GetStdHandle(STD_OUTPUT_HANDLE);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    GQueryInformation =
        (TQueryInformationProcess)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess");
    PutF("VEXLO-AGENT %d %lu\n", AGENT_VERSION, (unsigned long)GetCurrentProcessId());
    Flush();
    static char line[MAX_LINE];
    while (ReadLine(line, sizeof line)) {
        char* space = strchr(line, ' ');
        if (!space) {
            Fail("0", ERROR_INVALID_PARAMETER, "a request is an id and a verb");
            continue;
        }
        *space = 0;
        const char* id = line;
        char* verb = space + 1;
        char* rest = strchr(verb, '\t');
        if (rest) *rest++ = 0;
        char* f[8] = {0};
        int n = rest ? Split(rest, f, 8) : 0;
        if (strcmp(verb, "ping") == 0) {
            BeginRecords();
            Answer(id);
        } else if (strcmp(verb, "procs") == 0) {
            AnswerProcesses(id);
        } else if (strcmp(verb, "mods") == 0 && n >= 1) {
            AnswerModules(id, (DWORD)Number(f[0]));
        } else if (strcmp(verb, "wins") == 0) {
            AnswerWindows(id);
        } else if (strcmp(verb, "post") == 0 && n >= 4) {
            AnswerPost(id, f);
        } else if (strcmp(verb, "send") == 0 && n >= 6) {
            AnswerSend(id, f);
        } else if (strcmp(verb, "focus") == 0 && n >= 1) {
            AnswerFocus(id, (HWND)(ULONG_PTR)Number(f[0]));
        } else if (strcmp(verb, "fg") == 0) {
            AnswerForeground(id, n >= 1 ? f[0] : NULL);
        } else if (strcmp(verb, "activate") == 0 && n >= 2) {
            AnswerActivate(id, (HWND)(ULONG_PTR)Number(f[0]), (int)Number(f[1]));
        } else if (strcmp(verb, "state") == 0 && n >= 1) {
            AnswerState(id, (HWND)(ULONG_PTR)Number(f[0]));
        } else if (strcmp(verb, "hung") == 0 && n >= 1) {
            AnswerHung(id, (HWND)(ULONG_PTR)Number(f[0]));
        } else if (strcmp(verb, "start") == 0 && n >= 2) {
            AnswerStart(id, f[0], f[1], n >= 3 ? f[2] : NULL);
        } else if (strcmp(verb, "wait") == 0 && n >= 2) {
            AnswerWait(id, (DWORD)Number(f[0]), (DWORD)Number(f[1]));
        } else if (strcmp(verb, "idle") == 0 && n >= 1) {
            AnswerIdle(id, (DWORD)Number(f[0]));
        } else if (strcmp(verb, "kill") == 0 && n >= 2) {
            AnswerKill(id, (DWORD)Number(f[0]), (DWORD)Number(f[1]));
        } else if (strcmp(verb, "release") == 0 && n >= 1) {
            AnswerRelease(id, (DWORD)Number(f[0]));
        } else if (strcmp(verb, "regsave") == 0 && n >= 2) {
            AnswerRegistrySave(id, f[0], f[1]);
        } else if (strncmp(verb, "reg", 3) == 0 && n >= 1) {
            AnswerRegistryChange(id, verb + 3, f, n);
        } else if (strcmp(verb, "quit") == 0) {
            BeginRecords();
            Answer(id);
            break;
        } else {
            Fail(id, ERROR_INVALID_FUNCTION, "unknown request");
        }
    }
    return 0;
}
