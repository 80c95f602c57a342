// The wizard's log "Vexlo.log", its System Restore point and the end of a
// run: the summary and the done action.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "core/cust_types.h"
#include "core/message_manager.h"
#include "core/system_helpers.h"
#include "forms/vexlo_form.h"
#include "foundation/fast_registry.h"
#include "foundation/file_creation.h"
#include "foundation/restore_point.h"
#include "foundation/string_utils.h"
#include "platform/codepage.h"
#include "platform/conversions.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/launcher.h"
#include "platform/message_pump.h"

namespace {

const QString kLogName = QStringLiteral("Vexlo.log");

bool SavesAtOnce(const QString& Text) {
    return Text.contains(QLatin1String("abort"), Qt::CaseInsensitive) ||
           Text.contains(QLatin1String("done"), Qt::CaseInsensitive);
}

// The most of the earlier runs' log a new run keeps before its own lines.
constexpr qint64 kKeptLogBytes = qint64(8) << 20;

// What the log file holds when a run begins: the record of the runs before,
// which the new run's lines follow. A last line cut off by a kill is closed
// with a note; of a very long file only the last lines are kept.
QByteArray EarlierRuns(const QString& File) {
    const HANDLE handle = CreateFileW(File, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (handle == INVALID_HANDLE_VALUE) return QByteArray();
    QByteArray data;
    LARGE_INTEGER size{};
    bool cutFront = false;
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
        const qint64 keep = std::min<qint64>(size.QuadPart, kKeptLogBytes);
        cutFront = keep < size.QuadPart;
        LARGE_INTEGER from{};
        from.QuadPart = size.QuadPart - keep;
        LARGE_INTEGER at{};
        if (SetFilePointerEx(handle, from, &at, FILE_BEGIN)) {
            data.resize(qsizetype(keep));
            qsizetype filled = 0;
            DWORD read = 0;
            while (filled < data.size() &&
                   ReadFile(handle, data.data() + filled, DWORD(data.size() - filled), &read, nullptr) &&
                   read > 0)
                filled += read;
            data.resize(filled);
        }
    }
    CloseHandle(handle);
    if (data.isEmpty()) return data;
    if (cutFront) {
        const qsizetype lineEnd = data.indexOf('\n');
        data = AnsiFromUnicode(QStringLiteral("(the earlier runs' first lines are left out)\r\n")) +
               (lineEnd < 0 ? QByteArray() : data.mid(lineEnd + 1));
    }
    if (!data.endsWith('\n'))
        data += "\r\n" +
                AnsiFromUnicode(QStringLiteral("(the run above ended here: its last line was cut off)")) +
                "\r\n";
    return data;
}

}  // namespace

// --- The log ---------------------------------------------------------------------------

void TVexloForm::AddLogLine(const QString& Line, const QString& Text) {
    if (FLog.isEmpty()) {
        FLog << QStringLiteral("Vexlo Log") << windowTitle() << Env.TranslationFile
             << QStringLiteral("Windows ") + Env.Information.Windows.VerString
             << FormatDateTime(QStringLiteral("dd.mm.yyyy"), Now());
        if (!Env.Information.Windows.NativeProcessNote.isEmpty())
            FLog << Env.Information.Windows.NativeProcessNote;
        FLog << Env.Information.System.ForeignDrives;
        FLog << QString();
    }
    FLog << Line;
    if (FLog.size() % 10 == 0 || SavesAtOnce(Text)) SaveLog();
}

void TVexloForm::Log(const QString& Text) {
    AddLogLine(Text.isEmpty()
                   ? QString()
                   : FormatDateTime(QStringLiteral("hh:nn:ss"), Now()) + QStringLiteral(" - ") + Text,
               Text);
}

void TVexloForm::LogWithoutTime(const QString& Text) {
    AddLogLine(Text, Text);
}

// A save adds only the lines since the last one to the file when the file
// still holds what the last save wrote: a log of thousands of lines (a
// desktop of many files) is then not encoded and rewritten in full at every
// tenth line. The file holds the same bytes either way; any doubt about what
// it holds (a failed write, another size) rewrites it whole, atomically.
// A run's log follows the record of the runs before it, found in the file at
// its first save: a killed run's record stays.
void TVexloForm::SaveLog() {
    if (FLog.size() < 2) return;
    // While the machine is lent to Wine a write would wait for Wine's server
    // to end, which it cannot while an uninstaller runs: the lines are kept
    // and go to the file at the first save once the machine is back.
    if (MachineLent()) return;
    try {
        if (FLogSaveDir.isEmpty()) {
            const QString folder = Env.AppDirs.AppDir;
            if (!folder.isEmpty() && CanBeCreated(folder + kLogName, true)) FLogSaveDir = folder;
            FLogBytesOnDisk = -1;
            if (!FLogSaveDir.isEmpty()) {
                FLogEarlier = EarlierRuns(FLogSaveDir + kLogName);
                FLogBytes = FLogEarlier;
                FLogBytesLines = 0;
            }
        }
        if (FLogSaveDir.isEmpty()) return;
        if (FLogBytesLines > FLog.size()) {
            FLogBytes = FLogEarlier;
            FLogBytesLines = 0;
            FLogBytesOnDisk = -1;
        }
        const qint64 before = FLogBytes.size();
        if (FLogBytesLines < FLog.size()) {
            QString text;
            for (int i = FLogBytesLines; i < FLog.size(); ++i) text += FLog[i] + QStringLiteral("\r\n");
            FLogBytes += AnsiFromUnicode(text);
            FLogBytesLines = int(FLog.size());
        }
        const QString file = FLogSaveDir + kLogName;
        if (FLogBytesOnDisk >= 0 && FLogBytesOnDisk == before && AppendLog(file, before)) return;
        FLogBytesOnDisk = WriteWholeFileAtomic(file, FLogBytes) ? FLogBytes.size() : -1;
    } catch (...) {
        FLogBytesOnDisk = -1;
    }
}

bool TVexloForm::AppendLog(const QString& File, qint64 Held) {
    if (Held == FLogBytes.size()) return true;
    const HANDLE handle =
        CreateFileW(File, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool written = false;
    if (GetFileSizeEx(handle, &size) && size.QuadPart == Held) {
        LARGE_INTEGER end{};
        const qint64 count = FLogBytes.size() - Held;
        DWORD done = 0;
        written = SetFilePointerEx(handle, LARGE_INTEGER{}, &end, FILE_END) && end.QuadPart == Held &&
                  count <= qint64(0x7FFFFFFF) &&
                  WriteFile(handle, FLogBytes.constData() + Held, DWORD(count), &done, nullptr) &&
                  qint64(done) == count;
    }
    CloseHandle(handle);
    // A tail written in part leaves the size unknown: the next save rewrites the file whole.
    FLogBytesOnDisk = written ? FLogBytes.size() : -1;
    return written;
}

// --- The restore point -----------------------------------------------------------------

bool TVexloForm::IsSystemRestoreEnabled() {
    Log(QStringLiteral("Checking if System Restore is enabled..."));
    bool enabled = true;
    // The 32-bit view of this key is redirected and empty on 64-bit Windows: the native one counts.
    TFastRegistry registry(true, 153, Env.Information.Windows.Win64bit);
    if (registry.OpenKey(QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore"))) {
        if (registry.ValueExists(QStringLiteral("DisableSR"))) {
            const QString value = registry.ReadValueEx(QStringLiteral("DisableSR"));
            Log(QStringLiteral("DisableSR=\"") + value + u'"');
            enabled = value != QLatin1String("1");
        } else if (registry.ValueExists(QStringLiteral("RPSessionInterval"))) {
            const QString value = registry.ReadValueEx(QStringLiteral("RPSessionInterval"));
            Log(QStringLiteral("RPSessionInterval=\"") + value + u'"');
            enabled = value != QLatin1String("0");
        }
    }
    Log(enabled ? QStringLiteral("Done! System Restore is Enabled!")
                : QStringLiteral("Done! System Restore is DISABLED!"));
    return enabled;
}

bool TVexloForm::BeginRestorePoint() {
    DWORD code = ERROR_SERVICE_DISABLED;
    bool begun = false;
    try {
        // Under a debugger no restore point is begun.
        if (!FDebugger && FRestorePoint) {
            code = FRestorePoint->RestoreBegin(windowTitle());
            begun = code == 0 && FRestorePoint->Enabled;
        }
    } catch (...) {
        begun = false;
    }
    if (begun) {
        FRestoreNumber = FRestorePoint->Seq;
        Log(QStringLiteral("...Done! ID = ") + QString::number(FRestoreNumber));
        FSystemRestoreCreated = true;
        return true;
    }
    FRestoreNumber = -1;
    if (code == 0) code = ERROR_SERVICE_DISABLED;
    FRestoreFailure = code;
    const QString reason = WinAPIErrorCodeToErrorMessage(int(code));
    Log(QStringLiteral("...Done! Restore Point creation failed with error code: ") + reason);
    ShowError(InsertData(L.Errors[183], reason));
    return false;
}

bool TVexloForm::CreateSystemRestorePoint() {
    Log(QStringLiteral("Creating System Restore Point..."));
    if (FSystemRestoreCreated) {
        Log(QStringLiteral("Restore point already created, quit."));
        FStep = kStepOptions;
        UpdateScreenContent();
        return true;
    }
    WorkingPanel->show();
    WorkingPanel->raise();
    for (QWidget* control : {static_cast<QWidget*>(gbUninstall), static_cast<QWidget*>(gbHiveScrub),
                             static_cast<QWidget*>(pnlTop3), static_cast<QWidget*>(ButtonPanel)})
        control->hide();
    ProcessMessages();
    const bool result = BeginRestorePoint();
    WorkingPanel->hide();
    for (QWidget* control : {static_cast<QWidget*>(gbUninstall), static_cast<QWidget*>(gbHiveScrub),
                             static_cast<QWidget*>(pnlTop3), static_cast<QWidget*>(ButtonPanel)})
        control->show();
    FStep = kStepOptions;
    UpdateScreenContent();
    return result;
}

void TVexloForm::FinalizeSystemRestorePoint() {
    if (FRestoreNumber == -1) {
        FStep = kStepAllDone;
        UpdateScreenContent();
        return;
    }
    FStep = kStepRestorePointFinalize;
    UpdateScreenContent();
    // The step itself may have finished the point already.
    if (FRestoreNumber == -1) return;
    WorkingPanel2->show();
    WorkingPanel2->raise();
    ButtonPanel->hide();
    ProcessMessages();
    FSystemRestoreCreated = false;
    Log(QStringLiteral("Finalizing System Restore Point..."));
    const qint64 number = FRestoreNumber;
    FRestoreNumber = -1;
    try {
        if (FRestorePoint) FRestorePoint->Internal_RestoreEnd(number);
    } catch (...) {
    }
    Log(QStringLiteral("...Done!"));
    SaveLog();
    WorkingPanel2->hide();
    ButtonPanel->show();
    FStep = kStepAllDone;
    UpdateScreenContent();
}

// --- The end of a run --------------------------------------------------------------------

void TVexloForm::PerformOnDoneAction() {
    if (!FCanRunOnDoneAction || FOnDoneActionDone) return;
    FOnDoneActionDone = true;
    TabSheet6->hide();
    ButtonPanel->hide();
    ProcessMessages();
    Log(QStringLiteral("Vexlo all done! Performing the user selected OnDone action..."));
    SaveLog();
    QString summary = InsertData(
        L.Infos[130], QStringList{QString::number(FFilesRemoved), QString::number(FStartupsRemoved),
                                  QString::number(FSoftwareUninstalled), QString::number(FRunTime)});
    if (!FNoRestorePointReason.isEmpty()) summary += QStringLiteral("\n\n") + FNoRestorePointReason;
    Log(summary);
    SaveLog();
    ShowAutoCloseMessageBox(summary, 0, 0, 0);
    if (FDebugger) return;
    // The computer is restarted or shut down only when the user chose it in fully
    // automatic mode and the run went through; programs that hang do not hold it up.
    const bool sessionEnd = FFullyAutomatic && !FAborted;
    if (sessionEnd && rdRebootWhenDone->isChecked()) {
        Log(QStringLiteral("Desired action: Reboot..."));
        SaveLog();
        MyExitWindows(EWX_REBOOT | EWX_FORCEIFHUNG);
    } else if (sessionEnd && rdShutdownWhenDone->isChecked()) {
        Log(QStringLiteral("Desired action: Shutdown..."));
        SaveLog();
        MyExitWindows(EWX_SHUTDOWN | EWX_FORCEIFHUNG);
    } else {
        Log(QStringLiteral("Desired action: Close..."));
        SaveLog();
        CloseOnce();
    }
    Log(QStringLiteral("All done!"));
}

int TVexloForm::ShowAutoCloseMessageBox(const QString& Msg, int, int, int) {
    if (QWidget* active = QApplication::activeWindow()) active->raise();
    raise();
    activateWindow();
    ShowTimeoutMessageBox(ApplicationTitle(), Msg, L.MainWinTexts[27], L.MainWinTexts[28], this, 15, 10);
    return 0;
}
