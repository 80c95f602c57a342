#pragma once
// The client side of the agent: our small Windows console program that runs
// inside a machine's Wine and answers questions about its processes and
// windows over its standard input and output, one request a line.
//
//   request:  <id> <verb>[\t<argument>]...
//   answer:   =<id> ok <n>   and n record lines (fields separated by tabs)
//             =<id> err <code> <text>
//   meanwhile: ~<id>     a long answer (a walk of many windows) still at work
//
// A text inside a field has its tab, line breaks and backslash written as
// \t, \n, \r and \\. The agent's first line is "VEXLO-AGENT <version> <pid>".
//
// Every question has a time-out, which bounds the agent's silence: each
// "~<id>" line starts it anew. A dead agent, a garbled answer or one that
// comes late fails the question; the agent is then started again, once in
// its life, so that one fault costs one call and never a hang.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "platform/win_types.h"

inline constexpr int kWineAgentVersion = 4;

struct TWineAgentCommand {
    QString Program;  // "wine", or a stand-in of the agent in tests
    QStringList Arguments;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    QString WorkingFolder;
};

struct TAgentAnswer {
    bool Ok = false;
    DWORD Error = 0;  // the agent's Win32 error, or ours (ERROR_TIMEOUT, ERROR_INVALID_DATA, ...)
    QString Text;     // why it failed
    QList<QByteArray> Records;
};

class TWineAgent {
public:
    explicit TWineAgent(TWineAgentCommand Command);
    ~TWineAgent();
    TWineAgent(const TWineAgent&) = delete;
    TWineAgent& operator=(const TWineAgent&) = delete;

    // The longest an answer may take; a walk of a big desktop stays well inside it.
    static constexpr int kDefaultTimeoutMs = 5000;
    // Bounds on an answer, beyond which it is taken for garbled.
    static constexpr int kMaxRecords = 200000;
    static constexpr qint64 kMaxAnswerBytes = qint64(64) << 20;

    // Starts the agent and reads its first line; false with a reason.
    bool Start(QString& Error, int TimeoutMs = 60000);
    bool Running() const;
    // One question and its whole answer. A failed question leaves the agent
    // started again (the first time) or stopped (after that). On the main
    // thread the application's messages are handled while the answer is
    // awaited, in turns of a few milliseconds, so a late answer does not
    // freeze the windows; a question asked meanwhile (from a message
    // handler) fails at once with ERROR_BUSY, as the pipe holds one question.
    TAgentAnswer Ask(const QByteArray& Verb, const QList<QByteArray>& Arguments = {},
                     int TimeoutMs = kDefaultTimeoutMs);
    // Asks the agent to quit and ends it; waits at most TimeoutMs.
    void Stop(int TimeoutMs = 5000);

    // The agent's own process id in Wine (0 before it answered).
    DWORD Pid() const { return FPid; }
    int Restarts() const { return FRestarts; }
    // Whether a question is being answered (its wait handles messages).
    bool Asking() const { return FAsking; }
    quint64 RoundTrips() const { return FRoundTrips; }
    // The round trips of every agent this process started, those ended too.
    static quint64 AllRoundTrips();

    // A field's text, escapes undone; and a text written as a field.
    static QString Field(const QByteArray& Bytes);
    static QByteArray Escaped(const QString& Text);
    static QList<QByteArray> Fields(const QByteArray& Record) { return Record.split('\t'); }

private:
    TWineAgentCommand FCommand;
    std::unique_ptr<QProcess> FProcess;
    QByteArray FPending;  // bytes read past the last whole line
    DWORD FPid = 0;
    quint64 FNextId = 1;
    int FRestarts = 0;
    quint64 FRoundTrips = 0;
    bool FAsking = false;

    bool ReadLine(QByteArray& Line, qint64 DeadlineMs, QString& Error);
    void Kill();
    void Fault(TAgentAnswer& Answer, DWORD Error, const QString& Text);
};
