#pragma once
// What the lister gives on the realistic machines of installed_apps_test.cpp:
// "Software.log" line for line, and the records that stay in the list.

inline const char* const kLog64 =
    R"~(Analyzing uninstall key:hkey_classes_root\Software\Microsoft\Windows\CurrentVersion\Uninstall\
Analyzing uninstall key:hkey_current_config\Software\Microsoft\Windows\CurrentVersion\Uninstall\
Analyzing uninstall key:hkey_current_user\Software\Microsoft\Windows\CurrentVersion\Uninstall\
CurKey(0/0): HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar
Software: SearchBar Helper
Uninstaller: C:\users\user\AppData\Local\SearchBar\uninstall.exe
App.InstallPath: 
Analyzing uninstall key:hkey_local_machine\Software\Microsoft\Windows\CurrentVersion\Uninstall\
CurKey(0/4): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Acme Notes
Software: Acme Notes
Uninstaller: "C:\Program Files\Acme Notes\uninstall.exe" /S
App.InstallPath: C:\Program Files\Acme Notes\
CurKey(1/4): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeSpell
Software: Acme Spell Checker
Uninstaller: C:\Program Files\Acme Notes\spell\remove.exe
App.InstallPath: 
CurKey(2/4): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\KB123456
Software: Update for Acme Notes (KB123456)
Uninstaller: C:\Program Files\Acme Notes\kb\remove.exe
App.InstallPath: 
CurKey(3/4): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Runtime
Software: Acme Runtime
Uninstaller: 
App.InstallPath: 
CurKey(4/4): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}
Software: PhotoQuick Album
Uninstaller: MsiExec.exe /X{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}
App.InstallPath: C:\Program Files\PhotoQuick\
Analyzing key:hkey_local_machine\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products\
CurKey(0/1): hkey_local_machine\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products\25C3F1A6B0D9F8E42A7CB1D5E3F9A014
skip1
CurKey(1/1): hkey_local_machine\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products\25C3F1A6B0D9F8E42A7CB1D5E3F9A014\InstallProperties
Software: PhotoQuick Album
Final software: PhotoQuick Album
Uninstaller: MsiExec.exe /X{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}
App.InstallPath: C:\Program Files\PhotoQuick\
Can add software "PhotoQuick Album" - True
Can add software "PhotoQuick Album" - True
Analyzing uninstall key:hkey_users\.default\Software\Microsoft\Windows\CurrentVersion\Uninstall\
Analyzing uninstall key:hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\
CurKey(0/0): hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar
Software: SearchBar Helper
Uninstaller: C:\users\user\AppData\Local\SearchBar\uninstall.exe
App.InstallPath: 
Analyzing uninstall key:hkey_classes_root\Software\Microsoft\Windows\CurrentVersion\Uninstall\
Analyzing uninstall key:hkey_current_config\Software\Microsoft\Windows\CurrentVersion\Uninstall\
Analyzing uninstall key:hkey_current_user\Software\Microsoft\Windows\CurrentVersion\Uninstall\
CurKey(0/0): HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar
Software: SearchBar Helper
Uninstaller: C:\users\user\AppData\Local\SearchBar\uninstall.exe
App.InstallPath: 
Analyzing uninstall key:hkey_local_machine\Software\Microsoft\Windows\CurrentVersion\Uninstall\
CurKey(0/1): HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\OldGame
Software: Old Game Demo
Uninstaller: C:\Program Files (x86)\Old Game Demo\unins000.exe
App.InstallPath: C:\Program Files (x86)\Old Game Demo\
CurKey(1/1): HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\TidyTools_is1
Software: Tidy Tools
Uninstaller: "C:\Program Files (x86)\Tidy Tools\unins000.exe"
App.InstallPath: C:\Program Files (x86)\Tidy Tools\
Analyzing uninstall key:hkey_users\.default\Software\Microsoft\Windows\CurrentVersion\Uninstall\
Analyzing uninstall key:hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\
CurKey(0/0): hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar
Software: SearchBar Helper
Uninstaller: C:\users\user\AppData\Local\SearchBar\uninstall.exe
App.InstallPath: 
Analyzing key:hkey_classes_root\Software\
Analyzing key:hkey_current_config\Software\
Analyzing key:hkey_current_user\Software\
CurKey(0/3): HKEY_CURRENT_USER\Software\Aaa
skip3: no entries
CurKey(1/3): HKEY_CURRENT_USER\Software\Aaa\Bbb
skip3: no entries
CurKey(2/3): HKEY_CURRENT_USER\Software\Aaa\Bbb\Ccc
skip2
CurKey(3/3): HKEY_CURRENT_USER\Software\Microsoft
skip3: no entries
Analyzing key:hkey_local_machine\Software\
CurKey(0/5): HKEY_LOCAL_MACHINE\Software\Classes
skip3: no entries
CurKey(1/5): HKEY_LOCAL_MACHINE\Software\Microsoft
skip3: no entries
CurKey(2/5): HKEY_LOCAL_MACHINE\Software\Wow6432Node
skip3: no entries
CurKey(3/5): HKEY_LOCAL_MACHINE\Software\Zenith Labs
skip3: no entries
CurKey(4/5): HKEY_LOCAL_MACHINE\Software\Zenith Labs\Zenith Mail
skip3: no entries
CurKey(5/5): HKEY_LOCAL_MACHINE\Software\Zenith Labs\Zenith Mail\10
Software: 
Final software: Zenith Mail
Uninstaller: 
App.InstallPath: C:\Program Files\Zenith Mail\
Can add software "Zenith Mail" - True
Can add software "Zenith Mail" - True
Analyzing key:hkey_users\.default\Software\
Analyzing key:hkey_users\s-1-5-21-0-0-0-1000\Software\
CurKey(0/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Aaa
skip3: no entries
CurKey(1/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Aaa\Bbb
skip3: no entries
CurKey(2/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Aaa\Bbb\Ccc
skip2
CurKey(3/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft
skip3: no entries
Analyzing key:hkey_classes_root\Software\
Analyzing key:hkey_current_config\Software\
Analyzing key:hkey_current_user\Software\
CurKey(0/3): HKEY_CURRENT_USER\Software\Aaa
skip3: no entries
CurKey(1/3): HKEY_CURRENT_USER\Software\Aaa\Bbb
skip3: no entries
CurKey(2/3): HKEY_CURRENT_USER\Software\Aaa\Bbb\Ccc
skip2
CurKey(3/3): HKEY_CURRENT_USER\Software\Microsoft
skip3: no entries
Analyzing key:hkey_local_machine\Software\
CurKey(0/1): HKEY_LOCAL_MACHINE\Software\Wow6432Node\Classes
skip3: no entries
CurKey(1/1): HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft
skip3: no entries
Analyzing key:hkey_users\.default\Software\
Analyzing key:hkey_users\s-1-5-21-0-0-0-1000\Software\
CurKey(0/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Aaa
skip3: no entries
CurKey(1/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Aaa\Bbb
skip3: no entries
CurKey(2/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Aaa\Bbb\Ccc
skip2
CurKey(3/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft
skip3: no entries
Can add software "Acme Notes" - True
Can add software "Acme Notes" - True
Can add software "Internet Explorer" - True
Can add software "Vexlo" - True
Can add software "acmenotes" - True
Can add software "Acme Notes" - True
Can add software "Acme Notes" - True
Found software: PhotoQuick Album (, C:\Program Files\PhotoQuick\, )
Can add software "PhotoQuick Album" - True
Found software: Zenith Mail (, C:\Program Files\Zenith Mail\, )
Can add software "Zenith Mail" - True
Found software: Acme Notes (acmenotes, C:\Program Files\Acme Notes\, )
Can add software "Acme Notes" - True
Found software: Acme Notes (C:\Program Files\Acme Notes\acmenotes.exe, C:\Program Files\Acme Notes\, )
Can add software "Acme Notes" - True
Found software: SearchBar Helper (, , HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar)
Found software: Acme Notes (, C:\Program Files\Acme Notes\, HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Acme Notes)
Found software: Acme Spell Checker (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeSpell)
Verify1 - 21: Acme Spell Checker (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeSpell)
Found software: Update for Acme Notes (KB123456) (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\KB123456)
Verify1 - 21: Update for Acme Notes (KB123456) (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\KB123456)
Found software: Acme Runtime (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Runtime)
Verify1 - 21: Acme Runtime (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Runtime)
Found software: PhotoQuick Album (, C:\Program Files\PhotoQuick\, HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41})
Found software: SearchBar Helper (, , hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar)
Found software: SearchBar Helper (, , HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar)
Found software: Old Game Demo (, C:\Program Files (x86)\Old Game Demo\, HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\OldGame)
Found software: Tidy Tools (, C:\Program Files (x86)\Tidy Tools\, HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\TidyTools_is1)
Found software: SearchBar Helper (, , hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar)
Can add software "Zenith Mail" - True
Verify2 - 4: SearchBar Helper (, , hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar)
Can add software "Zenith Mail" - True)~";

inline const char* const kRecords64 =
    R"~(PhotoQuick Album|PhotoQuick Labs||C:\Program Files\PhotoQuick\|C:\Program Files\PhotoQuick\photoquick.exe|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}|MsiExec.exe /X{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}|MsiExec.exe|3|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}||
Zenith Mail|||C:\Program Files\Zenith Mail\|C:\Program Files\Zenith Mail\zenithmail.exe|HKEY_LOCAL_MACHINE\Software\Zenith Labs\Zenith Mail|||1|HKEY_LOCAL_MACHINE\Software\Zenith Labs\Zenith Mail\10||
Acme Notes|Acme Ltd|2.1.0|C:\Program Files\Acme Notes\|C:\Program Files\Acme Notes\acmenotes.exe|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Acme Notes|"C:\Program Files\Acme Notes\uninstall.exe" /S|C:\Program Files\Acme Notes\uninstall.exe|3|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Acme Notes|C:\Program Files\Acme Notes\;C:\Program Files\Acme Notes\acmenotes.exe;C:\users\user\Desktop\Acme Notes.lnk|
SearchBar Helper|Free Offers||||HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar|C:\users\user\AppData\Local\SearchBar\uninstall.exe|C:\users\user\AppData\Local\SearchBar\uninstall.exe|3|HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar||
Old Game Demo|Retro Pixel||||HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\OldGame|C:\Program Files (x86)\Old Game Demo\unins000.exe|C:\Program Files (x86)\Old Game Demo\unins000.exe|3|HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\OldGame||
Tidy Tools|Tidy Software||C:\Program Files (x86)\Tidy Tools\|C:\Program Files (x86)\Tidy Tools\tidytools.exe|HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\TidyTools_is1|C:\Program Files (x86)\Tidy Tools\unins000.exe|C:\Program Files (x86)\Tidy Tools\unins000.exe|3|HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\TidyTools_is1|C:\Program Files (x86)\Tidy Tools\tidy.dll|HKEY_LOCAL_MACHINE\Software\Tidy Software\Tools)~";

inline const char* const kLog32 =
    R"~(Analyzing uninstall key:hkey_classes_root\Software\Microsoft\Windows\CurrentVersion\Uninstall\
Analyzing uninstall key:hkey_current_config\Software\Microsoft\Windows\CurrentVersion\Uninstall\
Analyzing uninstall key:hkey_current_user\Software\Microsoft\Windows\CurrentVersion\Uninstall\
CurKey(0/0): HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar
Software: SearchBar Helper
Uninstaller: C:\users\user\AppData\Local\SearchBar\uninstall.exe
App.InstallPath: 
Analyzing uninstall key:hkey_local_machine\Software\Microsoft\Windows\CurrentVersion\Uninstall\
CurKey(0/6): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Acme Notes
Software: Acme Notes
Uninstaller: "C:\Program Files\Acme Notes\uninstall.exe" /S
App.InstallPath: C:\Program Files\Acme Notes\
CurKey(1/6): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeSpell
Software: Acme Spell Checker
Uninstaller: C:\Program Files\Acme Notes\spell\remove.exe
App.InstallPath: 
CurKey(2/6): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\KB123456
Software: Update for Acme Notes (KB123456)
Uninstaller: C:\Program Files\Acme Notes\kb\remove.exe
App.InstallPath: 
CurKey(3/6): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\OldGame
Software: Old Game Demo
Uninstaller: C:\Program Files\Old Game Demo\unins000.exe
App.InstallPath: C:\Program Files\Old Game Demo\
CurKey(4/6): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Runtime
Software: Acme Runtime
Uninstaller: 
App.InstallPath: 
CurKey(5/6): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TidyTools_is1
Software: Tidy Tools
Uninstaller: "C:\Program Files\Tidy Tools\unins000.exe"
App.InstallPath: C:\Program Files\Tidy Tools\
CurKey(6/6): HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}
Software: PhotoQuick Album
Uninstaller: MsiExec.exe /X{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}
App.InstallPath: C:\Program Files\PhotoQuick\
Analyzing key:hkey_local_machine\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products\
CurKey(0/1): hkey_local_machine\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products\25C3F1A6B0D9F8E42A7CB1D5E3F9A014
skip1
CurKey(1/1): hkey_local_machine\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Products\25C3F1A6B0D9F8E42A7CB1D5E3F9A014\InstallProperties
Software: PhotoQuick Album
Final software: PhotoQuick Album
Uninstaller: MsiExec.exe /X{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}
App.InstallPath: C:\Program Files\PhotoQuick\
Can add software "PhotoQuick Album" - True
Can add software "PhotoQuick Album" - True
Analyzing uninstall key:hkey_users\.default\Software\Microsoft\Windows\CurrentVersion\Uninstall\
Analyzing uninstall key:hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\
CurKey(0/0): hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar
Software: SearchBar Helper
Uninstaller: C:\users\user\AppData\Local\SearchBar\uninstall.exe
App.InstallPath: 
Analyzing key:hkey_classes_root\Software\
Analyzing key:hkey_current_config\Software\
Analyzing key:hkey_current_user\Software\
CurKey(0/3): HKEY_CURRENT_USER\Software\Aaa
skip3: no entries
CurKey(1/3): HKEY_CURRENT_USER\Software\Aaa\Bbb
skip3: no entries
CurKey(2/3): HKEY_CURRENT_USER\Software\Aaa\Bbb\Ccc
skip2
CurKey(3/3): HKEY_CURRENT_USER\Software\Microsoft
skip3: no entries
Analyzing key:hkey_local_machine\Software\
CurKey(0/3): HKEY_LOCAL_MACHINE\Software\Microsoft
skip3: no entries
CurKey(1/3): HKEY_LOCAL_MACHINE\Software\Zenith Labs
skip3: no entries
CurKey(2/3): HKEY_LOCAL_MACHINE\Software\Zenith Labs\Zenith Mail
skip3: no entries
CurKey(3/3): HKEY_LOCAL_MACHINE\Software\Zenith Labs\Zenith Mail\10
Software: 
Final software: Zenith Mail
Uninstaller: 
App.InstallPath: C:\Program Files\Zenith Mail\
Can add software "Zenith Mail" - True
Can add software "Zenith Mail" - True
Analyzing key:hkey_users\.default\Software\
Analyzing key:hkey_users\s-1-5-21-0-0-0-1000\Software\
CurKey(0/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Aaa
skip3: no entries
CurKey(1/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Aaa\Bbb
skip3: no entries
CurKey(2/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Aaa\Bbb\Ccc
skip2
CurKey(3/3): hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft
skip3: no entries
Can add software "Acme Notes" - True
Can add software "Acme Notes" - True
Can add software "Internet Explorer" - True
Can add software "Vexlo" - True
Can add software "acmenotes" - True
Can add software "Acme Notes" - True
Can add software "Acme Notes" - True
Found software: PhotoQuick Album (, C:\Program Files\PhotoQuick\, )
Can add software "PhotoQuick Album" - True
Found software: Zenith Mail (, C:\Program Files\Zenith Mail\, )
Can add software "Zenith Mail" - True
Found software: Acme Notes (acmenotes, C:\Program Files\Acme Notes\, )
Can add software "Acme Notes" - True
Found software: Acme Notes (C:\Program Files\Acme Notes\acmenotes.exe, C:\Program Files\Acme Notes\, )
Can add software "Acme Notes" - True
Found software: SearchBar Helper (, , HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar)
Found software: Acme Notes (, C:\Program Files\Acme Notes\, HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Acme Notes)
Found software: Acme Spell Checker (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeSpell)
Verify1 - 21: Acme Spell Checker (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\AcmeSpell)
Found software: Update for Acme Notes (KB123456) (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\KB123456)
Verify1 - 21: Update for Acme Notes (KB123456) (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\KB123456)
Found software: Old Game Demo (, C:\Program Files\Old Game Demo\, HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\OldGame)
Found software: Acme Runtime (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Runtime)
Verify1 - 21: Acme Runtime (, , HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Runtime)
Found software: Tidy Tools (, C:\Program Files\Tidy Tools\, HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TidyTools_is1)
Found software: PhotoQuick Album (, C:\Program Files\PhotoQuick\, HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41})
Found software: SearchBar Helper (, , hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar)
Can add software "Zenith Mail" - True
Verify2 - 4: SearchBar Helper (, , hkey_users\s-1-5-21-0-0-0-1000\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar)
Can add software "Zenith Mail" - True)~";

inline const char* const kRecords32 =
    R"~(PhotoQuick Album|PhotoQuick Labs||C:\Program Files\PhotoQuick\|C:\Program Files\PhotoQuick\photoquick.exe|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}|MsiExec.exe /X{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}|MsiExec.exe|3|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}||
Zenith Mail|||C:\Program Files\Zenith Mail\|C:\Program Files\Zenith Mail\zenithmail.exe|HKEY_LOCAL_MACHINE\Software\Zenith Labs\Zenith Mail|||1|HKEY_LOCAL_MACHINE\Software\Zenith Labs\Zenith Mail\10||
Acme Notes|Acme Ltd|2.1.0|C:\Program Files\Acme Notes\|C:\Program Files\Acme Notes\acmenotes.exe|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Acme Notes|"C:\Program Files\Acme Notes\uninstall.exe" /S|C:\Program Files\Acme Notes\uninstall.exe|3|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Acme Notes|C:\Program Files\Acme Notes\;C:\Program Files\Acme Notes\acmenotes.exe;C:\users\user\Desktop\Acme Notes.lnk|
SearchBar Helper|Free Offers||||HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar|C:\users\user\AppData\Local\SearchBar\uninstall.exe|C:\users\user\AppData\Local\SearchBar\uninstall.exe|3|HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\SearchBar||
Old Game Demo|Retro Pixel||||HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\OldGame|C:\Program Files\Old Game Demo\unins000.exe|C:\Program Files\Old Game Demo\unins000.exe|3|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\OldGame||
Tidy Tools|Tidy Software||C:\Program Files\Tidy Tools\|C:\Program Files\Tidy Tools\tidytools.exe|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TidyTools_is1|C:\Program Files\Tidy Tools\unins000.exe|C:\Program Files\Tidy Tools\unins000.exe|3|HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\TidyTools_is1|C:\Program Files\Tidy Tools\tidy.dll|HKEY_LOCAL_MACHINE\Software\Tidy Software\Tools)~";
