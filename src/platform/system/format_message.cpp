/*
 * Turns a Windows error code or a caller's own template into message text, following the rules of
 * Win32's FormatMessage. FormatMessageW picks the source, either the given string or the built-in
 * English table, and hands it to Expand, which resolves the percent escapes and inserts in one
 * pass. The result is built in a local string and reaches the caller's buffer only after the
 * checks have passed. Failures leave through Fail, which sets the last error and answers 0.
 */
#include "platform/format_message.h"

#include "platform/last_error.h"

namespace {

// Texts are stored without the closing line break, which FormatMessageW adds. They can hold
// inserts such as %1, so they go through Expand like a caller's template.
struct TSystemMessage {
    DWORD Code;
    const char* Text;
};

// Windows' own English texts for its error codes.
constexpr TSystemMessage kMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {10, "The environment is incorrect."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {16, "The directory cannot be removed."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {145, "The directory is not empty."},
    {158, "The segment is already unlocked."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {225,
     "Operation did not complete successfully because the file contains a virus or potentially unwanted "
     "software."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {299, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
    {317, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {1008, "An attempt was made to reference a token that does not exist."},
    {1009, "The configuration registry database is corrupt."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1015,
     "The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
     "or the system's memory image of the file is corrupted, or the file could not be recovered because the "
     "alternate copy or log was absent or corrupted."},
    {1016,
     "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
     "write out, or flush, one of the files that contain the system's image of the registry."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1020, "Cannot create a symbolic link in a registry key that already has subkeys or values."},
    {1021, "Cannot create a stable subkey under a volatile parent key."},
    {1058,
     "The service cannot be started, either because it is disabled or because it has no enabled devices "
     "associated with it."},
    {1060, "The specified service does not exist as an installed service."},
    {1223, "The operation was canceled by the user."},
    {1300, "Not all privileges or groups referenced are assigned to the caller."},
    {1313, "A specified privilege does not exist."},
    {1314, "A required privilege is not held by the client."},
    {1359, "An internal error occurred."},
    {1460, "This operation returned because the timeout period expired."},
    {1812, "The specified image file did not contain a resource section."},
    {1813, "The specified resource type cannot be found in the image file."},
    {1814, "The specified resource name cannot be found in the image file."},
    {1815, "The specified resource language ID cannot be found in the image file."},
};

// A linear search, so the table's order does not matter to it; a code that is not listed gives
// nullptr.
const char* SystemText(DWORD Code) {
    for (const TSystemMessage& m : kMessages)
        if (m.Code == Code) return m.Text;
    return nullptr;
}

bool LanguageKnown(DWORD Language) {
    // The low 10 bits of a language identifier are the primary language, the rest the sublanguage.
    // 0x0409 and 0x0809 both reduce to 9, English, so regional variants are accepted; 0x0407
    // reduces to 7 and is refused.
    const DWORD primary = Language & 0x3FF;
    return primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

// The message with its escapes done; false for an insert without an argument.
bool Expand(const QString& Source, bool IgnoreInserts, bool JoinLines, const QStringList* Arguments,
            QString& Out) {
    Out.clear();
    const qsizetype n = Source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Source[i];
        if (c != u'%') {
            // Only line breaks standing in the source are joined, a CR LF pair into one space. A
            // break written as %n still comes out as one: "a", CR LF, "b%nc" gives "a b", CR LF,
            // "c".
            if (JoinLines && (c == u'\r' || c == u'\n')) {
                if (c == u'\r' && i + 1 < n && Source[i + 1] == u'\n') ++i;
                Out += u' ';
            } else {
                Out += c;
            }
            continue;
        }
        // A percent sign at the very end has nothing to escape and is kept as text.
        if (i + 1 >= n) {
            Out += c;
            break;
        }
        const QChar e = Source[i + 1];
        // %0 is not an insert, as arguments count from 1; it is handled in the switch below.
        if (e.isDigit() && e != u'0') {
            qsizetype j = i + 1;
            // At most two digits are read, so "%123" is insert 12 followed by the character 3.
            int number = 0;
            while (j < n && Source[j].isDigit() && j < i + 3) number = number * 10 + Source[j++].digitValue();
            qsizetype end = j;
            // Steps over a format such as "!s!" after the number. It is not applied, as the
            // arguments are already strings. Without a closing mark, the "!" is left as ordinary
            // text.
            if (end < n && Source[end] == u'!') {
                const qsizetype close = Source.indexOf(u'!', end + 1);
                if (close > 0) end = close + 1;
            }
            if (IgnoreInserts) {
                // Copied through unchanged, format included. Only numbered inserts are spared this
                // way; the other escapes are still carried out.
                Out += Source.mid(i, end - i);
            } else {
                // The number is at least 1 here, so this check keeps the index below in range. Out
                // may already hold part of the message when false is returned, so the caller must
                // discard it.
                if (!Arguments || number > Arguments->size()) return false;
                // The argument goes in as it is: percent signs and line breaks inside it are not
                // processed.
                Out += Arguments->at(number - 1);
            }
            // The loop adds one more. For "%1!s!" at position 0, end is 5, i becomes 4 and the
            // scan resumes at 5.
            i = end - 1;
            continue;
        }
        ++i;
        switch (e.unicode()) {
            case u'0':
                // Ends the message on the spot: whatever follows %0 is dropped, including a
                // closing line break.
                return true;
            case u'n':
                Out += QStringLiteral("\r\n");
                break;
            case u'r':
                Out += u'\r';
                break;
            case u't':
                Out += u'\t';
                break;
            default:
                Out += e;  // %%, %., %!, "% " and anything else: the character itself
                break;
        }
    }
    return true;
}

// Returns the 0 that FormatMessageW answers on failure, so that an error exit fits in one
// statement.
DWORD Fail(DWORD Error) {
    SetLastError(Error);
    return 0;
}

}  // namespace

DWORD FormatMessageW(DWORD dwFlags, const QString* lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     QString* lpBuffer, DWORD nSize, const QStringList* Arguments) {
    // Checked first because even the allocating form writes its text through this pointer.
    if (!lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
    QString source;
    // When both source flags are given, the caller's string wins and the system table is not
    // consulted.
    if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        if (!lpSource) return Fail(ERROR_INVALID_PARAMETER);
        source = *lpSource;
    } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
        // The language is tested before the code, so an unsupported language is reported even for
        // a code the table does not have.
        if (!LanguageKnown(dwLanguageId)) return Fail(ERROR_RESOURCE_LANG_NOT_FOUND);
        const char* text = SystemText(dwMessageId);
        if (!text) return Fail(ERROR_MR_MID_NOT_FOUND);
        source = QString::fromLatin1(text) + QStringLiteral("\r\n");
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    QString out;
    // Any bit of the width mask turns joining on; the closing line break of a system message then
    // becomes a single space.
    const bool joinLines = (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0;
    // Without the ignore flag, a text with inserts needs its arguments: code 193 begins with %1
    // and fails here when none are passed.
    if (!Expand(source, (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0, joinLines, Arguments, out))
        return Fail(ERROR_INVALID_PARAMETER);
    // The room includes the terminator, the result does not. Code 5 gives 17 characters plus the
    // line break, 19 in all, so nSize must be at least 20. With the allocate flag nSize is not
    // looked at, since the string manages its own storage.
    if (!(dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) && DWORD(out.size()) + 1 > nSize)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    *lpBuffer = out;
    return DWORD(out.size());
}
