// autorun_bench: the start-up entry analyzer in full mode on a generated
// 64-bit machine of 2,000 services and drivers, 500 Run values (the machine's
// in both views and the user's), 300 COM registrations named by the browser
// and shell keys, and 200 start-up files (shortcuts and plain files), beside
// one plain read of the same keys, values and version resources in the same
// run. Prints the median of three runs (after one uncounted round) and the
// ratio to the plain read; the analyzer walks the table twice, each row of
// the Software keys in both registry views.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/foundation_start.h"
#include "foundation/system_info.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"
#include "platform/platform_start.h"
#include "platform/shell_link.h"
#include "platform/version_resource.h"
#include "software/autorun_analyzer.h"
#include "support/autorun_records.h"
#include "support/machine_fixture.h"
#include "support/program_records.h"
#include "support/shortcut.h"

using namespace autorun_records;

namespace {

// Lays out a made-up machine and times two readers of it in turn. LayOut fills the fixture and,
// alongside, a TPlan of the keys, links and files that PlainRead later goes through; main then
// opens the fixture, writes the shortcuts, runs both readers once untimed and alternates them in
// the timed rounds. The plan and the fixture must be changed together, since PlainRead knows the
// machine only through the plan. An odd number of rounds gives Median a true middle value.
constexpr int kRuns = 3;
// A multiple of five, so the five kinds in LayOut get 400 services each.
constexpr int kServiceCount = 2000;
constexpr int kRunValues = 500;
constexpr int kClasses = 300;
constexpr int kStartupFiles = 200;

const QString kUserStartup =
    QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
// Ends in a backslash because LayOut appends the class id as a subkey; the scheduler key below has
// none, as there the class id is a value name.
const QString kBho =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\");
const QString kScheduler =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler");

// The first group is the index itself, so different indexes cannot give the same id: Guid(10)
// begins with 0000000A. The last group is scrambled but repeatable.
QString Guid(int Index) {
    return QStringLiteral("{%1-2222-4333-8444-%2}")
        .arg(Index, 8, 16, QLatin1Char('0'))
        .arg(quint64(Scramble(quint32(Index))), 12, 16, QLatin1Char('0'))
        .toUpper();
}

// What the plain read reads: keys with the values named, and files.
struct TPlan {
    // One key to open, in the registry view given by View64, and the values to read from it. An
    // empty name is turned into "@" by PlainRead.
    struct TRead {
        QString Key;
        QStringList Names;
        bool View64;
    };
    std::vector<TRead> Reads;
    QStringList Links;
    QStringList Files;
};

// Fills the fixture and returns the matching plan: 2,703 key reads, 100 links and 1,000 files with
// the present constants. The shortcuts are only named here; main writes them once the machine is
// open.
TPlan LayOut(TMachineFixture& M) {
    TPlan plan;
    M.Win64(true).Windows7();
    const QString sys = QStringLiteral("C:\\windows\\system32\\");
    for (int i = 0; i < kServiceCount; ++i) {
        const QString name = QStringLiteral("Svc%1").arg(i);
        const QString key = kServices + name;
        switch (i % 5) {
            case 0:  // an automatic service of its own
                // For i = 55 the program is C:\Program Files\Vendor5\svc55.exe. The path is built
                // again for the file below, so the two formats must stay alike.
                Service(
                    M, name, 2, 0x10,
                    QStringLiteral("\"C:\\Program Files\\Vendor%1\\svc%2.exe\" -service").arg(i % 50).arg(i));
                M.File(QStringLiteral("C:\\Program Files\\Vendor%1\\svc%2.exe").arg(i % 50).arg(i),
                       program_records::Program("Service", "1.0", "Vendor Ltd", "A service"));
                break;
            case 1:  // a shared service with its library
                Service(M, name, 2, 0x20, "%SystemRoot%\\System32\\svchost.exe -k netsvcs",
                        QStringLiteral("%SystemRoot%\\System32\\svc%1.dll").arg(i));
                M.File(sys + QStringLiteral("svc%1.dll").arg(i), program_records::PlainExe("dll"));
                break;
            case 2:  // a manual service
                // No file is laid out for this kind, nor for the disabled drivers, so their image
                // paths lead nowhere.
                Service(M, name, 3, 0x10, QStringLiteral("C:\\Program Files\\Vendor\\manual%1.exe").arg(i));
                break;
            case 3:  // a driver
                // The image path is relative, while the file itself goes below
                // C:\windows\system32.
                Service(M, name, 1, 1, QStringLiteral("System32\\drivers\\drv%1.sys").arg(i));
                M.File(sys + QStringLiteral("drivers\\drv%1.sys").arg(i), program_records::PlainExe("sys"));
                break;
            default:  // a disabled driver
                Service(M, name, 4, 1, QStringLiteral("System32\\drivers\\off%1.sys").arg(i));
                break;
        }
        plan.Reads.push_back({"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + name,
                              {"Start", "Type", "ImagePath"},
                              true});
        // Shared services name their library in a subkey, which costs the plain read a second key:
        // 400 more on top of the 2,000.
        if (i % 5 == 1)
            plan.Reads.push_back(
                {"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + name + "\\Parameters",
                 {"ServiceDll"},
                 true});
    }
    QStringList native, wow, user;
    for (int i = 0; i < kRunValues; ++i) {
        const QString name = QStringLiteral("Run%1").arg(i);
        // Entries for the 32-bit view get a folder under Program Files (x86), by the same i % 3 ==
        // 1 test that picks the view below.
        const QString file =
            QStringLiteral("C:\\Program Files%1\\App%2\\tray.exe").arg(i % 3 == 1 ? " (x86)" : "").arg(i);
        M.File(file, program_records::Program("Tray", "2.0", "App Ltd", "A tray program"));
        const QString command = u'"' + file + "\" /background";
        // The comma keeps both steps under one if: the value is written and its name noted for the
        // plan. The 500 values split into 167 for the 64-bit view, 167 for the 32-bit view and 166
        // for the user.
        if (i % 3 == 0) RunValue(M, name, command, fv64), native << name;
        if (i % 3 == 1) RunValue(M, name, command, fv32), wow << name;
        if (i % 3 == 2) RunValue(M, name, command, fvDefault, true), user << name;
        plan.Files << file;
    }
    plan.Reads.push_back(
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", native, true});
    plan.Reads.push_back(
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", wow, false});
    plan.Reads.push_back(
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", user, true});
    for (int i = 0; i < kClasses; ++i) {
        const QString clsid = Guid(i);
        const QString server = QStringLiteral("C:\\Program Files\\Ext%1\\ext.dll").arg(i);
        ClsidRegistration(M, clsid, server, fv64);
        M.File(server, program_records::PlainExe("ext"));
        if (i % 2 == 0)
            M.Key(kBho + clsid, fv64);
        else
            M.Value(kScheduler, clsid, QStringLiteral("Extension %1").arg(i), fv64);
        // The same registration is read whether the class was named by a browser helper key (even
        // i) or a scheduler value (odd i).
        plan.Reads.push_back({"HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32", {""}, true});
        plan.Files << server;
    }
    for (int i = 0; i < kStartupFiles; ++i) {
        if (i % 2 == 0) {
            const QString target = QStringLiteral("C:\\Program Files\\Start%1\\start.exe").arg(i);
            M.File(target, program_records::Program("Start", "1.0", "Start Ltd", "Starts at log-on"));
            // The number must stay between the last space and the extension, because main takes it
            // from there to find the target.
            plan.Links << kUserStartup + QStringLiteral("\\Start %1.lnk").arg(i);
            plan.Files << target;
        } else {
            const QString file = kUserStartup + QStringLiteral("\\note%1.txt").arg(i);
            M.File(file, "note");
            plan.Files << file;
        }
    }
    return plan;
}

// One read of each planned value, link and version resource.
int PlainRead(const TPlan& Plan) {
    int read = 0;
    for (const TPlan::TRead& r : Plan.Reads) {
        // A fresh object for each key, since the view is chosen in the constructor.
        TFastRegistry reg(true, 0, r.View64, true);
        if (!reg.OpenKey(r.Key)) continue;
        for (const QString& name : r.Names)
            read += reg.ReadValueEx(name.isEmpty() ? QStringLiteral("@") : name).size();
    }
    for (const QString& link : Plan.Links) {
        TShellLink shell;
        QString target;
        if (shell.Load(link) == S_OK && shell.GetPath(&target, 1024) == S_OK) read += target.size();
    }
    for (const QString& file : Plan.Files) {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(file, &handle);
        // Zero means there is no version information to read, as for the text notes among the
        // start-up files.
        if (size == 0) continue;
        QByteArray block(int(size), '\0');
        if (GetFileVersionInfoW(file, handle, size, block.data()))
            read +=
                VerQueryString(block.constData(), QStringLiteral("\\StringFileInfo\\040904b0\\CompanyName"))
                    .size();
    }
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    StartPlatform(TPlatformStart());
    StartFoundation(TFoundationStart());
    {
        // The inner block destroys the fixture before the foundation and platform are stopped
        // below.
        TMachineFixture m;
        const TPlan plan = LayOut(m);
        m.Open();
        Detect64bitWindows();
        for (const QString& link : plan.Links) {
            // Takes the text after the last space, then the part before the dot: "Start 42.lnk"
            // gives 42, the number LayOut used for the target's folder.
            const QString index = link.section(u' ', -1).section(u'.', 0, 0);
            Shortcut(link, QStringLiteral("C:\\Program Files\\Start%1\\start.exe").arg(index));
        }
        std::vector<qint64> analyzer, plain;
        int items = 0, values = 0;
        // A round that is not counted: both then meet the machine's folders as settled ones.
        PlainRead(plan);
        TAutorunAnalyzer(Is64bitWindows(), GetWindowsDir()).AnalyzeStartupSoftware(nullptr, false);
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            // The two readers alternate within each round, so a slow spell on the host tends to
            // touch both. The plain read goes first each time.
            values = PlainRead(plan);
            plain.push_back(t.nsecsElapsed());
            t.restart();
            // Built after the timer restarts, so construction counts towards the analyzer's time;
            // a new object each round carries no items over from the last one.
            TAutorunAnalyzer a(Is64bitWindows(), GetWindowsDir());
            a.AnalyzeStartupSoftware(nullptr, false);
            analyzer.push_back(t.nsecsElapsed());
            items = a.getItemCount();
        }
        Report("analyzer, full mode", Median(analyzer), "plain read", Median(plain));
        std::printf(
            "  %d entries; %d services, %d Run values, %d COM registrations, %d start-up files; "
            "plain read %d characters (aim: ratio at most 6)\n",
            items, kServiceCount, kRunValues, kClasses, kStartupFiles, values);
    }
    // Stopped in the reverse of the starting order.
    StopFoundation();
    StopPlatform();
    return 0;
}
