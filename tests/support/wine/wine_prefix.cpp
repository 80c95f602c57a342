#include "support/wine/wine_prefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

namespace {

// Wine's environment for a prefix and a home: HOME, the XDG folders and
// TMPDIR (where its server keeps its socket) inside Home, no display.
QProcessEnvironment PrefixEnvironment(const QString& Home, const QString& Prefix) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", Home);
    for (const auto& [name, folder] : {std::pair{"XDG_CONFIG_HOME", ".config"},
                                       {"XDG_DATA_HOME", ".local/share"},
                                       {"XDG_CACHE_HOME", ".cache"},
                                       {"XDG_STATE_HOME", ".local/state"},
                                       {"XDG_RUNTIME_DIR", "runtime"},
                                       {"TMPDIR", "tmp"}}) {
        QDir(Home).mkpath(folder);
        env.insert(name, Home + "/" + folder);
    }
    QFile::setPermissions(Home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.remove("XDG_CONFIG_DIRS");
    env.remove("XDG_DATA_DIRS");
    env.insert("WINEPREFIX", Prefix);
    env.insert("WINEDEBUG", "-all");
    env.insert("WINEARCH", "win64");
    // No Mono or Gecko download prompts: a test never waits on a dialog.
    env.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // The template is named to the tests only; the programs they start have no use for it.
    env.remove("VEXLO_WINE_TEMPLATE");
    return env;
}

bool RunWith(const QProcessEnvironment& Environment, const QString& Program, const QStringList& Arguments,
             std::string& Error, int* ExitCode, int TimeoutMs, QByteArray* Output = nullptr) {
    QProcess process;
    process.setProcessEnvironment(Environment);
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
    if (Output) *Output = output;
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

// What "wine --version" says, asked once.
QString WineVersion() {
    static const QString version = [] {
        const QString wine = QStandardPaths::findExecutable("wine");
        QByteArray output;
        std::string ignored;
        if (wine.isEmpty() || !RunWith(QProcessEnvironment::systemEnvironment(), wine, {"--version"}, ignored,
                                       nullptr, 60000, &output))
            return QString();
        // Only the version line: a missing 32-bit Wine is told on further lines.
        return QString::fromLocal8Bit(output).section('\n', 0, 0).trimmed();
    }();
    return version;
}

bool HasHives(const QString& Prefix, std::string& Error) {
    for (const char* file : {"system.reg", "user.reg", "userdef.reg"})
        if (!QFile::exists(Prefix + "/" + file)) {
            Error = std::string("wineboot made no ") + file;
            return false;
        }
    return true;
}

// The stamp the template's maker writes last: "name=value" lines.
constexpr const char* kStampName = "ready";

std::map<QString, QString> ReadStamp(const QString& Folder) {
    std::map<QString, QString> stamp;
    QFile file(Folder + "/" + kStampName);
    if (!file.open(QIODevice::ReadOnly)) return stamp;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int at = line.indexOf('=');
        if (at > 0) stamp[QString::fromUtf8(line.left(at))] = QString::fromUtf8(line.mid(at + 1));
    }
    return stamp;
}

// Every link under Root that leads to From or into it is made to lead to To
// instead. false with a reason when one cannot be.
bool Relink(const QString& Root, const QString& From, const QString& To, std::string& Error) {
    namespace fs = std::filesystem;
    const std::string from = From.toStdString(), to = To.toStdString();
    std::error_code failed;
    for (auto it = fs::recursive_directory_iterator(Root.toStdString(), failed);
         !failed && it != fs::recursive_directory_iterator(); it.increment(failed)) {
        if (!it->is_symlink(failed)) continue;
        const std::string target = fs::read_symlink(it->path(), failed).string();
        if (failed) break;
        if (target != from && target.rfind(from + "/", 0) != 0) continue;
        const fs::path link = it->path();
        fs::remove(link, failed);
        if (!failed) fs::create_symlink(to + target.substr(from.size()), link, failed);
        if (failed) break;
    }
    if (failed) {
        Error = "the links of the copied template cannot be set: " + failed.message();
        return false;
    }
    return true;
}

// Whether a link under Root still leads into Folder.
bool LinksInto(const QString& Root, const QString& Folder) {
    namespace fs = std::filesystem;
    const std::string folder = Folder.toStdString();
    std::error_code failed;
    for (auto it = fs::recursive_directory_iterator(Root.toStdString(), failed);
         !failed && it != fs::recursive_directory_iterator(); it.increment(failed))
        if (it->is_symlink(failed)) {
            const std::string target = fs::read_symlink(it->path(), failed).string();
            if (target == folder || target.rfind(folder + "/", 0) == 0) return true;
        }
    return false;
}

}  // namespace

TWinePrefix::TWinePrefix()
    : FWine(QStandardPaths::findExecutable("wine")),
      FWineboot(QStandardPaths::findExecutable("wineboot")),
      FWineserver(QStandardPaths::findExecutable("wineserver")) {
    FEnv = PrefixEnvironment(FHome.path(), FPrefix.path());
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
    return RunWith(FEnv, Program, Arguments, Error, ExitCode, TimeoutMs);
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
    const QString folder = WineTemplateFolder();
    // ctest names the template to the tests it knows start Wine: one that
    // does and is not known so would be left in a run that leaves Wine out.
    if (folder.isEmpty() && qEnvironmentVariableIsSet("DASHBOARD_TEST_FROM_CTEST")) {
        Error =
            "this test makes a Wine prefix, but ctest does not know it for a Wine test: its name goes into "
            "VEXLO_WINE_TEST_NAMES in tests/CMakeLists.txt, which gives it the label wine and the run's "
            "template";
        return false;
    }
    return folder.isEmpty() ? Boot(Error) : CopyTemplate(folder, Error);
}

bool TWinePrefix::Boot(std::string& Error) {
    return RunHost(FWineboot, {"-i"}, Error) && WaitServer(Error) && HasHives(FPrefix.path(), Error);
}

bool TWinePrefix::CopyTemplate(const QString& Template, std::string& Error) {
    const std::map<QString, QString> stamp = ReadStamp(Template);
    const auto value = [&](const char* Name) {
        const auto it = stamp.find(QString::fromLatin1(Name));
        return it == stamp.end() ? QString() : it->second;
    };
    const QString made = value("home"), madePrefix = value("prefix");
    if (made.isEmpty() || madePrefix.isEmpty()) {
        Error = ("the run's Wine template in " + Template +
                 " is not whole (no stamp): the test wine_template makes it")
                    .toStdString();
        return false;
    }
    if (value("wine") != WineVersion()) {
        Error = ("the run's Wine template was made by " + value("wine") + ", not by the installed " +
                 WineVersion())
                    .toStdString();
        return false;
    }
    // Copied whole (links, modes and times as they are), the home over the
    // folders the constructor made; then the links into the template's home
    // lead into this prefix's own.
    for (const auto& [from, to] :
         {std::pair{Template + "/prefix", FPrefix.path()}, {Template + "/home", FHome.path()}})
        if (!RunWith(FEnv, "cp", {"-a", "--reflink=auto", from + "/.", to + "/"}, Error, nullptr, 120000))
            return false;
    for (const QString& root : {FPrefix.path(), FHome.path()})
        if (!Relink(root, made, FHome.path(), Error) || !Relink(root, madePrefix, FPrefix.path(), Error))
            return false;
    for (const QString& root : {FPrefix.path(), FHome.path()})
        if (LinksInto(root, Template) || LinksInto(root, made) || LinksInto(root, madePrefix)) {
            Error = "a link of the copied template still leads into the template";
            return false;
        }
    FFromTemplate = true;
    return HasHives(FPrefix.path(), Error);
}

bool TWinePrefix::Run(const QStringList& Arguments, std::string& Error, int* ExitCode, int TimeoutMs) {
    return RunHost(FWine, Arguments, Error, ExitCode, TimeoutMs) && WaitServer(Error);
}

QString WineTemplateFolder() {
    return qEnvironmentVariable("VEXLO_WINE_TEMPLATE");
}

bool MakeWineTemplate(const QString& Folder, std::string& Error) {
    const QString wineboot = QStandardPaths::findExecutable("wineboot");
    const QString wineserver = QStandardPaths::findExecutable("wineserver");
    if (wineboot.isEmpty() || wineserver.isEmpty() || WineVersion().isEmpty()) {
        Error = "wine is not installed";
        return false;
    }
    // Laid out beside its place and moved there once whole, so that no test
    // ever sees half a template, nor the last run's.
    const QString making = Folder + ".making." + QString::number(QCoreApplication::applicationPid());
    QDir(making).removeRecursively();
    QDir(Folder).removeRecursively();
    if (QFileInfo::exists(Folder) || !QDir().mkpath(making + "/prefix")) {
        Error = ("cannot make the folder " + making + " or empty " + Folder).toStdString();
        return false;
    }
    const QString home = making + "/home", prefix = making + "/prefix";
    const QProcessEnvironment env = PrefixEnvironment(home, prefix);
    bool made = RunWith(env, wineboot, {"-i"}, Error, nullptr, 240000) &&
                RunWith(env, wineserver, {"-w"}, Error, nullptr, 240000) && HasHives(prefix, Error);
    // The server's folder (named in the prefix's "wineserver" file) stays, as
    // wineboot leaves it; what the ended server left in it is of this
    // prefix's own folder, which no copy is, and goes.
    QDir temp(home + "/tmp");
    for (const QString& named : temp.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QDir folder(temp.filePath(named));
        for (const QString& server : folder.entryList({"server-*"}, QDir::Dirs | QDir::Hidden))
            made &= QDir(folder.filePath(server)).removeRecursively();
    }
    QFile stamp(making + "/" + kStampName);
    made =
        made && stamp.open(QIODevice::WriteOnly) &&
        stamp.write(("wine=" + WineVersion() + "\nhome=" + home + "\nprefix=" + prefix + "\n").toUtf8()) > 0;
    stamp.close();
    if (made && !QDir().rename(making, Folder)) {
        Error = ("cannot move " + making + " to " + Folder).toStdString();
        made = false;
    }
    if (!made) {
        if (Error.empty()) Error = "cannot write the template's stamp";
        QDir(making).removeRecursively();
    }
    return made;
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

std::unique_ptr<TMachine> OpenFreshWineMachine(std::string& Skip, std::string& Error) {
    const TWinePrefix* fresh = FreshWinePrefix(Skip, Error);
    if (!fresh) return nullptr;
    TMachineOptions options;
    options.ReadOnly = true;
    QString why;
    std::unique_ptr<TMachine> machine = TMachine::Open(fresh->Path(), options, why);
    if (!machine) Error = "the fresh prefix did not open: " + why.toStdString();
    return machine;
}
