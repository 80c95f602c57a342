/*
 * Runs a child process and holds a line-based conversation with it over its standard input and
 * output. Start launches it and checks its greeting; Ask then writes one request and collects the
 * header and records through ReadLine, which leaves bytes past a line in FPending for the next
 * read. When the stream can no longer be trusted to be in step, Fault kills the process. FRestarts
 * grants one new start in the object's life, shared by Fault and Ask. Start has to succeed before
 * Ask can, since Ask does not make the first launch.
 */
#include "platform/wine_agent_internal.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>

#include "platform/message_pump.h"
#include "platform/threads.h"

namespace {

constexpr DWORD kErrorTimeout = 1460;    // ERROR_TIMEOUT
constexpr DWORD kErrorInvalidData = 13;  // ERROR_INVALID_DATA
constexpr DWORD kErrorNotReady = 21;     // ERROR_NOT_READY
constexpr DWORD kErrorBusy = 170;        // ERROR_BUSY
// Between two turns of the message pump while an answer is awaited.
constexpr int kPumpTurnMs = 20;
// Once more than 8 MiB wait in FPending without a line end, ReadLine gives up, so endless output
// cannot fill the memory.
constexpr qsizetype kMaxLine = qsizetype(8) << 20;

// Counts for all agents together; atomic, so that questions asked on different threads are not
// lost from the sum.
std::atomic<quint64> GAllRoundTrips{0};

// Milliseconds since the first call. Deadlines are values of this clock and mean nothing on
// another.
qint64 Now() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

}  // namespace

quint64 TWineAgent::AllRoundTrips() {
    return GAllRoundTrips.load(std::memory_order_relaxed);
}

TWineAgent::TWineAgent(TWineAgentCommand Command) : FCommand(std::move(Command)) {}

TWineAgent::~TWineAgent() {
    // Two seconds to quit by itself, after which Kill may wait two more.
    Stop(2000);
}

bool TWineAgent::Running() const {
    // A look without waiting lets the process object notice an end that no event loop told it.
    return FProcess && FProcess->state() == QProcess::Running && !FProcess->waitForFinished(0);
}

QString TWineAgent::Field(const QByteArray& Bytes) {
    if (!Bytes.contains('\\')) return QString::fromUtf8(Bytes);
    QByteArray plain;
    plain.reserve(Bytes.size());
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        char c = Bytes[i];
        // An unknown escape yields the character after the backslash, and a lone backslash at the
        // end is kept. UTF-8 is decoded only afterwards, as the escapes are plain ASCII bytes.
        if (c == '\\' && i + 1 < Bytes.size()) {
            const char next = Bytes[++i];
            c = next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        plain.append(c);
    }
    return QString::fromUtf8(plain);
}

// Ask joins its arguments as they are, so text with a tab or a line break must pass through here
// first, or it would split the field or the request.
QByteArray TWineAgent::Escaped(const QString& Text) {
    QByteArray out;
    for (const char c : Text.toUtf8()) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool TWineAgent::Start(QString& Error, int TimeoutMs) {
    // An earlier process and its unread bytes go first, or old output could be taken for the new
    // greeting.
    Kill();
    FPending.clear();
    FPid = 0;
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessEnvironment(FCommand.Environment);
    if (!FCommand.WorkingFolder.isEmpty()) FProcess->setWorkingDirectory(FCommand.WorkingFolder);
    FProcess->setProcessChannelMode(QProcess::SeparateChannels);
    FProcess->setStandardErrorFile(QProcess::nullDevice());
    FProcess->start(FCommand.Program, FCommand.Arguments);
    // The launch and the greeting are timed apart: with the default of 60000 ms they may take 30
    // and 60 seconds.
    if (!FProcess->waitForStarted(std::min(TimeoutMs, 30000))) {
        Error = QStringLiteral("the agent did not start (%1)").arg(FProcess->errorString());
        Kill();
        return false;
    }
    QByteArray hello;
    if (!ReadLine(hello, Now() + TimeoutMs, Error)) {
        Error = QStringLiteral("the agent did not greet: %1").arg(Error);
        Kill();
        return false;
    }
    const QList<QByteArray> words = hello.split(' ');
    // A failed number clears ok as well. "VEXLO-AGENT 4 1234" passes and gives the pid 1234;
    // version 3 in its place is refused.
    bool ok = words.size() == 3 && words[0] == "VEXLO-AGENT";
    const int version = ok ? words[1].toInt(&ok) : 0;
    const DWORD pid = ok ? words[2].toUInt(&ok) : 0;
    if (!ok || version != kWineAgentVersion) {
        Error = QStringLiteral("the agent speaks another protocol (\"%1\")")
                    .arg(QString::fromUtf8(hello.left(80)));
        Kill();
        return false;
    }
    FPid = pid;
    return true;
}

bool TWineAgent::ReadLine(QByteArray& Line, qint64 DeadlineMs, QString& Error) {
    for (;;) {
        // Lines already received are handed out before the process or the deadline is looked at,
        // so they survive both its end and a late call.
        const qsizetype end = FPending.indexOf('\n');
        if (end >= 0) {
            Line = FPending.left(end);
            if (Line.endsWith('\r')) Line.chop(1);
            FPending.remove(0, end + 1);
            return true;
        }
        if (FPending.size() > kMaxLine) {
            Error = QStringLiteral("an answer line longer than %1 bytes").arg(kMaxLine);
            return false;
        }
        // Looked at anew on each turn, because a message handled in the pump below may have
        // stopped the agent.
        if (!FProcess) {
            Error = QStringLiteral("the agent is not running");
            return false;
        }
        // Read before the state is checked, so that the last output of an ended process is not
        // lost.
        const QByteArray more = FProcess->readAllStandardOutput();
        if (!more.isEmpty()) {
            FPending += more;
            continue;
        }
        if (FProcess->state() != QProcess::Running) {
            Error = QStringLiteral("the agent has ended");
            return false;
        }
        const qint64 left = DeadlineMs - Now();
        if (left <= 0) {
            Error = QStringLiteral("no answer in time");
            return false;
        }
        // The application's own messages only (paint, its buttons): the
        // programs' turns would ask the agent again.
        const bool pump = FAsking && IsMainThread();
        // Short turns while messages are pumped, else up to a second; either way the loop then
        // checks the state and the deadline again.
        FProcess->waitForReadyRead(int(std::min<qint64>(left, pump ? kPumpTurnMs : 1000)));
        if (pump) MessagePump().ProcessMessages();
    }
}

void TWineAgent::Fault(TAgentAnswer& Answer, DWORD Error, const QString& Text) {
    // Drops records already gathered, so a failed answer never carries part of a list.
    Answer = TAgentAnswer();
    Answer.Error = Error;
    Answer.Text = Text;
    // What the agent says next can no longer be matched to a question.
    Kill();
    // Counted before the attempt, so a start that fails uses up the one restart too.
    if (FRestarts < 1) {
        ++FRestarts;
        QString ignored;
        Start(ignored);
    }
}

TAgentAnswer TWineAgent::Ask(const QByteArray& Verb, const QList<QByteArray>& Arguments, int TimeoutMs) {
    TAgentAnswer answer;
    if (FAsking) {
        answer.Error = kErrorBusy;
        answer.Text = QStringLiteral("the agent is answering another question");
        return answer;
    }
    FAsking = true;
    // FAsking is set before a possible restart and cleared on every return, so a question from a
    // message handler is turned away during that wait as well.
    const auto done = qScopeGuard([this] { FAsking = false; });
    // Only a process that ended by itself is replaced; after Stop or a failed Start, FProcess is
    // null and the question fails below.
    if (FProcess && !Running() && FRestarts < 1) {
        // It ended between two questions: started again, once.
        ++FRestarts;
        QString ignored;
        Start(ignored);
    }
    if (!Running()) {
        answer.Error = kErrorNotReady;
        answer.Text = QStringLiteral("the agent is not running");
        return answer;
    }
    ++FRoundTrips;
    GAllRoundTrips.fetch_add(1, std::memory_order_relaxed);
    // Ids go on counting across a restart, so no two questions of this object share one.
    const QByteArray id = QByteArray::number(FNextId++);
    QByteArray request = id + ' ' + Verb;
    for (const QByteArray& argument : Arguments) request += '\t' + argument;
    request += '\n';
    FProcess->write(request);
    qint64 deadline = Now() + TimeoutMs;
    QString error;
    QByteArray header;
    const QByteArray working = '~' + id;
    for (;;) {
        if (!ReadLine(header, deadline, error)) {
            // A process still running was too slow; one that has gone is reported as not ready.
            Fault(answer, FProcess && FProcess->state() == QProcess::Running ? kErrorTimeout : kErrorNotReady,
                  QStringLiteral("%1 (%2)").arg(error, QString::fromUtf8(Verb)));
            return answer;
        }
        // Still at work on this question: the time-out starts anew.
        if (header != working) break;
        deadline = Now() + TimeoutMs;
    }
    const QList<QByteArray> words = header.split(' ');
    if (words.size() < 3 || words[0] != '=' + id) {
        Fault(answer, kErrorInvalidData,
              QStringLiteral("a garbled answer to %1: \"%2\"")
                  .arg(QString::fromUtf8(Verb), QString::fromUtf8(header.left(80))));
        return answer;
    }
    bool ok = false;
    // An error reported by the agent leaves the stream in step, so the process is kept.
    if (words[1] == "err") {
        answer.Error = words[2].toUInt(&ok);
        if (!ok) answer.Error = kErrorInvalidData;
        // The 3 stands for the spaces: in "=7 err 5 access denied" the text starts at 2 + 3 + 1 +
        // 3 = 9.
        answer.Text = QString::fromUtf8(header.mid(words[0].size() + words[1].size() + words[2].size() + 3));
        return answer;
    }
    const int count = words[2].toInt(&ok);
    // The count is checked before the reserve below, so a garbled number cannot ask for a huge
    // list.
    if (words[1] != "ok" || !ok || count < 0 || count > kMaxRecords) {
        Fault(answer, kErrorInvalidData,
              QStringLiteral("a garbled answer to %1: \"%2\"")
                  .arg(QString::fromUtf8(Verb), QString::fromUtf8(header.left(80))));
        return answer;
    }
    qint64 bytes = 0;
    answer.Records.reserve(count);
    for (int i = 0; i < count; ++i) {
        QByteArray record;
        // The records share the header's deadline; it is not renewed between them.
        if (!ReadLine(record, deadline, error)) {
            Fault(answer, kErrorTimeout, QStringLiteral("%1 (%2)").arg(error, QString::fromUtf8(Verb)));
            return answer;
        }
        bytes += record.size();
        // A record starting with "=" looks like the header of an answer, which means the count was
        // wrong; no real record may begin that way.
        if (bytes > kMaxAnswerBytes || record.startsWith('=')) {
            Fault(answer, kErrorInvalidData,
                  QStringLiteral("a garbled answer to %1").arg(QString::fromUtf8(Verb)));
            return answer;
        }
        answer.Records.push_back(std::move(record));
    }
    answer.Ok = true;
    return answer;
}

void TWineAgent::Stop(int TimeoutMs) {
    if (!FProcess) return;
    if (FProcess->state() == QProcess::Running) {
        // Ask numbers its questions from 1, so id 0 is free for this. Closing the channel also
        // gives the agent an end of input.
        FProcess->write("0 quit\n");
        FProcess->closeWriteChannel();
        if (!FProcess->waitForFinished(TimeoutMs)) Kill();
    }
    FProcess.reset();
}

void TWineAgent::Kill() {
    if (!FProcess) return;
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->kill();
        // Waits for the end, so that the process object is not destroyed while its process still
        // runs, unless two seconds are not enough.
        FProcess->waitForFinished(2000);
    }
    FProcess.reset();
}
