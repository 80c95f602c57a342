#include "support/wine/wine_prefix.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <utility>

TWinePrefix::TWinePrefix()
    : FWine(QStandardPaths::findExecutable("wine")),
      FWineboot(QStandardPaths::findExecutable("wineboot")),
      FWineserver(QStandardPaths::findExecutable("wineserver")) {
    FEnv = QProcessEnvironment::systemEnvironment();
    FEnv.insert("HOME", FHome.path());
    for (const auto& [name, folder] : {std::pair{"XDG_CONFIG_HOME", ".config"},
                                       {"XDG_DATA_HOME", ".local/share"},
                                       {"XDG_CACHE_HOME", ".cache"},
                                       {"XDG_STATE_HOME", ".local/state"},
                                       {"XDG_RUNTIME_DIR", "runtime"},
                                       {"TMPDIR", "tmp"}}) {
        QDir(FHome.path()).mkpath(folder);
        FEnv.insert(name, FHome.filePath(folder));
    }
    QFile::setPermissions(FHome.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FEnv.remove("XDG_CONFIG_DIRS");
    FEnv.remove("XDG_DATA_DIRS");
    FEnv.insert("WINEPREFIX", FPrefix.path());
    FEnv.insert("WINEDEBUG", "-all");
    FEnv.insert("WINEARCH", "win64");
    // No Mono or Gecko download prompts: a test never waits on a dialog.
    FEnv.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
    FEnv.remove("DISPLAY");
    FEnv.remove("WAYLAND_DISPLAY");
}

TWinePrefix::~TWinePrefix() {
    // A server left running would hold the prefix's files while they are removed.
    if (FCreated && !FWineserver.isEmpty()) {
        QProcess kill;
        kill.setProcessEnvironment(FEnv);
        kill.start(FWineserver, {"-k"});
        kill.waitForFinished(30000);
    }
}

namespace {
// The sanitizer builds leave the tests that run Wine to the default build.
#ifdef VEXLO_NO_WINE_TESTS
constexpr bool WineTestsInThisBuild = false;
#else
constexpr bool WineTestsInThisBuild = true;
#endif
}  // namespace

bool TWinePrefix::Available() const {
    return WineTestsInThisBuild && !FWine.isEmpty() && !FWineboot.isEmpty() && !FWineserver.isEmpty() &&
           FPrefix.isValid() && FHome.isValid();
}

std::string TWinePrefix::SkipReason() const {
    if (!WineTestsInThisBuild)
        return "Skipped: this build leaves the tests that run Wine to the default build.";
    if (FWine.isEmpty() || FWineboot.isEmpty() || FWineserver.isEmpty())
        return "Skipped: wine is not installed (no wine/wineboot/wineserver on PATH), so no Wine-made "
               "machine can be built.";
    if (!Available()) return "Skipped: no temporary folder for a Wine prefix.";
    return std::string();
}

bool TWinePrefix::RunHost(const QString& Program, const QStringList& Arguments, std::string& Error,
                          int* ExitCode, int TimeoutMs) {
    QProcess process;
    process.setProcessEnvironment(FEnv);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program, Arguments);
    if (!process.waitForStarted(30000)) {
        Error = (Program + " did not start: " + process.errorString()).toStdString();
        return false;
    }
    if (!process.waitForFinished(TimeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        Error = (Program + " " + Arguments.join(' ') + " did not finish in time").toStdString();
        return false;
    }
    const QByteArray output = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit) {
        Error = (Program + " crashed: " + QString::fromLocal8Bit(output.right(2000))).toStdString();
        return false;
    }
    if (ExitCode)
        *ExitCode = process.exitCode();
    else if (process.exitCode() != 0) {
        Error = (Program + " " + Arguments.join(' ') + " exited with " + QString::number(process.exitCode()) +
                 ": " + QString::fromLocal8Bit(output.right(2000)))
                    .toStdString();
        return false;
    }
    return true;
}

bool TWinePrefix::WaitServer(std::string& Error) {
    return RunHost(FWineserver, {"-w"}, Error);
}

bool TWinePrefix::Create(std::string& Error) {
    if (!Available()) {
        Error = SkipReason();
        return false;
    }
    FCreated = true;
    if (!RunHost(FWineboot, {"-i"}, Error) || !WaitServer(Error)) return false;
    for (const char* file : {"system.reg", "user.reg", "userdef.reg"})
        if (!QFile::exists(FPrefix.filePath(file))) {
            Error = std::string("wineboot made no ") + file;
            return false;
        }
    return true;
}

bool TWinePrefix::Run(const QStringList& Arguments, std::string& Error, int* ExitCode, int TimeoutMs) {
    return RunHost(FWine, Arguments, Error, ExitCode, TimeoutMs) && WaitServer(Error);
}

const TWinePrefix* FreshWinePrefix(std::string& Skip, std::string& Error) {
    // Made on first use and removed when the test program ends.
    static std::unique_ptr<TWinePrefix> prefix;
    static std::string skip, error;
    static bool tried = false;
    if (!tried) {
        tried = true;
        prefix = std::make_unique<TWinePrefix>();
        if (!prefix->Available()) skip = prefix->SkipReason();
        if (!skip.empty() || !prefix->Create(error)) prefix.reset();
    }
    Skip = skip;
    Error = error;
    return prefix.get();
}
