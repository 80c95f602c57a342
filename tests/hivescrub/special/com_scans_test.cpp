#include <gtest/gtest.h>

#include "hivescrub/registry_data_analyzer.h"
#include "special_fixture.h"

namespace {

using S = TRegistrySpecialScanners;

void Print(const QStringList& L) {
    for (const QString& l : L) printf("  [%s]\n", qPrintable(l));
}
const QString kRules = "HKLM\\SYSTEM\\CurrentControlSet\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules";

TEST(ExploreCom, All) {
    for (bool win64 : {true, false}) {
        TScannerMachine m(win64);
        m.Fixture()
            .Value("HKLM\\Software\\Classes\\Foo.Doc\\CLSID", "", "{11111111-2222-3333-4444-555555555555}")
            .Value("HKLM\\Software\\Classes\\Bar.Doc\\CLSID", "", "{AAAAAAAA-2222-3333-4444-555555555555}")
            .Value("HKLM\\Software\\Classes\\Bar.Doc\\shell\\open\\command", "", "\"C:\\Gone\\bar.exe\" \"%1\"")
            .Value("HKLM\\Software\\Classes\\CLSID\\{AAAAAAAA-2222-3333-4444-555555555555}\\InprocServer32", "", "C:\\windows\\system32\\shell32.dll", fv64)
            .Value("HKLM\\Software\\Classes\\CLSID\\{BBBBBBBB-2222-3333-4444-555555555555}\\InprocServer32", "", "C:\\Gone\\gone.dll", fv64)
            .Value("HKLM\\Software\\Classes\\CLSID\\{CCCCCCCC-2222-3333-4444-555555555555}\\InprocServer32", "", "C:\\Gone\\gone32.dll", fv32)
            .Value("HKLM\\Software\\Classes\\Good.Doc\\CLSID", "", "{22222222-2222-3333-4444-555555555555}")
            .Value("HKLM\\Software\\Classes\\Good.Doc\\shell\\open\\command", "", "C:\\windows\\notepad.exe %1")
            .Value("HKLM\\Software\\Classes\\Microsoft.Thing\\CLSID", "", "{33333333-2222-3333-4444-555555555555}")
            .Value("HKLM\\Software\\Classes\\Kernel.Thing\\CLSID", "", "{44444444-2222-3333-4444-555555555555}")
            .Value("HKLM\\Software\\Classes\\Applications\\gone.exe\\shell\\open\\command", "", "\"C:\\Program Files\\Gone\\gone.exe\" \"%1\"")
            .Value("HKLM\\Software\\Classes\\Applications\\deep.exe\\a\\b\\c\\d", "", "C:\\Gone\\deep.exe")
            .Value("HKLM\\Software\\Classes\\Applications\\notepad.exe\\shell\\open\\command", "", "C:\\Gone\\notepad.exe %1")
            .Value(kRules, "{R1}", "v2.10|Action=Allow|App=C:\\Gone\\gone.exe|Name=Gone|")
            .Value(kRules, "{R2}", "v2.10|Action=Allow|App=%ProgramFiles%\\Tool64\\tool.exe|Name=Tool|")
            .Value(kRules, "{R3}", "v2.10|Action=Allow|App=%ProgramFiles%\\GoneTool\\t.exe|Name=T|")
            .Value(kRules, "{R4}", "v2.10|Action=Allow|App=C:\\Gone\\nobar.exe")
            .File("C:\\Program Files\\Tool64\\tool.exe", "MZ");
        m.Open();
        for (bool pass : {true, false}) {
            if (pass && !win64) continue;
            printf("win64 %d pass %d deep\n", win64, pass);
            Print(m.Run(&S::Scan_DeepSoftwareTraceScan, pass));
        }
        auto s = m.NewScanner();
        s->Scan_OLE();
        printf("win64 %d OLE\n", win64);
        Print(DescribeFindings(s->Errors()));
    }
}

}  // namespace
