/*
 * Answers from two fixed tables whether a file type, a class name or a registry key belongs to
 * Windows itself, and tests by text alone whether a value's data points into the Windows folder.
 * The class-name test cuts off its ending and hands the rest to the file-type test; the key test
 * peels a path from the left, part by part, before it looks at the component table. The tables are
 * constant, so the spans handed out stay valid for the whole run.
 */
#include "hivescrub/windows_own_registrations.h"

namespace {

// The types a fresh Windows opens itself: programs and their parts, scripts,
// set-up and settings files, text, help, web and image files, sound and
// video, fonts and certificates.
constexpr QStringView kFileTypes[] = {
    u"exe",  u"dll",  u"com",  u"bat", u"cmd", u"scr",  u"pif", u"cpl", u"sys",   u"drv", u"ocx", u"lnk",
    u"url",  u"hta",  u"htc",  u"js",  u"jse", u"vbs",  u"vbe", u"wsf", u"wsh",   u"inf", u"ini", u"reg",
    u"msi",  u"msp",  u"msc",  u"msu", u"cab", u"zip",  u"txt", u"log", u"rtf",   u"wri", u"chm", u"hlp",
    u"htm",  u"html", u"mht",  u"xml", u"xsl", u"css",  u"bmp", u"dib", u"gif",   u"ico", u"jpg", u"jpeg",
    u"png",  u"tif",  u"tiff", u"wav", u"mid", u"midi", u"rmi", u"avi", u"wmv",   u"wma", u"mp3", u"mpg",
    u"mpeg", u"ttf",  u"otf",  u"fon", u"cer", u"crt",  u"der", u"cat", u"theme",
};

// Windows' own components whose values name files of Windows: the DirectX
// runtimes, the multimedia and media player set-up, COM and its transaction
// coordinator, the script host.
constexpr QStringView kComponentKeys[] = {
    u"DirectMusic\\", u"DirectX\\",  u"DirectPlay\\",  u"DirectPlay8\\",         u"DirectPlayNATHelp\\",
    u"DirectDraw\\",  u"Direct3D\\", u"DirectInput\\", u"DirectShow\\",          u"Multimedia\\",
    u"MediaPlayer\\", u"MSDTC\\",    u"Ole\\",         u"Windows Script Host\\", u"COM3\\",
};

constexpr QStringView kMachineRoots[] = {u"hkey_local_machine\\", u"hklm\\"};

// Moves Text past Part on a match; on a mismatch Text stays as it was, so a caller may ignore the
// result for an optional part.
bool SkipPart(QStringView& Text, QStringView Part) {
    if (!Text.startsWith(Part, Qt::CaseInsensitive)) return false;
    Text = Text.mid(Part.size());
    return true;
}

}  // namespace

std::span<const QStringView> WindowsOwnFileTypes() {
    return kFileTypes;
}

bool IsWindowsOwnFileType(QStringView Name) {
    Name = Name.trimmed();
    // Just one dot is dropped: ".txt" is found as "txt", "..txt" is not.
    if (Name.startsWith(u'.')) Name = Name.mid(1);
    if (Name.isEmpty()) return false;
    for (QStringView type : kFileTypes)
        if (Name.compare(type, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool IsWindowsOwnFileTypeClass(QStringView Name) {
    Name = Name.trimmed();
    constexpr QStringView file = u"file";
    if (Name.size() <= file.size() || !Name.endsWith(file, Qt::CaseInsensitive)) return false;
    const QStringView type = Name.chopped(file.size());
    // A leading dot is refused here because the file-type test would drop it and accept ".txtfile"
    // as "txt".
    return !type.startsWith(u'.') && IsWindowsOwnFileType(type);
}

std::span<const QStringView> WindowsOwnComponentKeys() {
    return kComponentKeys;
}

bool IsWindowsOwnComponentKey(QStringView Key) {
    Key = Key.trimmed();
    for (QStringView root : kMachineRoots) {
        QStringView rest = Key;
        if (!SkipPart(rest, root)) continue;
        if (!SkipPart(rest, u"software\\")) return false;
        SkipPart(rest, u"wow6432node\\");
        if (!SkipPart(rest, u"microsoft\\")) return false;
        for (QStringView component : kComponentKeys) {
            // The closing backslash of the table entry keeps longer names out: "DirectX\Setup"
            // matches, "DirectXTools" does not.
            if (rest.startsWith(component, Qt::CaseInsensitive)) return true;
            // The key itself, without its closing backslash.
            if (rest.compare(component.chopped(1), Qt::CaseInsensitive) == 0) return true;
        }
        return false;
    }
    return false;
}

bool NamesFileOfWindows(QStringView Data, QStringView WindowsDir) {
    Data = Data.trimmed();
    if (Data.startsWith(u'"')) Data = Data.mid(1);
    for (QStringView folder :
         {WindowsDir.trimmed(), QStringView(u"%SystemRoot%"), QStringView(u"%windir%")}) {
        while (folder.endsWith(u'\\')) folder.chop(1);
        // Passes over an empty WindowsDir and data that ends at the separator: "C:\Windows" has 10
        // characters, so at least 12 are needed. This also keeps the index below in range.
        if (folder.size() < 2 || Data.size() <= folder.size() + 1) continue;
        if (Data.startsWith(folder, Qt::CaseInsensitive) && Data[folder.size()] == u'\\') return true;
    }
    return false;
}
