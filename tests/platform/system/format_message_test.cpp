/*
 * Checks FormatMessageW for the texts of system error codes and for texts a caller passes in.
 * Table rows give the flags and the text or error expected, and single calls cover the buffer
 * size. Depending on the flags, inserts are kept as written or filled from a list of strings; a
 * failed call returns 0 and leaves the reason in GetLastError.
 */
#include <gtest/gtest.h>

#include "platform/format_message.h"
#include "platform/last_error.h"

namespace {

// Ignoring inserts lets a message such as the one for code 193, which holds %1, be fetched without
// any arguments.
constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

TEST(FormatMessage, SystemTextsInEnglishWithTheirLineBreak) {
    struct {
        const char* What;
        DWORD Flags;
        DWORD Code;
        DWORD Language;
        const char* Text;  // null: fails
        DWORD Error;
    } cases[] = {
        {"access denied", kSystem, 5, 0, "Access is denied.\r\n", 0},
        {"English by id", kSystem, 2, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
         "The system cannot find the file specified.\r\n", 0},
        {"an insert kept as written", kSystem, 193, 0, "%1 is not a valid Win32 application.\r\n", 0},
        {"an insert kept with an argument array too", kSystem | FORMAT_MESSAGE_ARGUMENT_ARRAY, 193, 0,
         "%1 is not a valid Win32 application.\r\n", 0},
        {"an insert without arguments", FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, 193, 0,
         nullptr, ERROR_INVALID_PARAMETER},
        {"the width mask joins lines", kSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK, 5, 0, "Access is denied. ",
         0},
        {"not all assigned", kSystem, 1300, 0,
         "Not all privileges or groups referenced are assigned to the caller.\r\n", 0},
        {"an unknown code", kSystem, 987654, 0, nullptr, ERROR_MR_MID_NOT_FOUND},
        {"another language", kSystem, 5, 0x407, nullptr, ERROR_RESOURCE_LANG_NOT_FOUND},
        {"no source", FORMAT_MESSAGE_IGNORE_INSERTS, 5, 0, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        // The marker shows whether a failing call wrote to the output.
        QString out = QStringLiteral("untouched");
        // Cleared so that an error left by the row before cannot pass for this row's.
        SetLastError(0);
        const DWORD length = FormatMessageW(c.Flags, nullptr, c.Code, c.Language, &out, 512, nullptr);
        if (c.Text) {
            EXPECT_EQ(out, QString::fromLatin1(c.Text)) << c.What;
            EXPECT_EQ(length, DWORD(out.size())) << c.What;
        } else {
            EXPECT_EQ(length, 0u) << c.What;
            EXPECT_EQ(GetLastError(), c.Error) << c.What;
            EXPECT_EQ(out, QStringLiteral("untouched")) << c.What;
        }
    }
}

TEST(FormatMessage, InsertsAndEscapesOfACallersText) {
    const QStringList arguments = {QStringLiteral("app.exe"), QStringLiteral("two")};
    // In the third row %n becomes a line break, %t a tab, %% one percent sign and %. a full stop,
    // while %0 ends the text there, so the word after it is dropped. A percent sign at the very
    // end, as in 100%, stays.
    struct {
        const char* Source;
        DWORD Flags;
        const char* Text;
    } cases[] = {
        {"%1 and %2!s!.", 0, "app.exe and two."},
        {"%1 and %2!s!.", FORMAT_MESSAGE_IGNORE_INSERTS, "%1 and %2!s!."},
        {"a%nb%tc%%d%.%0 never", 0, "a\r\nb\tc%d."},
        {"100%", 0, "100%"},
    };
    for (const auto& c : cases) {
        QString out;
        const QString source = QString::fromLatin1(c.Source);
        EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | c.Flags,
                                 &source, 0, 0, &out, 256, &arguments),
                  0u)
            << c.Source;
        EXPECT_EQ(out, QString::fromLatin1(c.Text)) << c.Source;
    }
    QString out;
    const QString source = QStringLiteral("%3");
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, &source, 0, 0, &out, 256, &arguments), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, TheBufferSizeCountsTheClosingZero) {
    QString out;
    EXPECT_EQ(FormatMessageW(kSystem, nullptr, 5, 0, &out, 19, nullptr), 0u);  // 19 characters + zero
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(FormatMessageW(kSystem, nullptr, 5, 0, &out, 20, nullptr), 19u);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the size is a minimum and not a limit, so 0 does not
    // fail.
    EXPECT_EQ(FormatMessageW(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 5, 0, &out, 0, nullptr), 19u);
}

}  // namespace
