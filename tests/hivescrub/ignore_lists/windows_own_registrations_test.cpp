/*
 * Checks, by tables of inputs and expected answers, how a registration is told to be Windows' own:
 * by file type, by file type class, by component key or by the file its data names. The first two
 * tests also walk the built-in lists and check the form in which their entries are stored. The
 * tests share no state and can run in any order.
 */
#include "hivescrub/windows_own_registrations.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// A type matches with or without its dot, in any case and with blanks around it, as " .inf " does.
// A class is a type's bare name followed by "file": "txtfile" is one, ".txtfile" and "file" alone
// are not. Only whole names count, so ".jsx" fails although ".JS" passes.
TEST(WindowsOwnRegistrations, FileTypesAndTheirClasses) {
    const struct {
        const char* Name;
        bool Type, Class;
    } cases[] = {
        {".txt", true, false},      {"txt", true, false},       {".JS", true, false},
        {" .inf ", true, false},    {".html", true, false},     {".theme", true, false},
        {"txtfile", false, true},   {"JSFile", false, true},    {"inifile", false, true},
        {".txtfile", false, false}, {"file", false, false},     {".", false, false},
        {"", false, false},         {".acmedoc", false, false}, {"acmedocfile", false, false},
        {".jsx", false, false},     {"logfiles", false, false}, {".txt.bak", false, false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        // A failed EXPECT lets the loop go on, so the streamed name is what tells the failing row.
        EXPECT_EQ(IsWindowsOwnFileType(name), c.Type) << c.Name;
        EXPECT_EQ(IsWindowsOwnFileTypeClass(name), c.Class) << c.Name;
    }
    for (QStringView type : WindowsOwnFileTypes()) {
        EXPECT_FALSE(type.startsWith(u'.')) << type.toString().toStdString();
        EXPECT_EQ(type, type.toString().toLower()) << type.toString().toStdString();
    }
}

// Subkeys of a component belong to it, and the hive's short name, Wow6432Node and a missing last
// backslash are accepted. The same path under HKEY_CURRENT_USER is not.
TEST(WindowsOwnRegistrations, ComponentKeys) {
    const struct {
        const char* Key;
        bool Own;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectMusic", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectMusic\\", true},
        {"hklm\\SOFTWARE\\microsoft\\directmusic\\Defaults", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\DirectX\\", true},
        {" HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows Script Host\\Settings ", true},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\DirectMusicTools\\", false},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\", false},
        {"HKEY_LOCAL_MACHINE\\Software\\Acme\\DirectMusic\\", false},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\DirectMusic\\", false},
        {"HKEY_LOCAL_MACHINE\\System\\Microsoft\\DirectMusic\\", false},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWindowsOwnComponentKey(QString::fromLatin1(c.Key)), c.Own) << c.Key;
    // Without the closing backslash a plain prefix comparison would take DirectMusicTools for
    // DirectMusic.
    for (QStringView key : WindowsOwnComponentKeys()) EXPECT_TRUE(key.endsWith(u'\\'));
}

// Quotes, arguments and %SystemRoot% or %windir% are coped with, but the directory itself is no
// file of Windows.
TEST(WindowsOwnRegistrations, FilesOfWindows) {
    const struct {
        const char* Data;
        // May end in a backslash or not; when empty, even "C:\windows\x.dll" is refused.
        const char* WindowsDir;
        bool OfWindows;
    } cases[] = {
        {"C:\\windows\\system32\\drivers\\gm.dls", "C:\\windows", true},
        {"c:\\WINDOWS\\system32\\drivers\\gm.dls", "C:\\Windows\\", true},
        {"\"C:\\windows\\system32\\x.dll\" /s", "C:\\windows", true},
        {"%SystemRoot%\\system32\\drivers\\gm.dls", "C:\\windows", true},
        {"%windir%\\Media\\ding.wav", "D:\\WinNT", true},
        {"D:\\WinNT\\system32\\x.dll", "D:\\WinNT", true},
        {"C:\\windows\\system32\\x.dll", "D:\\WinNT", false},
        {"C:\\windowsold\\x.dll", "C:\\windows", false},
        {"C:\\windows", "C:\\windows", false},
        {"C:\\windows\\", "C:\\windows", false},
        {"C:\\Program Files\\Acme\\a.dll", "C:\\windows", false},
        {"", "C:\\windows", false},
        {"C:\\windows\\x.dll", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NamesFileOfWindows(QString::fromLatin1(c.Data), QString::fromLatin1(c.WindowsDir)),
                  c.OfWindows)
            << c.Data << " in " << c.WindowsDir;
}

}  // namespace
