/*
 * Checks that the locale fact of a simulated machine decides what the Win32-style locale calls
 * report. Where a case needs a particular locale, the fixture gets its name before Open(), and the
 * calls then read it through free functions, so the open machine is the state they share. One test
 * walks locales that resolve, one the names and arguments that have to fail with their last
 * errors, and one runs with no machine open, where a lookup by number still works.
 */
#include <gtest/gtest.h>

#include "platform/last_error.h"
#include "platform/locale_info.h"
#include "platform/version_resource.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

TEST(LocaleInfo, TheUsersLocaleIsTheMachinesLocaleFact) {
    struct TCase {
        const char* Locale;
        LCID Id;
        const char* Display;
        const char* Language;
        const char* Country;
    };
    // Names are matched without regard to case: EN-gb has to resolve to 0x0809, which is also why
    // the LOCALE_SNAME check at the end of the loop ignores case.
    const TCase cases[] = {
        {"de-DE", 0x0407, "German (Germany)", "German", "Germany"},
        {"en-US", 0x0409, "English (United States)", "English", "United States"},
        {"EN-gb", 0x0809, "English (United Kingdom)", "English", "United Kingdom"},
        {"de-AT", 0x0C07, "German (Austria)", "German", "Austria"},
        {"es-ES", 0x0C0A, "Spanish (Spain, International Sort)", "Spanish", "Spain"},
        {"zh-CN", 0x0804, "Chinese (Simplified, PRC)", "Chinese (Simplified)", "People's Republic of China"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Locale);
        TMachineFixture machine;
        machine.Facts([&c](TMachineFacts& Facts) { Facts.Locale = QString::fromLatin1(c.Locale); });
        machine.Open();
        EXPECT_EQ(GetUserDefaultLCID(), c.Id);
        EXPECT_EQ(GetUserDefaultLangID(), LANGID(c.Id));
        // Both default pseudo-locales resolve to the machine's locale, so they must give the same
        // name as its explicit id.
        for (const LCID locale : {LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, c.Id}) {
            QString text;
            const int length = GetLocaleInfoW(locale, LOCALE_SENGLISHDISPLAYNAME, &text, 100);
            EXPECT_EQ(text, c.Display);
            // The count includes the terminator, which the QString does not hold: "English (United
            // States)" has 23 characters and returns 24.
            EXPECT_EQ(length, text.size() + 1);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
        }
        QString text;
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLISHLANGUAGENAME, &text, 100);
        EXPECT_EQ(text, c.Language);
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLISHCOUNTRYNAME, &text, 100);
        EXPECT_EQ(text, c.Country);
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SNAME, &text, 100);
        EXPECT_EQ(text.compare(QString::fromLatin1(c.Locale), Qt::CaseInsensitive), 0);
    }
}

TEST(LocaleInfo, WhatCannotBeToldFailsWithWindowsErrors) {
    // An empty name, an unknown one and a language without a region all count as no locale.
    for (const char* locale : {"", "xx-YY", "de"}) {
        SCOPED_TRACE(locale);
        TMachineFixture machine;
        machine.Facts([locale](TMachineFacts& Facts) { Facts.Locale = QString::fromLatin1(locale); });
        machine.Open();
        EXPECT_EQ(GetUserDefaultLCID(), 0u);
        EXPECT_EQ(GetUserDefaultLangID(), LANG_ENGLISH_US) << "the version calls still read English";
        // A failed call must leave the output string as it was.
        QString text = QStringLiteral("untouched");
        EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLISHDISPLAYNAME, &text, 100), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(text, "untouched");
    }
    TMachineFixture machine;
    machine.Open();
    QString text;
    // The locale is valid here, so the unknown type alone causes the flags error. The next call
    // swaps the two: a valid type with an unknown id is a parameter error.
    EXPECT_EQ(GetLocaleInfoW(0x0407, 0x7777, &text, 100), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FLAGS));
    EXPECT_EQ(GetLocaleInfoW(0x1234, LOCALE_SNAME, &text, 100), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // "German (Germany)" is 16 characters: 17 with the terminator.
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SENGLISHDISPLAYNAME, nullptr, 0), 17);
    // A size of 16 has no room for the terminator, and the call fails whole instead of cutting the
    // name.
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SENGLISHDISPLAYNAME, &text, 16), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_SENGLISHDISPLAYNAME, &text, 17), 17);
    EXPECT_EQ(LocaleNameToLCID(QStringLiteral("fr-FR"), 0), 0x040Cu);
    EXPECT_EQ(LocaleNameToLCID(QStringLiteral("fr"), 0), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(LocaleInfo, WithoutAMachineThereIsNoUserLocale) {
    EXPECT_EQ(GetUserDefaultLCID(), 0u);
    QString text;
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SNAME, &text, 100), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_SNAME, &text, 100), 6) << "a locale named by number still is";
    EXPECT_EQ(text, "en-US");
}

}  // namespace
