/*
 * Defines Win32 names on fixed-width integers, together with a few compile-time helpers that sort
 * and build COM results. Window, file and key handles are all the same integer type, so the
 * compiler does not notice when one is passed for another, and overloads cannot tell them apart.
 * Error codes are signed LONG while much of the code carries them as DWORD; the ones listed are
 * not negative, so the conversion keeps their value.
 */
#pragma once
// The Win32 vocabulary every layer speaks: integer types of fixed width,
// handles, file times, access rights, error codes, message boxes and COM
// results. Values are Windows' own. The registry's and the files' own words
// are in win_registry_types.h and win_file_types.h.
#include <QtGlobal>
#include <cstdint>

using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using QWORD = std::uint64_t;
using HWND = std::uintptr_t;    // a window of the machine's window table; 0 is none
using HANDLE = std::uintptr_t;  // a file, find, process or other kernel handle; 0 is none
using HKEY = std::uintptr_t;    // an open registry key or one of the predefined roots

// All bits set, not 0, so a test for zero does not catch it. launcher.cpp uses the same bits for
// the current process, so the meaning depends on the call.
constexpr HANDLE INVALID_HANDLE_VALUE = ~std::uintptr_t(0);

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    // The count is high * 2^32 + low: 430 seconds are 4,300,000,000 intervals, stored as high 1
    // and low 5,032,704.
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

// Counts the closing null, so the longest path has 259 characters; command_line.cpp subtracts 1
// for that reason.
constexpr UINT MAX_PATH = 260;

// The halves overlay QuadPart on a little-endian processor, where LowPart comes first in memory:
// HighPart 1 with LowPart 2 reads as 4294967298. The sign lives in HighPart alone, so -1 has
// HighPart -1 and LowPart 0xFFFFFFFF.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    qint64 QuadPart;
};

// The same layout without a sign: the top bit of HighPart adds to the value. The two halves of a
// FILETIME fit here for 64-bit arithmetic.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    quint64 QuadPart;
};

// Standard and generic access rights, shared by files and keys.
constexpr DWORD DELETE = 0x00010000;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD WRITE_OWNER = 0x00080000;
constexpr DWORD SYNCHRONIZE = 0x00100000;
// The four rights DELETE to WRITE_OWNER together; STANDARD_RIGHTS_ALL adds SYNCHRONIZE to them.
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;
// Read and write are the same bit here, so these two cannot tell a reader from a writer.
constexpr DWORD STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr DWORD STANDARD_RIGHTS_WRITE = READ_CONTROL;
constexpr DWORD STANDARD_RIGHTS_ALL = 0x001F0000;
// Asks for whatever can be granted and names no single right; MayQuery and MayTerminate in
// launcher.cpp accept it as enough.
constexpr DWORD MAXIMUM_ALLOWED = 0x02000000;
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
// A bit of its own, not the sum of the three above: a test for GENERIC_READ alone misses it.
constexpr DWORD GENERIC_ALL = 0x10000000;

// Error codes, in the order of their numbers.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_INVALID_FUNCTION = 1;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_BAD_ENVIRONMENT = 10;
constexpr LONG ERROR_INVALID_DATA = 13;
constexpr LONG ERROR_INVALID_DRIVE = 15;
constexpr LONG ERROR_NOT_SAME_DEVICE = 17;
// Like ERROR_NO_MORE_ITEMS below, the normal end of an enumeration, which a loop must keep apart
// from a real failure.
constexpr LONG ERROR_NO_MORE_FILES = 18;
constexpr LONG ERROR_WRITE_PROTECT = 19;
constexpr LONG ERROR_NOT_READY = 21;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_READ_FAULT = 30;
constexpr LONG ERROR_GEN_FAILURE = 31;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_LOCK_VIOLATION = 33;
constexpr LONG ERROR_HANDLE_EOF = 38;
constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr LONG ERROR_BAD_NETPATH = 53;
constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_DISK_FULL = 112;
constexpr LONG ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_INVALID_NAME = 123;
constexpr LONG ERROR_MOD_NOT_FOUND = 126;
constexpr LONG ERROR_PROC_NOT_FOUND = 127;
constexpr LONG ERROR_NEGATIVE_SEEK = 131;
constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
constexpr LONG ERROR_NOT_LOCKED = 158;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_BAD_EXE_FORMAT = 193;
constexpr LONG ERROR_ENVVAR_NOT_FOUND = 203;
constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_DIRECTORY = 267;
constexpr LONG ERROR_PARTIAL_COPY = 299;
constexpr LONG ERROR_OPERATION_ABORTED = 995;
constexpr LONG ERROR_INVALID_FLAGS = 1004;
constexpr LONG ERROR_NO_TOKEN = 1008;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_KEY_HAS_CHILDREN = 1020;
constexpr LONG ERROR_CHILD_MUST_BE_VOLATILE = 1021;
constexpr LONG ERROR_SERVICE_DISABLED = 1058;
constexpr LONG ERROR_INTERNAL_ERROR = 1359;
constexpr LONG ERROR_TIMEOUT = 1460;
constexpr LONG ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr LONG ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// Message boxes.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
// The button set is a number, not flags: 3 shares bits with 1 and 2. Mask first, then compare:
// 0x34 & MB_TYPEMASK is 4, MB_YESNO.
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// Icons are numbers too: MB_ICONEXCLAMATION (0x30) contains the bits of both MB_ICONHAND and
// MB_ICONQUESTION, so compare the masked value.
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
// A masked value of 0 means that the first button is the default.
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// COM-style results: negative is failure; a Win32 error maps into facility 7.
using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0;
// Still a success: SUCCEEDED(S_FALSE) is true, while a comparison with S_OK is not.
constexpr HRESULT S_FALSE = 1;
// Written unsigned and then cast, because the value does not fit a signed 32-bit literal; the set
// top bit makes it negative.
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
// The same value as HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), since 87 is 0x57.
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
// Data transfer and drag and drop.
constexpr HRESULT OLE_S_USEREG = 0x00040000;
constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
// Positive like the drop result, so SUCCEEDED holds for a cancelled drag as well; callers must
// compare the exact value.
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064u);
constexpr HRESULT DV_E_TYMED = HRESULT(0x80040069u);
constexpr HRESULT DV_E_CLIPFORMAT = HRESULT(0x8004006Au);
constexpr HRESULT DV_E_DVASPECT = HRESULT(0x8004006Bu);
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// ERROR_ACCESS_DENIED (5) becomes 0x80070005. Zero stays S_OK, and a value that is already
// negative passes unchanged, so applying this twice does no harm. For other values only the low 16
// bits survive.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD x) {
    return HRESULT(x) <= 0 ? HRESULT(x) : HRESULT((x & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}
