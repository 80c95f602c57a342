// The version-check worker against a real HTTP peer on 127.0.0.1: the
// request it makes, what it delivers and when, and how a given-up check ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <stdexcept>

#include "core/program_update_checker.h"
#include "core/start_up.h"
#include "core/system_helpers.h"
#include "platform/internet.h"
#include "support/core_fixture.h"
#include "support/local_http_server.h"
#include "support/test_certificates.h"

namespace {

// The replies a check delivered, on the main thread.
struct TDelivered {
    std::vector<QString> Replies;
    std::vector<bool> OnMainThread;
    // The handler holds a pointer to this object, so it must stay in place until the check has
    // delivered or lost its handler. The tests see to that by waiting for the check before the
    // scope ends.
    void Attach(TProgramUpdateChecker& Checker) {
        Checker.OnDone = [this](const QString& Reply) {
            Replies.push_back(Reply);
            OnMainThread.push_back(IsMainThread());
        };
    }
};

// A check whose download fails with an exception.
class TFailingChecker final : public TProgramUpdateChecker {
public:
    using TProgramUpdateChecker::TProgramUpdateChecker;
    // The worker calls the virtual download below. Waiting here, while this part of the object
    // still exists, keeps the thread from reaching the base class's version once this part is
    // destroyed.
    ~TFailingChecker() override { WaitFor(); }

protected:
    // Takes the place of the whole download, so no server is needed and the exception starts
    // inside the work itself.
    bool DownloadURL_NOCache(const QString&, QString&) override { throw std::runtime_error("injected"); }
};

TEST(ProgramUpdateChecker, AsksForTheProductWithTheProgramsAgent) {
    TLocalHttpServer server;
    // The service address points at the local server while this object lives. The base ends in a
    // slash and the checker adds the rest, which the path check below spells out in full.
    TServiceBase base(server.Url(QStringLiteral("/")));
    // Scripted once but used by both rounds of the loop, so each product gets the same reply.
    server.Script({TScriptedReply::Ok("<version mask=\"x\"></version>")});
    for (int product : {4, 12}) {
        SCOPED_TRACE(product);
        TProgramUpdateChecker checker(product);
        TDelivered delivered;
        delivered.Attach(checker);
        EXPECT_TRUE(checker.RequestUrl().endsWith(QStringLiteral("get_version.php?product=%1").arg(product)));
        checker.Start();
        // The test runs no event loop of its own. A reply meant for the main thread must therefore
        // have been handed over by the time WaitFor returns, or the size check below fails.
        checker.WaitFor();
        EXPECT_EQ(checker.Priority, tpLowest);
        ASSERT_EQ(delivered.Replies.size(), 1u);
        EXPECT_EQ(delivered.Replies[0], "<version mask=\"x\"></version>");
        EXPECT_TRUE(delivered.OnMainThread[0]);
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        // The server's list grows over the rounds, so the last entry is the one this product
        // caused.
        EXPECT_EQ(requests.back().Path,
                  QByteArray("/services/hx/get_version.php?product=") + QByteArray::number(product));
        EXPECT_EQ(requests.back().Header("User-Agent"), "MyApp");
    }
}

TEST(ProgramUpdateChecker, DeliversTheTrimmedReply) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    // The tail holds a \x01 between line breaks: control characters have to go as well as white
    // space, while the text between the tags stays whole.
    server.Script({TScriptedReply::Ok(" \r\n\t<version mask=\"x\">a</version>\r\n \x01\r\n")});
    TProgramUpdateChecker checker(4);
    TDelivered delivered;
    delivered.Attach(checker);
    checker.Start();
    checker.WaitFor();
    ASSERT_EQ(delivered.Replies.size(), 1u);
    EXPECT_EQ(delivered.Replies[0], "<version mask=\"x\">a</version>");
}

TEST(ProgramUpdateChecker, RepliesAreDecodedOnceWithTheirZeroBytes) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    struct TRow {
        const char* Label;
        QByteArray Body;
        QString Expected;
    };
    // Cyrillic text would come out garbled if it were decoded a second time. The explicit length 3
    // keeps the zero byte and the b after it, where a plain C string would end after the a. An
    // empty body still counts as a delivery, with an empty string.
    const TRow rows[] = {
        {"utf-8", QString::fromUtf8("ver=\"2.0\" info_text=\"Привет\"").toUtf8(),
         QString::fromUtf8("ver=\"2.0\" info_text=\"Привет\"")},
        {"zero bytes", QByteArray("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + u'b'},
        {"empty", QByteArray(), QString()},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        server.Script({TScriptedReply::Ok(row.Body)});
        TProgramUpdateChecker checker(4);
        TDelivered delivered;
        delivered.Attach(checker);
        checker.Start();
        checker.WaitFor();
        ASSERT_EQ(delivered.Replies.size(), 1u);
        EXPECT_EQ(delivered.Replies[0], row.Expected);
    }
}

TEST(ProgramUpdateChecker, EveryFailureDeliversOneEmptyReply) {
    TLocalHttpServer server;
    // One byte over the limit: with 1 MiB as the limit that makes 1048577 bytes.
    TScriptedReply tooLong = TScriptedReply::Ok(QByteArray(kMaxVersionReplySize + 1, 'v'));
    // The body starts like a real answer, so an empty delivery shows that the status decided and
    // not the text.
    TScriptedReply notFound = TScriptedReply::WithStatus(404, "Not Found", "<version");
    TScriptedReply closed;
    closed.CloseWithoutReply = true;
    struct TRow {
        const char* Label;
        QString Base;
        std::vector<TScriptedReply> Replies;
    };
    const TRow rows[] = {
        {"a closed port", QStringLiteral("http://127.0.0.1:%1/").arg(TLocalHttpServer::ClosedPort()), {}},
        {"a reply of 1 MiB and a byte", server.Url(QStringLiteral("/")), {tooLong}},
        {"a status other than 200", server.Url(QStringLiteral("/")), {notFound}},
        {"a connection closed unanswered", server.Url(QStringLiteral("/")), {closed}},
        {"an address that is no web address", QStringLiteral("file:///etc/"), {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        // The closed port and the file address never reach the server, so they have nothing to
        // script.
        if (!row.Replies.empty()) server.Script(row.Replies);
        TServiceBase base(row.Base);
        TProgramUpdateChecker checker(4);
        TDelivered delivered;
        delivered.Attach(checker);
        checker.Start();
        checker.WaitFor();
        ASSERT_EQ(delivered.Replies.size(), 1u);
        EXPECT_TRUE(delivered.Replies[0].isEmpty());
    }
}

TEST(ProgramUpdateChecker, AFaultInTheWorkDeliversOneEmptyReply) {
    TFailingChecker checker(4);
    TDelivered delivered;
    delivered.Attach(checker);
    checker.Start();
    checker.WaitFor();
    ASSERT_EQ(delivered.Replies.size(), 1u);
    EXPECT_TRUE(delivered.Replies[0].isEmpty());
    // The exception ends as an ordinary empty reply and is not left on the thread as a fatal one.
    EXPECT_FALSE(checker.FatalException());
}

TEST(ProgramUpdateChecker, WithoutAHandlerTheRequestIsStillMade) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    server.Script({TScriptedReply::Ok("data")});
    TProgramUpdateChecker checker(4);
    checker.Start();
    checker.WaitFor();
    // Exactly one: the missing handler neither stops the request nor makes it repeat.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(ProgramUpdateChecker, AHeldConnectionOrADripEndsEmptyWithinTheBound) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    const TScriptedReply hold = TScriptedReply::Held();
    TScriptedReply drip = TScriptedReply::Ok(QByteArray(4096, 'd'));
    drip.DripEvery = 10;
    // Two limits, because the two replies stall differently. The held one is silent, while the
    // drip keeps sending a little, which a limit on silence alone would not end.
    SetInternetTimeout(300);
    SetDownloadDeadline(400);
    for (const TScriptedReply& reply : {hold, drip}) {
        SCOPED_TRACE(reply.Hold ? "held" : "drip");
        server.Script({reply});
        TProgramUpdateChecker checker(4);
        TDelivered delivered;
        delivered.Attach(checker);
        QElapsedTimer timer;
        timer.start();
        checker.Start();
        checker.WaitFor();
        // Far above the 300 and 400 set here, to allow for a slow machine, yet far below the usual
        // 30 s, so a check that ignored the short limits would fail.
        EXPECT_LT(timer.elapsed(), 5000);
        ASSERT_EQ(delivered.Replies.size(), 1u);
        EXPECT_TRUE(delivered.Replies[0].isEmpty());
    }
    // Zero brings the usual limits back; a later test asserts that the time-out is 30000 again.
    SetDownloadDeadline(0);
    SetInternetTimeout(0);
}

TEST(ProgramUpdateChecker, ARetiredCheckEndsAloneUnheardAndIsFreedAfterwards) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    const TScriptedReply hold = TScriptedReply::Held();
    server.Script({hold});
    SetInternetTimeout(300);
    auto checker = std::make_unique<TProgramUpdateChecker>(4);
    TDelivered delivered;
    delivered.Attach(*checker);
    checker->Start();
    // Taken before the move, which leaves the unique_ptr empty. Retiring hands the object over
    // without ending it, so the pointer can still be read on the next lines, but not after the
    // waiting and freeing.
    TProgramUpdateChecker* raw = checker.get();
    RetireUpdateChecker(std::move(checker));
    EXPECT_EQ(raw->OnDone, nullptr);
    WaitForUpdateCheckers();
    EXPECT_TRUE(delivered.Replies.empty());
    EXPECT_EQ(FreeEndedUpdateCheckers(), 0);
    SetInternetTimeout(0);
}

// The server holds the connection while it lives, and no time-out is near
// (30 s): a check that ends meanwhile was stopped by the run's end.
TEST(ProgramUpdateChecker, TheRunsEndStopsACheckWaitingForTheServerUnheard) {
    TLocalHttpServer server;
    TServiceBase base(server.Url(QStringLiteral("/")));
    TScriptedReply noHead;
    noHead.Hold = true;
    TScriptedReply noBody = noHead;
    // The head promises 64 bytes and only the 8 of "<version" follow, so the client goes on
    // waiting for the other 56.
    noBody.Raw = "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n<version";
    struct TRow {
        const char* Label;
        TScriptedReply Reply;
        bool Retired;
    };
    const TRow rows[] = {{"the head never comes", noHead, false},
                         {"the body stops half-way", noBody, false},
                         {"a retired check, the head never comes", noHead, true}};
    // With a short time-out left over from another test the check could end by itself, and the
    // rows below would prove nothing.
    ASSERT_EQ(InternetTimeout(), 30000);
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        server.Script({row.Reply});
        // Requests add up over the rows. Waiting for one more than before makes sure this row's
        // check is already waiting for the server when it is stopped.
        const size_t asked = server.Requests().size();
        auto checker = std::make_unique<TProgramUpdateChecker>(4);
        TDelivered delivered;
        delivered.Attach(*checker);
        checker->Start();
        ASSERT_TRUE(server.WaitForRequests(asked + 1));
        TProgramUpdateChecker* raw = checker.get();
        if (row.Retired) RetireUpdateChecker(std::move(checker));
        TerminateRunningThreads();
        WaitForRunningThreads();
        // In the retired row the checker no longer belongs to this test, so raw is read before
        // FreeEndedUpdateCheckers gets its turn.
        EXPECT_TRUE(raw->Finished());
        EXPECT_FALSE(raw->FatalException());
        EXPECT_EQ(RunningThreadCount(), 0);
        // Neither the reply cut off nor an empty one reaches the handler.
        EXPECT_TRUE(delivered.Replies.empty());
        EXPECT_EQ(FreeEndedUpdateCheckers(), 0);
    }
}

TEST(ProgramUpdateChecker, AnHttpsServiceIsAskedOnlyWithATrustedCertificate) {
    TLocalHttpServer server(TestIdentity());
    TServiceBase base(server.Url(QStringLiteral("/")));
    server.Script({TScriptedReply::Ok("<version mask=\"x\"></version>")});
    struct TRow {
        const char* Label;
        TServerIdentity Trusted;
        const char* Reply;
    };
    const TRow rows[] = {{"the server's certificate", TestIdentity(), "<version mask=\"x\"></version>"},
                         {"another certificate", OtherTestIdentity(), ""}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        // The server shows the same certificate in both rows and only the trusted one changes. In
        // the second row the check therefore ends like other failures, with one empty reply.
        SetTrustedCertificatesForTests({QSslCertificate(row.Trusted.Certificate, QSsl::Pem)});
        TProgramUpdateChecker checker(4);
        TDelivered delivered;
        delivered.Attach(checker);
        checker.Start();
        checker.WaitFor();
        ASSERT_EQ(delivered.Replies.size(), 1u);
        EXPECT_EQ(delivered.Replies[0], row.Reply);
    }
    // An empty list again, so that the test certificate does not stay set for the tests that
    // follow.
    SetTrustedCertificatesForTests({});
}

}  // namespace
