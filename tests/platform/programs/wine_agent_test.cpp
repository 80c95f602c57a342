// The agent's line protocol against a stand-in agent: a shell script that
// greets, answers, garbles, answers late or dies, as the test asks.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/message_pump.h"
#include "platform/wine_agent_internal.h"

namespace {

// The script's first argument is how it misbehaves; it counts its starts in
// the file "starts" beside it, so that a test can see a restart.
const char* const kFakeAgent = R"SH(#!/bin/sh
here=$(dirname "$0")
echo x >> "$here/starts"
mode=$1
if [ "$mode" = version ]; then echo "VEXLO-AGENT 9 8"; exit 0; fi
if [ "$mode" = silent ]; then sleep 30; exit 0; fi
if [ "$mode" = gone ] && [ "$(wc -l < "$here/starts")" -eq 1 ]; then echo "VEXLO-AGENT 4 8"; exit 0; fi
echo "VEXLO-AGENT 4 8"
tab=$(printf '\t')
while IFS= read -r line; do
  id=${line%% *}
  rest=${line#* }
  verb=${rest%%"$tab"*}
  # A restarted agent behaves from then on, unless it is told to die again.
  if [ "$mode" != dieagain ] && [ "$(wc -l < "$here/starts")" -gt 1 ]; then mode=normal; fi
  case "$mode:$verb" in
    *:quit) echo "=$id ok 0"; exit 0 ;;
    garble:*) echo "what is this" ;;
    flood:*) echo "=$id ok 999999999" ;;
    late:*) sleep 3; echo "=$id ok 0" ;;
    *:walk) for i in 1 2 3 4 5 6; do sleep 1; echo "~$id"; done; echo "=$id ok 1"; echo "walked" ;;
    *:lost) sleep 1; echo "~999"; sleep 30 ;;
    die:*|dieagain:*) exit 1 ;;
    *:echo) args=${rest#*"$tab"}; echo "=$id ok 2"; printf '%s\n' "$args"; printf 'a\\tb\\\\c\\nd\tZ:\\\\tmp\n' ;;
    *:fail) echo "=$id err 5 access denied" ;;
    *) echo "=$id ok 0" ;;
  esac
done
)SH";

class TFakeAgent {
public:
    explicit TFakeAgent(const char* Mode) {
        FScript = FDir.filePath("agent.sh");
        QFile file(FScript);
        if (file.open(QIODevice::WriteOnly)) file.write(kFakeAgent);
        file.close();
        QFile::setPermissions(FScript, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TWineAgentCommand command;
        command.Program = QStringLiteral("/bin/sh");
        command.Arguments = {FScript, QString::fromLatin1(Mode)};
        Agent = std::make_unique<TWineAgent>(command);
    }
    int Starts() const {
        QFile file(FDir.filePath("starts"));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    std::unique_ptr<TWineAgent> Agent;

private:
    QTemporaryDir FDir;
    QString FScript;
};

TEST(WineAgentProtocol, AnswersComeWholeWithTheirEscapesUndone) {
    TFakeAgent fake("normal");
    QString error;
    ASSERT_TRUE(fake.Agent->Start(error, 10000)) << error.toStdString();
    EXPECT_EQ(fake.Agent->Pid(), 8u);
    EXPECT_TRUE(fake.Agent->Ask("ping").Ok);
    const TAgentAnswer echo = fake.Agent->Ask("echo", {"one", TWineAgent::Escaped("two\tthree")});
    ASSERT_TRUE(echo.Ok) << echo.Text.toStdString();
    ASSERT_EQ(echo.Records.size(), 2);
    const QList<QByteArray> sent = TWineAgent::Fields(echo.Records[0]);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(TWineAgent::Field(sent[1]), QStringLiteral("two\tthree"));
    const QList<QByteArray> fields = TWineAgent::Fields(echo.Records[1]);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(TWineAgent::Field(fields[0]), QStringLiteral("a\tb\\c\nd"));
    EXPECT_EQ(TWineAgent::Field(fields[1]), QStringLiteral("Z:\\tmp"));
    const TAgentAnswer failed = fake.Agent->Ask("fail");
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Error, 5u);
    EXPECT_EQ(failed.Text, QStringLiteral("access denied"));
    // An error answer is no fault of the agent: it stays the first one.
    EXPECT_EQ(fake.Starts(), 1);
    EXPECT_EQ(fake.Agent->RoundTrips(), 3u);
}

struct TFaultCase {
    const char* Mode;
    DWORD Error;
    int TimeoutMs;
};

// Each fault fails the one call within its time-out, and the agent is started
// again once, after which it answers.
TEST(WineAgentProtocol, AFaultFailsTheCallAndRestartsTheAgentOnce) {
    const TFaultCase cases[] = {
        {"garble", 13, 5000},  // ERROR_INVALID_DATA
        {"flood", 13, 5000},
        {"late", 1460, 300},  // ERROR_TIMEOUT
        {"die", 21, 5000},    // ERROR_NOT_READY: it ended
    };
    for (const TFaultCase& c : cases) {
        TFakeAgent fake(c.Mode);
        QString error;
        ASSERT_TRUE(fake.Agent->Start(error, 10000)) << c.Mode << ": " << error.toStdString();
        QElapsedTimer took;
        took.start();
        const TAgentAnswer answer = fake.Agent->Ask("ping", {}, c.TimeoutMs);
        EXPECT_FALSE(answer.Ok) << c.Mode;
        EXPECT_EQ(answer.Error, c.Error) << c.Mode << ": " << answer.Text.toStdString();
        EXPECT_LT(took.elapsed(), c.TimeoutMs + 4000) << c.Mode;
        EXPECT_EQ(fake.Agent->Restarts(), 1) << c.Mode;
        EXPECT_EQ(fake.Starts(), 2) << c.Mode;
        EXPECT_TRUE(fake.Agent->Ask("ping").Ok) << c.Mode;
    }
}

// A late answer is awaited with the application's messages handled in short
// turns; a question asked from a message handler meanwhile fails at once as
// busy, and the awaited answer still comes whole.
TEST(WineAgentProtocol, ALateAnswerIsAwaitedWithTheMessagesHandled) {
    TFakeAgent fake("late");
    QString error;
    ASSERT_TRUE(fake.Agent->Start(error, 10000)) << error.toStdString();
    struct TAskingPump final : TMessagePump {
        TWineAgent* Agent = nullptr;
        int Turns = 0;
        DWORD NestedError = 0;
        void ProcessMessages() override {
            if (++Turns == 3) NestedError = Agent->Ask("ping").Error;
        }
    } pump;
    pump.Agent = fake.Agent.get();
    SetMessagePump(&pump);
    const TAgentAnswer answer = fake.Agent->Ask("ping", {}, 10000);
    SetMessagePump(nullptr);
    EXPECT_TRUE(answer.Ok) << answer.Text.toStdString();
    // The answer comes after three seconds, and the pump had its turns meanwhile.
    EXPECT_GE(pump.Turns, 3);
    EXPECT_EQ(pump.NestedError, 170u);  // ERROR_BUSY
    EXPECT_EQ(fake.Agent->Restarts(), 0);
}

// A long answer says it is still at work: the time-out bounds the silence
// between two of its signs, not the whole answer. A sign of another question
// is a garbled answer.
TEST(WineAgentProtocol, AnAnswerStillAtWorkIsWaitedForAndAStraySignIsAFault) {
    TFakeAgent fake("normal");
    QString error;
    ASSERT_TRUE(fake.Agent->Start(error, 10000)) << error.toStdString();
    QElapsedTimer took;
    took.start();
    const TAgentAnswer walk = fake.Agent->Ask("walk", {}, 4000);
    ASSERT_TRUE(walk.Ok) << walk.Text.toStdString();
    EXPECT_GE(took.elapsed(), 6000);
    ASSERT_EQ(walk.Records.size(), 1);
    EXPECT_EQ(walk.Records[0], "walked");
    EXPECT_EQ(fake.Agent->Restarts(), 0);
    EXPECT_TRUE(fake.Agent->Ask("ping").Ok);

    const TAgentAnswer lost = fake.Agent->Ask("lost", {}, 10000);
    EXPECT_FALSE(lost.Ok);
    EXPECT_EQ(lost.Error, 13u) << lost.Text.toStdString();  // ERROR_INVALID_DATA
    EXPECT_EQ(fake.Agent->Restarts(), 1);
}

TEST(WineAgentProtocol, AnAgentThatEndedBetweenTwoQuestionsIsStartedAgainOnce) {
    TFakeAgent fake("gone");
    QString error;
    ASSERT_TRUE(fake.Agent->Start(error, 10000)) << error.toStdString();
    QElapsedTimer waited;
    waited.start();
    while (fake.Agent->Running() && waited.elapsed() < 5000) QThread::msleep(10);
    ASSERT_FALSE(fake.Agent->Running());
    EXPECT_TRUE(fake.Agent->Ask("ping").Ok);
    EXPECT_EQ(fake.Agent->Restarts(), 1);
    EXPECT_EQ(fake.Starts(), 2);
}

TEST(WineAgentProtocol, AnAgentThatFailsAgainAfterItsRestartStaysDown) {
    TFakeAgent fake("dieagain");
    QString error;
    ASSERT_TRUE(fake.Agent->Start(error, 10000)) << error.toStdString();
    EXPECT_FALSE(fake.Agent->Ask("ping").Ok);
    EXPECT_TRUE(fake.Agent->Running());
    EXPECT_FALSE(fake.Agent->Ask("ping").Ok);
    EXPECT_FALSE(fake.Agent->Running());
    // Down for good: every call fails at once, and nothing starts it again.
    QElapsedTimer took;
    took.start();
    const TAgentAnswer answer = fake.Agent->Ask("ping");
    EXPECT_FALSE(answer.Ok);
    EXPECT_EQ(answer.Error, 21u);
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_EQ(fake.Starts(), 2);
}

TEST(WineAgentProtocol, AnotherVersionOrNoGreetingIsRefused) {
    TFakeAgent version("version");
    QString error;
    EXPECT_FALSE(version.Agent->Start(error, 5000));
    EXPECT_TRUE(error.contains(QStringLiteral("another protocol"))) << error.toStdString();
    TFakeAgent silent("silent");
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(silent.Agent->Start(error, 300));
    EXPECT_LT(took.elapsed(), 3000);
    EXPECT_FALSE(silent.Agent->Running());
}

}  // namespace
