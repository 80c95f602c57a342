// The fixed name tables against the lists as they are written down, entry by
// entry and in order: a misspelling corrected, an entry lost or two swapped
// changes which names the lister keeps, so each one is held here as written.
#include <gtest/gtest.h>

#include <array>
#include <iterator>

#include "software/software_names.h"

using namespace InstalledApps;

namespace {

// clang-format off
const char16_t* const kKnownNames[] = {
    u"firefox", u"quorvane", u"zq88 halvix", u"winzip", u"limewire", u"AdAware", u"Orbit Downloader",
    u"winrar", u"FrostWire", u"BitComet", u"Spybot Search & Destroy", u"IrfanView",
    u"Download Accelerator Plus", u"mIRC", u"7zip", u"7-zip", u"Adobe Reader", u"adobe acrobat",
    u"flv player", u"realplayer", u"real player", u"PrimoPDF", u"RoboForm", u"Flash Player",
    u"Windows Live Messenger", u"Avant Browser", u"PowerISO", u"UltraISO", u"Glary Utilities", u"iTunes",
    u"uTorrent", u"OpenOffice", u"Open Office", u"OpenOffice.org", u"Secunia PSI", u"VistaCodecPack",
    u"winamp", u"ClamWin", u"eMule", u"PDF Complete", u"PDFComplete", u"Quorvane Pro", u"Photoshop",
    u"Paint Shop Pro", u"PrintShop", u"7ZIP", u"CutePDF", u"Internet Explorer", u"Outlook",
    u"Outlook Express", u"Skype", u"The Rename", u"TheRename", u"Paint", u"RegEdit", u"Windows Movie Maker",
    u"SpywareBlaster", u"Spyware Blaster", u"CCleaner", u"ZoneAlarm", u"BearFlix", u"Windows Media Player",
    u"Media Player Classic", u"delphi", u"virtualdub", u"ICQ", u"Miranda IM", u"AOL AIM", u"Yahoo Messenger",
    u"AOL Instant Messenger", u"XiRCON", u"Windows Malicious Software Removal Tool", u"SpamPal",
    u"Norton Antivirus", u"BitDefender Antivirus", u"MacAfee VirusScan", u"Kaspersky Antivirus",
    u"Avira Antivir Personal", u"WinAce", u"SecureZIP", u"Google Desktop", u"Copernic Desktop Search",
    u"MSN Search Toolbar", u"Yahoo Desktop Search", u"Ask Jeeves Desktop Search", u"WeatherXpress",
    u"WinGate", u"ZoneAlarm Interet Security Suite", u"Sunbelt Kerio Personal Firewall",
    u"Norton Internet Security", u"ESET Smart Security", u"PGP Desktop", u"BitDefender Internet Security",
    u"Steganos Security Suite", u"Ccleaner", u"Ashampoo WinOptimizer", u"The Ultimate Troubleshooter",
    u"FreeUndelete", u"Google Chrome", u"Samsung Kies", u"Stardock WindowBlinds", u"Stardock ObjectDock",
    u"Deskloops", u"Java Runtime Environment", u"TextPad", u"UltraEdit", u"NoteTab Pro", u"CuteHTML",
    u"HTML Writer", u"Allaire HomeSite", u"HotDog Professional", u"Adobe Dreamweaver", u"TopStyle Pro",
    u"NetObjects Fusion", u"CuteFTP", u"FTP Voyager", u"WSFTP Professional", u"CuteFTP Professional",
    u"GetRight Professional", u"Eudora", u"Mozilla Tunderbird", u"Microsoft Outlook Express", u"Poco Mail",
    u"Pegasus Mail", u"NewsBin", u"Xnews", u"My Yahoo Ticker", u"KlipFolio", u"FeedReader",
    u"ListGarden RSS Feed Generator", u"Thunderbird", u"Eusing Free Registry Cleaner", u"erunt",
    u"Microsoft Visual C++", u"ExamDiff", u"TortoiseSVN", u"Microsoft excell", u"Microsoft word",
    u"FeedForAll", u"SharpReader", u"Internet Business Promoter", u"HyperTerminal Private Edition",
    u"Anzio Lite", u"Winamp", u"MusicMatch Jukebox", u"Audio Xtract Pro", u"Sonique", u"Alcohol 120%",
    u"Ashampoo Burning Studio", u"Paint Shop Pro Photo", u"Adobe Photoshop", u"Adobe Creative Suite",
    u"Adobe Photoshop Elements", u"SnagIt", u"HyperSnapDX", u"HyperCam", u"Google Earth", u"Real Alternative",
    u"Zoom Player", u"uTorrent", u"µTorrent", u"WordPerfect Office", u"Quote Ticker Bar",
    u"Personal Stock Monitor", u"Gnucleus", u"Azureus", u"Audacity", u"GIMP", u"Paint.NET", u"Inkscape",
    u"Filezilla", u"XChat", u"PeaZip", u"Amaya Browser for Windows", u"Stellarium", u"ClamWin",
    u"ClamWin AntiVirus", u"Notepad++", u"Apple application support",
};

// Repeats such as "cache" and "product", and pairs that differ only in case such as "Reopen" and
// "reopen", count as separate entries. Taking one out shortens the list and moves everything
// behind it down by one index.
const char16_t* const kDangerousNames[] = {
    u"Shared", u"Setting", u"Option", u"Setup", u"n/a", u"Device", u"Misc", u"Repair", u"Config", u"ReadOnly",
    u"Debug", u"Update", u"Driver", u"Pref", u"Preferen", u"Speaker", u"Tools", u"Plugin", u"Plug-in",
    u"Handler", u"Component", u"cache", u"Common", u"Environment", u"MRU", u"Reopen", u"most recently used",
    u"last used", u"microsoft", u"history", u"gamma", u"class", u"registration", u"register", u"Skin",
    u"LastState", u"Autorun", u"Instal", u"Favorite", u"Filter", u"Network", u"program", u"files",
    u"muicache", u"shell", u"windows", u"currentversion", u"cache", u"Unversioned", u"collaboration",
    u"freeware", u"shareware", u"demo", u"trial", u"apppath", u"command", u"busines", u"reopen", u"close",
    u"Order", u"Copy", u"export", u"import", u"delete", u"paste", u"cut", u"default", u"contact", u"book",
    u"address", u"add", u"normal", u"font", u"ignore", u"installation", u"install", u"installeditems",
    u"link", u"Microsoft corporation", u"PreStartupFileDelete", u"ICCS", u"IM Provider",
    u"Inline Automated Solution Runner", u"Psadd", u"Universal downloader", u"WIC", u"item", u"modified",
    u"edit", u"normal", u"abnormal", u"print", u"server", u"DirectShow", u"DirectX", u"DirectSound",
    u"DirectPlay", u"professional", u"User", u"Machine", u"Registration", u"corp", u"multiuser", u"multi",
    u"uninstallation", u"Register", u"computer", u"inc", u"ltd", u"lock", u"locale", u"space", u"enhance",
    u"meeting", u"small", u"conflict", u"config", u"setting", u"configuration", u"preference", u"core",
    u"library", u"lib", u"path", u"company", u"corporation", u"torrent", u"google", u"samsung", u"apple",
    u"toshiba", u"install properties", u"AppWizard", u"download", u"File", u"Upload", u"ActiveX", u"control",
    u"layer", u"input", u"search", u"engine", u"write", u"open", u"close", u"output", u"image", u"backup",
    u"phone", u"tool", u"toolbar", u"tool bar", u"software", u"product", u"Resource", u"Internet", u"product",
    u"require", u"installsource", u"local", u"save", u"project", u"Queue", u"Sound", u"Path", u"Dir",
    u"Directories", u"Directory", u"Viewer", u"Format", u"FileList", u"Gamma", u"Group", u"Profile",
    u"Display", u"Data", u"Color", u"Colour", u"Window", u"System", u"vista", u"codec", u"packet", u"package",
    u"synchronize", u"Service", u"Manager", u"Audio", u"Software", u"Window", u"Desktop", u"Application",
    u"Install", u"Uninstall", u"CLSID", u"AppID", u"ProgID", u"License", u"Interface",
};

// The empty first entry is a real one: without it the list would hold 10 entries instead of 11,
// and "Install Location" would move from index 1 to index 0.
const char16_t* const kSw1[] = {
    u"", u"Install Location", u"Install Dir", u"Install Path", u"installed to", u"Inno Setup: App Path",
    u"Path", u"App Path", u"Installation Directory", u"Installation", u"Directory",
};

// "Software Name" stands at index 1 and again at 8, "Software Title" at 2 and again at 10. A table
// with the second copies dropped would have 9 entries and fail.
const char16_t* const kSw2[] = {
    u"Display Name", u"Software Name", u"Software Title", u"Quiet Display Name", u"Software", u"Name",
    u"Title", u"Program Name", u"Software Name", u"Program Title", u"Software Title",
};

// Case is part of each entry, since the strings are compared exactly: "Program file" with a small
// f does not equal "Program File".
const char16_t* const kSw3[] = {
    u"Main Executable", u"Main Exe", u"Main File", u"Program file", u"Program Exe", u"Program Executable",
};

// With two entries, the order is the only thing beside the spelling that can change: "Publisher"
// has to stay ahead of "Author".
const char16_t* const kSw4[] = {
    u"Publisher", u"Author",
};

// The longer spellings stand before the words they contain, as "Uninstaller" before "Uninstall"
// and "Deinstaller" before "Deinstall". A search that stops at the first hit can answer
// differently if such a pair is swapped.
const char16_t* const kSw5[] = {
    u"Quiet Uninstall String", u"Uninstall String", u"Uninstaller", u"Uninstall", u"Unwise", u"Deinstaller",
    u"Deinstall",
};

// "Installation" also stands in kSw1, at index 9, so one value name belongs to two families. A
// change to it in one list does not carry over to the other.
const char16_t* const kSw6[] = {
    u"Install Date", u"Installed", u"Installation", u"installation date", u"install time",
    u"installation time", u"installed date",
};

// The entries mix "Last Used" with all-small spellings such as "last run", and the mix has to be
// kept because the comparison does not fold case.
const char16_t* const kSw7[] = {
    u"Last Used", u"Last used date", u"last use date", u"last run", u"last run date",
};

// The brackets belong to the entries. A bare "demo" or "trial" would be a different text and could
// also hit inside an ordinary name.
const char16_t* const kFilterRemoveStrings[] = {
    u"(Remove only)", u"(full)", u"(demo)", u"(trial)", u"(freeware)",
};

// This list has a single entry, written without brackets, and is held apart from the bracketed
// ones because the tables under test are two separate arrays.
const char16_t* const kFilterRemoveStrings2[] = {
    u"freeware application",
};

// The last three entries are typed as the signs themselves, while kFilterRemoveChars spells the
// same three as escapes. This file must therefore be read as UTF-8, or entries 23 to 25 no longer
// equal the table's.
const char16_t* const kTrimRemoveStrings[] = {
    u"(Remove only)", u"(x86 edition)", u"(x86 version)", u"(x64 edition)", u"(x64 version)",
    u"(x32 edition)", u"(x32 version)", u"(64b version)", u"(64 bit version)", u"(32b version)",
    u"(32 bit version)", u"(64b edition)", u"(64 bit edition)", u"(32b edition)", u"(32 bit edition)",
    u"(64b)", u"(64 b)", u"(64 bit)", u"(64 bits)", u"(32b)", u"(32 b)", u"(32 bit)", u"(32 bits)", u"©",
    u"™", u"®",
};

// The spaces are part of the markers: " v2" needs a space in front, so it occurs in "Foo v2" but
// not in "Foov2". " ver" is also the start of " version", so the order of the two can matter to
// code that takes the first match.
const char16_t* const kVerStr[] = {
    u"ver ", u" version", u" ver", u" v.", u" v0", u" v1", u" v2", u" v3", u" v4", u" v5", u" v6", u" v7",
    u" v8", u" v9", u"(Build ", u"(version",
};

// "Unins" is the start of every other entry but "Unwise", so for code that matches by beginning
// the short entry would cover the longer ones. The entries carry no file extension.
const char16_t* const kUninstallerNames[] = {
    u"Unwise", u"Uninstall", u"Uninst", u"Uninst000", u"Unins", u"Unins000",
};

// These are the standard string names of a Windows version resource, so a changed spelling would
// ask for an item that files do not carry.
const char16_t* const kInfoNames[] = {
    u"ProductName", u"ProductVersion", u"FileVersion", u"CompanyName", u"FileDescription",
};

// Each sign is a string of one character and not a char16_t, so that ExpectSameEntries can compare
// this list like the others.
const char16_t* const kFilterRemoveChars[] = {u"\u00A9", u"\u2122", u"\u00AE"};

// One row per letter, a to z.
const char16_t* const kCharSubstitutes[] = {
    u"@\u00AA\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6Aa",
    u"\u00FEb\u00DF",
    u"\u00A2\u00A9\u00C7\u00E7Cc",
    u"\u00D0\u00DEDd",
    u"\u00A3\u00C8\u00C9\u00CA\u00CB\u00E8\u00E9\u00EA\u00EBEe\u20AC",
    u"\u0192",
    u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"",
    u"\u00B5\u00FC\u00DC\u00FB\u00DB\u00FA\u00DA\u00F9\u00D9",
    u"", u"", u"",
    u"\u00FD\u00DD\u00FF",
    u"",
};
// clang-format on

template <std::size_t N, std::size_t M>
void ExpectSameEntries(const std::array<QStringView, N>& Table, const char16_t* const (&Written)[M]) {
    // M comes from the array passed by reference, so the length is counted by the compiler and not
    // kept by hand. EXPECT and not ASSERT: a wrong length is reported and the entries are still
    // compared, which shows where the lists part.
    EXPECT_EQ(N, M);
    // The shorter length bounds the walk, so neither array is read past its end. With 11 entries
    // against 10, indexes 0 to 9 are compared and the eleventh shows up only through the length
    // check above. An empty view and an empty literal compare equal, as Qt treats null and empty
    // strings alike.
    for (std::size_t i = 0; i < std::min(N, M); ++i)
        EXPECT_EQ(Table[i].toString(), QString::fromUtf16(Written[i])) << "entry " << i;
}

}  // namespace

// Each table is checked in a block of its own, because a SCOPED_TRACE lasts until its block ends.
// Failures are raised inside the shared helper and all carry its line, so the trace text is what
// tells the tables apart.
TEST(SoftwareNameTables, HoldTheListsAsWritten) {
    {
        SCOPED_TRACE("known names");
        // The micro sign in entry 160 is typed as itself, so this list too depends on the file
        // being read as UTF-8.
        ExpectSameEntries(KnownNames, kKnownNames);
    }
    {
        SCOPED_TRACE("generic words");
        ExpectSameEntries(DangerousNames, kDangerousNames);
    }
    {
        SCOPED_TRACE("install folder values");
        ExpectSameEntries(sw1, kSw1);
    }
    {
        SCOPED_TRACE("name values");
        ExpectSameEntries(sw2, kSw2);
    }
    {
        SCOPED_TRACE("main program values");
        ExpectSameEntries(sw3, kSw3);
    }
    {
        SCOPED_TRACE("publisher values");
        ExpectSameEntries(sw4, kSw4);
    }
    {
        SCOPED_TRACE("uninstaller values");
        ExpectSameEntries(sw5, kSw5);
    }
    {
        SCOPED_TRACE("install date values");
        ExpectSameEntries(sw6, kSw6);
    }
    {
        SCOPED_TRACE("last use values");
        ExpectSameEntries(sw7, kSw7);
    }
    {
        SCOPED_TRACE("texts the name filter removes");
        // Three tables share one trace, so a failure here gives the entry index but not which of
        // the three it was; the compared texts have to show that.
        ExpectSameEntries(FilterRemoveStrings, kFilterRemoveStrings);
        ExpectSameEntries(FilterRemoveStrings2, kFilterRemoveStrings2);
        ExpectSameEntries(FilterRemoveChars, kFilterRemoveChars);
    }
    {
        SCOPED_TRACE("texts the known-name trim removes");
        ExpectSameEntries(TrimRemoveStrings, kTrimRemoveStrings);
    }
    {
        SCOPED_TRACE("version markers");
        ExpectSameEntries(VerStr, kVerStr);
    }
    {
        SCOPED_TRACE("uninstaller names");
        ExpectSameEntries(UninstallerNames, kUninstallerNames);
    }
    {
        SCOPED_TRACE("version items");
        ExpectSameEntries(InfoNames, kInfoNames);
    }
    {
        SCOPED_TRACE("character rows");
        ExpectSameEntries(CharSubstitutes, kCharSubstitutes);
    }
}
