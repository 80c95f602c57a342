/*
 * Checks the WinINet-style calls against a local HTTP server that plays scripted replies. The
 * usual path is to open a session, open an address in it, query the status or headers, read the
 * body until a read gives 0 bytes and close both handles; Fetch does all of it and returns the
 * outcome for table rows to compare. Failures are told through GetLastError. The time-out and the
 * trusted certificates are settings outside any session, so tests put them back. The last tests
 * make the calls on a TThread that is told to end.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSslCertificate>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/internet.h"
#include "platform/last_error.h"
#include "platform/threads.h"
#include "platform/threads_internal.h"
#include "support/local_http_server.h"
#include "support/test_certificates.h"

namespace {

// The outcome of one fetch. The zero defaults count as results: Status stays 0 when the address
// did not open, and each error stays 0 unless its own step failed, so a table row can compare them
// directly.
struct TFetch {
    bool Opened = false;
    DWORD OpenError = 0;
    DWORD Status = 0;
    QByteArray Body;
    bool ReadFailed = false;
    DWORD ReadError = 0;
};

// Opens the address in a fresh session and reads the body in pieces of Chunk bytes.
TFetch Fetch(const QString& Url, DWORD Flags = INTERNET_FLAG_RELOAD, DWORD Chunk = 1024,
             const QString& Headers = QString()) {
    TFetch fetch;
    const HINTERNET session = InternetOpenW(QStringLiteral("MyApp"), INTERNET_OPEN_TYPE_PRECONFIG, {}, {}, 0);
    EXPECT_NE(session, 0u);
    // A header length of -1 means the text runs to its closing zero, as in WinINet.
    const HINTERNET request = InternetOpenUrlW(session, Url, Headers, DWORD(-1), Flags, 0);
    fetch.Opened = request != 0;
    if (!request) {
        // Read before the session is closed, since closing may set an error of its own.
        fetch.OpenError = GetLastError();
        InternetCloseHandle(session);
        return fetch;
    }
    DWORD length = sizeof fetch.Status;
    EXPECT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &fetch.Status,
                               &length, nullptr));
    QByteArray buffer(int(Chunk), '\0');
    for (;;) {
        DWORD read = 0;
        // A failed read ends the loop but keeps the bytes that came before it, which is how a body
        // cut after 1200 bytes can be told from an empty one.
        if (!InternetReadFile(request, buffer.data(), Chunk, &read)) {
            fetch.ReadFailed = true;
            fetch.ReadError = GetLastError();
            break;
        }
        if (read == 0) break;
        fetch.Body += buffer.left(int(read));
    }
    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_TRUE(InternetCloseHandle(session));
    return fetch;
}

TEST(Internet, AGetCarriesThePathTheAgentAndNoCacheAndReadsTheWholeBody) {
    TLocalHttpServer server;
    QByteArray body;
    // 5000 bytes read 700 at a time take at least eight reads, and the zero byte at 1500 would cut
    // the body short if it were ever handled as a C string.
    for (int i = 0; i < 5000; ++i) body += char('a' + i % 26);
    body[1500] = '\0';
    server.Script({TScriptedReply::Ok(body)});

    const TFetch fetch = Fetch(server.Url(QStringLiteral("/lang/German.lng?v=2")), INTERNET_FLAG_RELOAD, 700,
                               QStringLiteral("X-Extra: one\r\n"));
    ASSERT_TRUE(fetch.Opened) << fetch.OpenError;
    EXPECT_EQ(fetch.Status, 200u);
    EXPECT_FALSE(fetch.ReadFailed) << fetch.ReadError;
    EXPECT_EQ(fetch.Body, body);

    const std::vector<TRecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Path, "/lang/German.lng?v=2");
    EXPECT_EQ(requests[0].Header("User-Agent"), "MyApp");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
    EXPECT_EQ(requests[0].Header("X-Extra"), "one");
}

TEST(Internet, WithoutTheReloadFlagNoCacheHeaderIsSent) {
    TLocalHttpServer server;
    server.Script({TScriptedReply::Ok("x")});
    // Flags of 0 replace the default INTERNET_FLAG_RELOAD, which is what brings the no-cache
    // headers.
    EXPECT_EQ(Fetch(server.Url(QStringLiteral("/")), 0).Body, "x");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(server.Requests()[0].Header("Cache-Control").isEmpty());
}

TEST(Internet, AnErrorStatusIsAReplyWithItsBodyAndHeaders) {
    TLocalHttpServer server;
    TScriptedReply notFound = TScriptedReply::WithStatus(404, "Not Found", "<html>gone</html>");
    notFound.Headers = {{"Content-Type", "text/html"}, {"X-Twice", "a"}, {"X-Twice", "b"}};
    server.Script({notFound});

    const HINTERNET session = InternetOpenW(QStringLiteral("MyApp"), INTERNET_OPEN_TYPE_DIRECT, {}, {}, 0);
    const HINTERNET request = InternetOpenUrlW(session, server.Url(QStringLiteral("/x")), {}, 0, 0, 0);
    ASSERT_NE(request, 0u) << GetLastError();

    // The length is both read and written: the buffer's size in bytes goes in, the answer's size
    // in bytes comes out.
    DWORD status = 0, length = sizeof status;
    ASSERT_TRUE(
        HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr));
    EXPECT_EQ(status, 404u);

    char16_t text[64];
    length = sizeof text;
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_TEXT, text, &length, nullptr));
    EXPECT_EQ(QString::fromUtf16(text), QStringLiteral("Not Found"));
    // Nine characters of two bytes, 18, without the closing zero.
    EXPECT_EQ(length, DWORD(9 * sizeof(char16_t)));

    length = sizeof text;
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_TYPE, text, &length, nullptr));
    EXPECT_EQ(QString::fromUtf16(text), QStringLiteral("text/html"));

    DWORD contentLength = 0;
    length = sizeof contentLength;
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &contentLength,
                               &length, nullptr));
    EXPECT_EQ(contentLength, 17u);

    // A header by index: Qt joins repeated ones into one; past the last there is none.
    DWORD index = 0;
    // For HTTP_QUERY_CUSTOM one buffer carries the header's name in and its value out, so it is
    // widened to 32 units to hold whichever is longer.
    std::u16string name = u"X-Twice";
    name.resize(32);
    length = DWORD(name.size() * sizeof(char16_t));
    ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CUSTOM, name.data(), &length, &index));
    EXPECT_EQ(QString::fromUtf16(name.data()), QStringLiteral("a, b"));
    EXPECT_EQ(index, 1u);
    name = u"X-Twice";
    name.resize(32);
    EXPECT_FALSE(HttpQueryInfoW(request, HTTP_QUERY_CUSTOM, name.data(), &length, &index));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HTTP_HEADER_NOT_FOUND));

    // Too small a buffer: the size needed, with the closing zero.
    char16_t small[2];
    length = sizeof small;
    EXPECT_FALSE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_TEXT, small, &length, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    // On this failure the closing zero is counted: 10 units, 20 bytes, against the 18 reported on
    // success.
    EXPECT_EQ(length, DWORD(10 * sizeof(char16_t)));

    // A read gives what has come so far: the body may come in more than one
    // piece, so it is read to its end, as a caller does.
    char buffer[64];
    QByteArray body;
    for (DWORD read = 1; read > 0;) {
        read = 0;
        ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &read)) << GetLastError();
        body += QByteArray(buffer, int(read));
    }
    EXPECT_EQ(body, "<html>gone</html>");
    InternetCloseHandle(request);
    InternetCloseHandle(session);
}

TEST(Internet, ACustomHeaderNameIsReadOnlyWithinItsBuffer) {
    TLocalHttpServer server;
    TScriptedReply reply = TScriptedReply::Ok("x");
    reply.Headers = {{"Content-Type", "text/html"}};
    server.Script({reply});
    const HINTERNET session = InternetOpenW(QStringLiteral("MyApp"), INTERNET_OPEN_TYPE_DIRECT, {}, {}, 0);
    const HINTERNET request = InternetOpenUrlW(session, server.Url(QStringLiteral("/")), {}, 0, 0, 0);
    ASSERT_NE(request, 0u) << GetLastError();
    // Buffers of twelve units, "Content-Type" long, with no zero in them.
    struct TRow {
        const char* Label;
        std::u16string Text;
    };
    const TRow Rows[] = {
        {"a name that fills its buffer", u"Content-Type"},
        {"a buffer that ends inside a longer text", u"Content-Type: and more"},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Label);
        // The vector has exactly 12 units, 24 bytes, and no closing zero, so the length passed in
        // is the only sign of where the name ends. In the second row the text after Content-Type
        // is cut off here and never reaches the call.
        std::vector<char16_t> buffer(Row.Text.begin(), Row.Text.begin() + 12);
        DWORD length = DWORD(buffer.size() * sizeof(char16_t));
        ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CUSTOM, buffer.data(), &length, nullptr))
            << GetLastError();
        EXPECT_EQ(QString::fromUtf16(buffer.data(), qsizetype(length / sizeof(char16_t))),
                  QStringLiteral("text/html"));
    }
    InternetCloseHandle(request);
    InternetCloseHandle(session);
}

TEST(Internet, FaultsOfTheAddressTheServerAndTheTransfer) {
    TLocalHttpServer server;
    TScriptedReply cut = TScriptedReply::Ok(QByteArray(3000, 'z'));
    // 3000 bytes are scripted and the connection ends after 1200, so the open succeeds and the
    // fault shows while reading.
    cut.CutAfter = 1200;
    TScriptedReply closed;
    closed.CloseWithoutReply = true;
    const quint16 closedPort = TLocalHttpServer::ClosedPort();

    struct TCase {
        const char* What;
        std::vector<TScriptedReply> Script;
        QString Url;
        bool Opened;
        DWORD OpenError;
        DWORD ReadError;
        qsizetype BodyBytes;
    } cases[] = {
        {"a body cut off",
         {cut},
         server.Url(QStringLiteral("/cut")),
         true,
         0,
         ERROR_INTERNET_CONNECTION_RESET,
         1200},
        {"a connection closed without an answer",
         {closed},
         server.Url(QStringLiteral("/c")),
         false,
         ERROR_HTTP_INVALID_SERVER_RESPONSE,
         0,
         0},
        {"a closed port",
         {},
         QStringLiteral("http://127.0.0.1:%1/").arg(closedPort),
         false,
         ERROR_INTERNET_CANNOT_CONNECT,
         0,
         0},
        {"not an address", {}, QStringLiteral("not an address"), false, ERROR_INTERNET_INVALID_URL, 0, 0},
        {"an empty address", {}, QString(), false, ERROR_INTERNET_INVALID_URL, 0, 0},
        {"a file address",
         {},
         QStringLiteral("file:///etc/passwd"),
         false,
         ERROR_INTERNET_UNRECOGNIZED_SCHEME,
         0,
         0},
        {"an ftp address",
         {},
         QStringLiteral("ftp://127.0.0.1/x"),
         false,
         ERROR_INTERNET_UNRECOGNIZED_SCHEME,
         0,
         0},
    };
    for (const TCase& c : cases) {
        server.Script(c.Script);
        const TFetch fetch = Fetch(c.Url);
        EXPECT_EQ(fetch.Opened, c.Opened) << c.What;
        EXPECT_EQ(fetch.OpenError, c.OpenError) << c.What;
        EXPECT_EQ(fetch.ReadFailed, c.ReadError != 0) << c.What;
        EXPECT_EQ(fetch.ReadError, c.ReadError) << c.What;
        EXPECT_EQ(fetch.Body.size(), c.BodyBytes) << c.What;
    }
}

// The reply has a body so that it would show if a refused redirect passed it on: the refused rows
// expect an empty one.
TScriptedReply Moved(int Status, const QByteArray& Location) {
    TScriptedReply reply = TScriptedReply::WithStatus(Status, "Moved", "elsewhere");
    reply.Headers = {{"Location", Location}};
    return reply;
}

// The bytes stand for the whole reply, status line included, so a test can send something that is
// not HTTP.
TScriptedReply Raw(const QByteArray& Bytes) {
    TScriptedReply reply;
    reply.Raw = Bytes;
    return reply;
}

TEST(Internet, RedirectsAndOddReplies) {
    TLocalHttpServer server;
    // Following and refusing look different: a followed redirect ends in the last reply's status,
    // 200, while a refused one opens with its own 302 and then fails to read. The reply that is
    // not HTTP never opens, so its Status stays 0.
    struct TCase {
        const char* What;
        std::vector<TScriptedReply> Script;
        bool Opened;
        DWORD OpenError;
        DWORD Status;
        DWORD ReadError;
        QByteArray Body;
        size_t MinRequests;  // Qt tries some requests again
    } cases[] = {
        {"a redirect on the same server",
         {Moved(301, "/new"), TScriptedReply::Ok("moved")},
         true,
         0,
         200,
         0,
         "moved",
         2},
        // A redirect not followed is the answer, its transfer ended with the refusal.
        {"a redirect to a file address",
         {Moved(302, "file:///etc/passwd")},
         true,
         0,
         302,
         ERROR_INTERNET_CONNECTION_ABORTED,
         "",
         1},
        {"a redirect to an ftp address",
         {Moved(302, "ftp://127.0.0.1/x")},
         true,
         0,
         302,
         ERROR_INTERNET_CONNECTION_ABORTED,
         "",
         1},
        {"a redirect loop", {Moved(302, "/again")}, true, 0, 302, ERROR_INTERNET_CONNECTION_ABORTED, "", 2},
        {"not HTTP at all",
         {Raw("hello there\r\n\r\n")},
         false,
         ERROR_HTTP_INVALID_SERVER_RESPONSE,
         0,
         0,
         "",
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // The server's record grows over the rows, so each row counts from where it stood before.
        const size_t before = server.Requests().size();
        server.Script(c.Script);
        const TFetch fetch = Fetch(server.Url(QStringLiteral("/old")));
        EXPECT_EQ(fetch.Opened, c.Opened);
        EXPECT_EQ(fetch.OpenError, c.OpenError);
        EXPECT_EQ(fetch.Status, c.Status);
        EXPECT_EQ(fetch.ReadError, c.ReadError);
        EXPECT_EQ(fetch.Body, c.Body);
        EXPECT_GE(server.Requests().size() - before, c.MinRequests);
    }
}

TEST(Internet, AServerThatDoesNotAnswerTimesOut) {
    TLocalHttpServer server;
    const TScriptedReply hold = TScriptedReply::Held();
    server.Script({hold});
    EXPECT_EQ(InternetTimeout(), 30000);
    // 150 ms keeps the test short. The setting belongs to no session, so it would carry over to
    // tests that count on 30000 unless it is put back below.
    SetInternetTimeout(150);
    QElapsedTimer timer;
    timer.start();
    const TFetch fetch = Fetch(server.Url(QStringLiteral("/slow")));
    EXPECT_FALSE(fetch.Opened);
    EXPECT_EQ(fetch.OpenError, DWORD(ERROR_INTERNET_TIMEOUT));
    // 10 s is far above 150 ms, so a slow computer still passes, and well below 30 s, so a
    // time-out that ignored the setting does not.
    EXPECT_LT(timer.elapsed(), 10000);
    SetInternetTimeout(0);
    EXPECT_EQ(InternetTimeout(), 30000);
}

TEST(Internet, HandlesOfTheWrongKindAreRefused) {
    DWORD read = 0;
    char buffer[4];
    // No call gave out 0x7777, which makes this an unknown handle; the session used below is a
    // known handle of the wrong kind and gives a different error.
    EXPECT_FALSE(InternetReadFile(0x7777, buffer, sizeof buffer, &read));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(InternetCloseHandle(0x7777));
    EXPECT_EQ(InternetOpenW(QStringLiteral("MyApp"), 2, {}, {}, 0), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    const HINTERNET session = InternetOpenW(QStringLiteral("MyApp"), INTERNET_OPEN_TYPE_DIRECT, {}, {}, 0);
    EXPECT_FALSE(InternetReadFile(session, buffer, sizeof buffer, &read));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    EXPECT_TRUE(InternetCloseHandle(session));
    EXPECT_FALSE(InternetCloseHandle(session));
}

TEST(Internet, ClosingARequestBeforeItsBodyIsReadStopsIt) {
    TLocalHttpServer server;
    // 3 MB against the 16 bytes read below leaves nearly the whole body unread at the close.
    server.Script({TScriptedReply::Ok(QByteArray(3 << 20, 'q'))});
    const HINTERNET session = InternetOpenW(QStringLiteral("MyApp"), INTERNET_OPEN_TYPE_DIRECT, {}, {}, 0);
    const HINTERNET request = InternetOpenUrlW(session, server.Url(QStringLiteral("/big")), {}, 0, 0, 0);
    ASSERT_NE(request, 0u);
    // The first 16 bytes of the body, however many pieces they come in.
    char buffer[16];
    DWORD read = 0, got = 0;
    while (got < sizeof buffer) {
        // Each read asks just for what is still missing, so got cannot pass 16 and the loop ends
        // exactly on it.
        ASSERT_TRUE(InternetReadFile(request, buffer + got, DWORD(sizeof buffer) - got, &read));
        // A read of 0 bytes would leave got as it is, and the loop would not end.
        ASSERT_GT(read, 0u) << "the body ended early";
        got += read;
    }
    EXPECT_EQ(got, 16u);
    EXPECT_TRUE(InternetCloseHandle(request));
    // The request must fail on its own here, since its session is still open.
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &read));
    EXPECT_TRUE(InternetCloseHandle(session));
}

}  // namespace

namespace {

QSslCertificate Certificate(const TServerIdentity& Identity) {
    return QSslCertificate(Identity.Certificate, QSsl::Pem);
}

// The test's trust, given up again when the test ends.
class TTrust {
public:
    explicit TTrust(const TServerIdentity& Identity) {
        SetTrustedCertificatesForTests({Certificate(Identity)});
    }
    // A destructor does this so that the trust also ends when a failed ASSERT leaves the test
    // early.
    ~TTrust() { SetTrustedCertificatesForTests({}); }
};

TEST(Internet, HttpsIsTrustedOnlyWithTheTestsCertificate) {
    TLocalHttpServer server(TestIdentity());
    server.Script({TScriptedReply::Ok("secret")});
    // An identity passed to the server makes it answer over TLS; without this check a plain
    // address could pass the first fetch for the wrong reason.
    ASSERT_TRUE(server.Url("/").startsWith("https://"));
    {
        TTrust trust(TestIdentity());
        const TFetch fetch = Fetch(server.Url(QStringLiteral("/a")));
        ASSERT_TRUE(fetch.Opened) << fetch.OpenError;
        EXPECT_EQ(fetch.Body, "secret");
    }
    // Trust withdrawn: a connection kept from before is not used again.
    TFetch fetch = Fetch(server.Url(QStringLiteral("/b")));
    EXPECT_FALSE(fetch.Opened);
    EXPECT_EQ(fetch.OpenError, DWORD(ERROR_INTERNET_SECURE_FAILURE));
    // Another certificate trusted: still refused.
    TTrust other(OtherTestIdentity());
    fetch = Fetch(server.Url(QStringLiteral("/c")));
    EXPECT_FALSE(fetch.Opened);
    // Three fetches, one request: the refused ones break off before a request reaches the server.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(Internet, AnHttpsAddressRedirectedToHttpIsRefused) {
    TLocalHttpServer plain;
    // The target has a reply ready, so a redirect that was followed would succeed and be seen.
    plain.Script({TScriptedReply::Ok("plain")});
    TLocalHttpServer server(TestIdentity());
    TScriptedReply moved = TScriptedReply::WithStatus(302, "Found", QByteArray());
    moved.Headers.append({"Location", plain.Url(QStringLiteral("/down")).toUtf8()});
    server.Script({moved});
    TTrust trust(TestIdentity());
    const TFetch fetch = Fetch(server.Url(QStringLiteral("/up")));
    EXPECT_NE(fetch.Body, "plain");
    // This is the firm proof: the plain server was not even asked, whatever the fetch itself
    // returned.
    EXPECT_TRUE(plain.Requests().empty());
}

}  // namespace

namespace {

// The internet calls of a test made on a TThread of their own.
class TWorker final : public TThread {
public:
    explicit TWorker(std::function<void()> Work) : FWork(std::move(Work)) {}
    // The thread is ended here and not left to TThread, as FWork is gone once this destructor is
    // done while Execute may still run it. It also covers a failed ASSERT: the worker is declared
    // after the locals its function refers to, so it is destroyed, and waited for, before them.
    ~TWorker() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override { FWork(); }

private:
    std::function<void()> FWork;
};

// What a worker's calls gave; written by the worker, read after its end.
struct TStoppedFetch {
    bool Opened = false;
    DWORD OpenError = 0;
    // The read results start as success, so the checks pass only when a read was made and failed.
    BOOL ReadOk = 1;
    DWORD ReadError = 0;
    DWORD ReadBytes = 0;
    BOOL NextReadOk = 1;
    DWORD NextReadError = 0;
};

// The server holds the connection for as long as it lives: a wait that ends
// before the server stops was ended by the stop. No time-out is near (30 s).
TEST(Internet, AThreadToldToEndGetsItsWaitForTheServerBackCancelled) {
    TLocalHttpServer server;
    TScriptedReply noHead;
    noHead.Hold = true;
    TScriptedReply noBody = noHead;
    // The head promises 100 bytes and none follow, so the open succeeds and the read has to wait.
    noBody.Raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    struct TRow {
        const char* Label;
        TScriptedReply Reply;
        bool Opens;
    };
    const TRow rows[] = {{"the head never comes", noHead, false}, {"the body never comes", noBody, true}};
    ASSERT_EQ(InternetTimeout(), 30000);
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        server.Script({row.Reply});
        // Counted before the worker starts, so that the wait below sees this row's request and not
        // an earlier one.
        const size_t asked = server.Requests().size();
        TStoppedFetch fetch;
        std::promise<void> opened;
        std::future<void> openedSeen = opened.get_future();
        TWorker worker([&] {
            const HINTERNET session =
                InternetOpenW(QStringLiteral("MyApp"), INTERNET_OPEN_TYPE_DIRECT, {}, {}, 0);
            const HINTERNET request =
                InternetOpenUrlW(session, server.Url(QStringLiteral("/held")), {}, 0, 0, 0);
            fetch.Opened = request != 0;
            fetch.OpenError = request ? 0 : GetLastError();
            // Signalled whether or not the open succeeded; the test waits for it only in the row
            // that opens, since in the other the open is expected to return only after the stop.
            opened.set_value();
            if (request) {
                char buffer[64];
                fetch.ReadOk = InternetReadFile(request, buffer, sizeof buffer, &fetch.ReadBytes);
                fetch.ReadError = fetch.ReadOk ? 0 : GetLastError();
                // Once stopped, the next read does not wait either.
                DWORD read = 0;
                fetch.NextReadOk = InternetReadFile(request, buffer, sizeof buffer, &read);
                fetch.NextReadError = fetch.NextReadOk ? 0 : GetLastError();
                InternetCloseHandle(request);
            }
            InternetCloseHandle(session);
        });
        worker.Start();
        // Three steps come before Terminate: the request has arrived, the open has returned if it
        // should, and WaitForStopWake has agreed. Terminate any sooner might come before the wait
        // it is meant to break.
        ASSERT_TRUE(server.WaitForRequests(asked + 1));
        // Where it should wait: for the head, or (the head in) for the body.
        if (row.Opens) {
            ASSERT_EQ(openedSeen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        }
        ASSERT_TRUE(WaitForStopWake(worker));
        worker.Terminate();
        // The worker writes fetch without a lock, so its fields are read only once it has ended.
        worker.WaitFor();
        EXPECT_EQ(fetch.Opened, row.Opens);
        if (row.Opens) {
            EXPECT_FALSE(fetch.ReadOk);
            EXPECT_EQ(fetch.ReadError, DWORD(ERROR_INTERNET_OPERATION_CANCELLED));
            EXPECT_EQ(fetch.ReadBytes, 0u);
            EXPECT_FALSE(fetch.NextReadOk);
            EXPECT_EQ(fetch.NextReadError, DWORD(ERROR_INTERNET_OPERATION_CANCELLED));
        } else {
            EXPECT_EQ(fetch.OpenError, DWORD(ERROR_INTERNET_OPERATION_CANCELLED));
        }
    }
}

TEST(Internet, AThreadAlreadyToldToEndSendsNothingAndOthersFetchAsBefore) {
    TLocalHttpServer server;
    server.Script({TScriptedReply::Ok("body")});
    std::promise<void> told;
    std::future<void> toldSeen = told.get_future();
    // Starts as 1 so that the 0 checked below must come from the refused open.
    HINTERNET request = 1;
    DWORD error = 0;
    TWorker worker([&] {
        // Held here until Terminate has been called, so the open starts on a thread already told
        // to end.
        toldSeen.wait();
        const HINTERNET session =
            InternetOpenW(QStringLiteral("MyApp"), INTERNET_OPEN_TYPE_DIRECT, {}, {}, 0);
        request = InternetOpenUrlW(session, server.Url(QStringLiteral("/late")), {}, 0, 0, 0);
        error = GetLastError();
        InternetCloseHandle(session);
    });
    worker.Start();
    worker.Terminate();
    told.set_value();
    worker.WaitFor();
    EXPECT_EQ(request, 0u);
    EXPECT_EQ(error, DWORD(ERROR_INTERNET_OPERATION_CANCELLED));
    EXPECT_TRUE(server.Requests().empty());
    // The main thread is no TThread: nothing stops its calls.
    EXPECT_FALSE(CurrentThreadTerminated());
    // The worker did not use up the scripted reply, so it is still there for this fetch.
    const TFetch fetch = Fetch(server.Url(QStringLiteral("/main")));
    ASSERT_TRUE(fetch.Opened) << fetch.OpenError;
    EXPECT_EQ(fetch.Body, "body");
}

}  // namespace
