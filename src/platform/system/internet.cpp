/*
 * Fetches http and https addresses on one network thread while the callers block. InternetOpenUrlW
 * posts a GET to that thread and waits for the reply's head; the reply's signals run TakeHead and
 * Pull there, which copy status, headers and body bytes into a shared TTransfer under its lock and
 * wake the reader. InternetReadFile takes bytes out and posts another Pull to refill. A transfer
 * ends once, by the reply's end, a time-out, a stop or a close, and what comes later is ignored.
 * HttpQueryInfoW answers from the stored head alone.
 */
#include "platform/internet.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/threads_internal.h"

namespace {

// Milliseconds; also what SetInternetTimeout falls back to for zero or a negative value.
constexpr int kDefaultTimeout = 30000;
// Body bytes the network thread holds for a reader; beyond that it leaves
// them in the reply, which then stops reading from the socket.
constexpr qint64 kHeldBytes = qint64(1) << 20;

// Atomic because one thread may set it while others read it. A wait reads it once as it begins, so
// a change does not touch waits under way.
std::atomic<int> GTimeout{kDefaultTimeout};

// The 0 serves both as FALSE and as the null handle, so functions returning BOOL and HINTERNET
// share it.
BOOL Fail(DWORD Error) {
    SetLastError(Error);
    return 0;
}

// Settings only: opening a session connects to nothing. A request takes what it needs when it is
// opened, so closing the session leaves its requests running.
class TInternetSession final : public THandleObject {
public:
    bool ClosedByCloseHandle() const override { return false; }
    QString Agent;
    DWORD AccessType = INTERNET_OPEN_TYPE_PRECONFIG;
    // Read only for INTERNET_OPEN_TYPE_PROXY, and then only up to the first blank.
    QString Proxy;
};

// One request as both threads see it; the reply itself is the network thread's.
struct TTransfer {
    // Guards the fields below except Reply, which is touched only by work on the network thread.
    std::mutex Lock;
    std::condition_variable Changed;
    bool Answered = false;  // the head is in, or the transfer ended
    // Once set, Status, StatusText and Headers no longer change. It stays false when the transfer
    // ended before a head came, which is how InternetOpenUrlW tells a failure from a reply.
    bool HeadIn = false;
    bool Finished = false;  // nothing more will come
    DWORD Error = 0;        // why it ended early; 0 when the body is whole
    int Status = 0;
    QString StatusText;
    QList<QPair<QByteArray, QByteArray>> Headers;
    // Never longer than kHeldBytes: Pull appends at most the room left, and the reader removes
    // from the front.
    QByteArray Data;  // bytes not yet read
    // Turns null when the reply is deleted, so work that runs late finds nothing instead of a dead
    // object.
    QPointer<QNetworkReply> Reply;
};

class TInternetRequest final : public THandleObject {
public:
    bool ClosedByCloseHandle() const override { return false; }
    // Shared with the work posted to the network thread, which may still run after the handle is
    // closed.
    std::shared_ptr<TTransfer> Transfer;
};

// The network thread's manager, as that thread sees it.
thread_local QNetworkAccessManager* TThreadManager = nullptr;

// The network thread: its own event loop and access manager.
class TNetworkThread final : public QThread {
public:
    QNetworkAccessManager* Manager() const { return FManager; }
    // Returns once the manager exists, so Manager() is not null afterwards. To be called once per
    // object, since a promise gives out its future only once.
    void StartAndWait() {
        std::future<void> ready = FReady.get_future();
        start();
        ready.wait();
    }

protected:
    void run() override {
        // Lives on this thread's stack: it is made and destroyed on the thread that uses it, and
        // its remaining replies go with it when exec() returns.
        QNetworkAccessManager manager;
        // Redirects are followed by the manager itself, but not from https down to http.
        manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        FManager = &manager;
        TThreadManager = &manager;
        // Must come after both pointers are set, because the starting thread reads FManager as
        // soon as its wait ends.
        FReady.set_value();
        exec();
        FManager = nullptr;
    }

private:
    std::promise<void> FReady;
    QNetworkAccessManager* FManager = nullptr;
};

std::mutex GThreadLock;
std::unique_ptr<TNetworkThread> GThread;

// Starts the thread on first use. The lock is held until the thread is ready, so two first callers
// cannot start two threads or see a half-started one. The pointer is good until StopInternet.
QNetworkAccessManager* Network() {
    std::lock_guard<std::mutex> guard(GThreadLock);
    if (!GThread) {
        GThread = std::make_unique<TNetworkThread>();
        GThread->StartAndWait();
    }
    return GThread->Manager();
}

bool IsLoopback(const QUrl& Url) {
    const QString host = Url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QNetworkProxy ProxyFor(const TInternetSession& Session, const QUrl& Url) {
    // Loopback addresses go direct whatever the access type, so a proxy never stands between the
    // program and a server on the same machine.
    if (Session.AccessType == INTERNET_OPEN_TYPE_DIRECT || IsLoopback(Url)) return QNetworkProxy::NoProxy;
    if (Session.AccessType == INTERNET_OPEN_TYPE_PROXY) {
        // With "proxy:8080 other:81" only the first entry is used, giving host proxy and port
        // 8080; an entry without a port gets 80.
        const QUrl proxy = QUrl::fromUserInput(Session.Proxy.section(u' ', 0, 0));
        if (proxy.host().isEmpty()) return QNetworkProxy::NoProxy;
        return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(80)));
    }
    // The system may offer several proxies in order of preference; only the first is tried.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(Url));
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

// Answered tells whether the head was in. It matters for a connection the server closed:
// afterwards that is a reset, before it an invalid response.
DWORD TransportError(QNetworkReply::NetworkError Error, bool Answered) {
    switch (Error) {
        case QNetworkReply::ConnectionRefusedError:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case QNetworkReply::HostNotFoundError:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case QNetworkReply::TimeoutError:
            return ERROR_INTERNET_TIMEOUT;
        case QNetworkReply::RemoteHostClosedError:
            return Answered ? ERROR_INTERNET_CONNECTION_RESET : ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case QNetworkReply::SslHandshakeFailedError:
            return ERROR_INTERNET_SECURE_FAILURE;
        case QNetworkReply::ProtocolFailure:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        default:
            return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

// Errors Qt gives for an HTTP status of 4xx and 5xx: the reply is whole.
bool IsStatusError(QNetworkReply::NetworkError Error) {
    // Qt puts its content errors at 201 to 299 and its server errors at 401 to 499. These are not
    // HTTP statuses: a 404 arrives as 203, a 500 as 401.
    const int code = int(Error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

// 304 is left out: it sends the client nowhere, so its head counts as the answer at once.
bool IsRedirect(int Status) {
    return Status == 301 || Status == 302 || Status == 303 || Status == 305 || Status == 307 || Status == 308;
}

// On the network thread: the head, once it is in. The head of a redirect the
// manager still follows is not the answer; a redirect it refused is, once the
// reply has ended.
void TakeHead(TTransfer& T, QNetworkReply* Reply) {
    const QVariant status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // There is no status while no head has arrived, as after a refused connection; HeadIn then
    // stays false.
    if (!status.isValid()) return;
    if (IsRedirect(status.toInt()) && !Reply->isFinished()) return;
    std::lock_guard<std::mutex> guard(T.Lock);
    // The first head taken stands, and a transfer already ended by a time-out or a close is not
    // revived by a late one.
    if (T.HeadIn || T.Finished) return;
    T.Status = status.toInt();
    T.StatusText = Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    T.Headers = Reply->rawHeaderPairs();
    T.HeadIn = true;
    T.Answered = true;
    T.Changed.notify_all();
}

// On the network thread: moves body bytes over while the reader has room,
// and ends the transfer once the reply is done and emptied.
void Pull(const std::shared_ptr<TTransfer>& T) {
    QNetworkReply* reply = T->Reply;
    if (!reply) return;
    // Called before the lock below is taken, because TakeHead takes the same mutex and it is not
    // recursive. The head must also be in before the end is judged, since HeadIn decides which
    // error is stored.
    TakeHead(*T, reply);
    std::lock_guard<std::mutex> guard(T->Lock);
    if (T->Finished) return;
    // With 1,000,000 bytes held the room is 48,576. At 0 the rest waits in the reply until a read
    // makes room and posts the next Pull.
    const qint64 room = kHeldBytes - T->Data.size();
    if (room > 0 && reply->bytesAvailable() > 0) {
        T->Data += reply->read(room);
        T->Changed.notify_all();
    }
    // A reply can finish with bytes still in it; the transfer then stays open until later Pulls
    // have emptied it.
    if (reply->isFinished() && reply->bytesAvailable() == 0) {
        const QNetworkReply::NetworkError error = reply->error();
        // A 404 with its head in is a complete answer, so Error stays 0 and the reader reaches a
        // normal end of body.
        if (error != QNetworkReply::NoError && !(T->HeadIn && IsStatusError(error)))
            T->Error = TransportError(error, T->HeadIn);
        // Set even without a head, so that InternetOpenUrlW stops waiting when the connection
        // failed.
        T->Answered = true;
        T->Finished = true;
        T->Changed.notify_all();
        // Deleted later and not here, because this may be running inside one of the reply's own
        // signals.
        reply->deleteLater();
    }
}

// Work handed to the network thread. It travels through a queue of our own
// under a lock, not inside Qt's queued call: a race checker sees the lock,
// so the work's captures are seen to be written before they are read, from
// whichever thread the work comes.
std::mutex GPostLock;
// First in, first out: a transfer's GET runs before any Pull or stop posted for it.
std::deque<std::function<void(QNetworkAccessManager*)>> GPosted;

// Empties the queue, so one call may do the work of several posts and the calls after it find
// nothing.
void RunPosted() {
    for (;;) {
        std::function<void(QNetworkAccessManager*)> work;
        {
            std::lock_guard<std::mutex> guard(GPostLock);
            if (GPosted.empty()) return;
            work = std::move(GPosted.front());
            GPosted.pop_front();
        }
        // Run with the lock released, so other threads can post meanwhile.
        work(TThreadManager);
    }
}

// Runs Work on the network thread, which Work gets its manager from.
void Post(std::function<void(QNetworkAccessManager*)> Work) {
    QNetworkAccessManager* network = Network();
    {
        std::lock_guard<std::mutex> guard(GPostLock);
        // Queued before the call below is made, so that call is sure to find it unless an earlier
        // one already ran it.
        GPosted.push_back(std::move(Work));
    }
    QMetaObject::invokeMethod(
        network, [] { RunPosted(); }, Qt::QueuedConnection);
}

// Only posts the stop and does not wait for it: a reply may be used only on the thread it lives
// on.
void StopReply(const std::shared_ptr<TTransfer>& T) {
    Post([T](QNetworkAccessManager*) {
        if (QNetworkReply* reply = T->Reply) {
            // Comes first because abort() emits finished, which would otherwise run Pull again.
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    });
}

// Ends the transfer for the reader with Error unless it ended already.
void EndWith(TTransfer& T, DWORD Error) {
    // The caller holds T.Lock. The first end wins, so an error already stored is not overwritten.
    if (T.Finished) return;
    T.Error = Error;
    T.Answered = true;
    T.Finished = true;
}

// Certificates a test trusts beside the system's; guarded by GTrustLock.
std::mutex GTrustLock;
QList<QSslCertificate> GTrusted;

void AddTrust(QNetworkRequest& Request) {
    std::lock_guard<std::mutex> guard(GTrustLock);
    if (GTrusted.isEmpty() ||
        Request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return;
    // Starts from the default configuration, so the system's authorities stay valid beside the
    // added ones.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(GTrusted);
    Request.setSslConfiguration(ssl);
}

QNetworkRequest MakeRequest(const TInternetSession& Session, const QUrl& Url, const QString& Headers,
                            DWORD Flags) {
    QNetworkRequest request(Url);
    // Set before the caller's lines are read: setRawHeader replaces a header of the same name, so
    // a User-Agent line in Headers wins over the session's agent.
    request.setRawHeader("User-Agent", Session.Agent.toUtf8());
    if (Flags & (INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE)) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
    }
    for (const QString& line : Headers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        // Drops a line without a colon (-1) and one that begins with it (0), as neither has a
        // name.
        if (colon <= 0) continue;
        // Only the first colon divides: "X-Time: 10:30" gives the name X-Time and the value 10:30.
        request.setRawHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8());
    }
    // HTTP/2 carries no reason phrase, which HTTP_QUERY_STATUS_TEXT answers with.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    AddTrust(request);
    return request;
}

// Wakes the transfer's waits when the TThread that waits is told to stop.
// Made before the transfer's lock is taken, gone after it is let go.
class TTransferStopWake final : public TStopWake {
public:
    // The callback takes the lock and lets it go before it notifies. Without that, a stop could
    // fall between a waiter's check and its sleep, and the wake would be lost until the time-out.
    explicit TTransferStopWake(const std::shared_ptr<TTransfer>& T)
        : TStopWake([T] {
              { std::lock_guard<std::mutex> guard(T->Lock); }
              T->Changed.notify_all();
          }) {}
};

enum class TWaitEnd { Done, TimedOut, Stopped };

// A wait for the server: until Done, the time-out, or the waiting thread's stop.
TWaitEnd WaitFor(TTransfer& T, std::unique_lock<std::mutex>& Guard, const TStopWake& Stop,
                 const std::function<bool()>& Done) {
    // The condition is checked before sleeping, so a wait for something already there returns at
    // once. The time-out counts for one wait, not for the whole fetch: a body with pauses of 20 s
    // does not meet the 30 s limit.
    const bool ended = T.Changed.wait_for(Guard, std::chrono::milliseconds(InternetTimeout()),
                                          [&] { return Stop.Stopped() || Done(); });
    // Asked first, so a stop wins even when Done holds too.
    if (Stop.Stopped()) return TWaitEnd::Stopped;
    return ended ? TWaitEnd::Done : TWaitEnd::TimedOut;
}

// Null for an unknown handle and for one of another type; the callers ask LookupHandle to tell the
// two errors apart.
std::shared_ptr<TTransfer> TransferOf(HINTERNET Handle) {
    auto request = LookupHandleAs<TInternetRequest>(Handle);
    return request ? request->Transfer : nullptr;
}

}  // namespace

void SetInternetTimeout(int Milliseconds) {
    GTimeout.store(Milliseconds > 0 ? Milliseconds : kDefaultTimeout);
}

int InternetTimeout() {
    return GTimeout.load();
}

void SetTrustedCertificatesForTests(const QList<QSslCertificate>& Certificates) {
    {
        std::lock_guard<std::mutex> guard(GTrustLock);
        GTrusted = Certificates;
    }
    // A connection kept open from an earlier request would be used again
    // without its certificate being looked at: the manager forgets them all.
    std::promise<void> done;
    std::future<void> cleared = done.get_future();
    // Capturing a local by reference holds because the wait below keeps this frame alive until the
    // work has run.
    Post([&done](QNetworkAccessManager* Manager) {
        Manager->clearConnectionCache();
        done.set_value();
    });
    cleared.wait();
}

void StopInternet() {
    std::unique_ptr<TNetworkThread> thread;
    {
        std::lock_guard<std::mutex> guard(GThreadLock);
        // Taken out under the lock but waited for without it; a later Network() finds GThread
        // empty and starts a new thread.
        thread = std::move(GThread);
    }
    if (!thread) return;
    thread->quit();
    thread->wait();
    // Work for the thread that ended is dropped with it, as its calls are.
    std::lock_guard<std::mutex> guard(GPostLock);
    GPosted.clear();
}

// The proxy text is not checked here: one without a usable host makes the later requests go
// direct.
HINTERNET InternetOpenW(const QString& lpszAgent, DWORD dwAccessType, const QString& lpszProxy,
                        const QString& lpszProxyBypass, DWORD dwFlags) {
    Q_UNUSED(lpszProxyBypass);
    Q_UNUSED(dwFlags);
    if (dwAccessType != INTERNET_OPEN_TYPE_PRECONFIG && dwAccessType != INTERNET_OPEN_TYPE_DIRECT &&
        dwAccessType != INTERNET_OPEN_TYPE_PROXY)
        return Fail(ERROR_INVALID_PARAMETER);
    auto session = std::make_shared<TInternetSession>();
    session->Agent = lpszAgent;
    session->AccessType = dwAccessType;
    session->Proxy = lpszProxy;
    return AllocateHandle(session);
}

HINTERNET InternetOpenUrlW(HINTERNET hInternet, const QString& lpszUrl, const QString& lpszHeaders,
                           DWORD dwHeadersLength, DWORD dwFlags, std::uintptr_t dwContext) {
    Q_UNUSED(dwHeadersLength);
    Q_UNUSED(dwContext);
    auto handle = LookupHandle(hInternet);
    if (!handle) return Fail(ERROR_INVALID_HANDLE);
    auto session = std::dynamic_pointer_cast<TInternetSession>(handle);
    if (!session) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    const QUrl url(lpszUrl.trimmed(), QUrl::StrictMode);
    // An address without a scheme, such as "example.com/a", counts as relative and is refused.
    if (lpszUrl.trimmed().isEmpty() || !url.isValid() || url.isRelative())
        return Fail(ERROR_INTERNET_INVALID_URL);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    if (url.host().isEmpty()) return Fail(ERROR_INTERNET_INVALID_URL);

    // A thread told to stop sends nothing more.
    if (CurrentThreadTerminated()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);

    auto transfer = std::make_shared<TTransfer>();
    const QNetworkRequest request = MakeRequest(*session, url, lpszHeaders, dwFlags);
    const QNetworkProxy proxy = ProxyFor(*session, url);
    // Everything is captured by value, since this may run after the caller has timed out and
    // returned.
    Post([transfer, request, proxy](QNetworkAccessManager* network) {
        // The manager is shared by all requests, so the proxy is set right before each get. Posted
        // work runs one piece at a time, so no other request slips in between.
        network->setProxy(proxy);
        QNetworkReply* reply = network->get(request);
        // Caps what the reply holds beside Data; a slow reader thus holds back the socket instead
        // of filling memory.
        reply->setReadBufferSize(kHeldBytes);
        transfer->Reply = reply;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                         [transfer, reply] { TakeHead(*transfer, reply); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer] { Pull(transfer); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [transfer] { Pull(transfer); });
    });

    const TTransferStopWake stop(transfer);
    std::unique_lock<std::mutex> guard(transfer->Lock);
    const TWaitEnd end = WaitFor(*transfer, guard, stop, [&] { return transfer->Answered; });
    if (end == TWaitEnd::TimedOut) EndWith(*transfer, ERROR_INTERNET_TIMEOUT);
    if (end == TWaitEnd::Stopped) EndWith(*transfer, ERROR_INTERNET_OPERATION_CANCELLED);
    // The handle is given even if the transfer has since failed; InternetReadFile then reports
    // that error after the bytes that came.
    if (transfer->HeadIn && end != TWaitEnd::Stopped) {
        guard.unlock();
        auto object = std::make_shared<TInternetRequest>();
        object->Transfer = transfer;
        return AllocateHandle(object);
    }
    // A transfer that ended by itself just before the stop keeps its own Error, perhaps 0, so the
    // stop's code is named outright.
    const DWORD error =
        end == TWaitEnd::Stopped ? DWORD(ERROR_INTERNET_OPERATION_CANCELLED) : transfer->Error;
    guard.unlock();
    StopReply(transfer);
    return Fail(error);
}

// Gives what is there, up to the size asked, without waiting to fill the buffer. Callers repeat
// until a read succeeds with 0 bytes.
BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead,
                      DWORD* lpdwNumberOfBytesRead) {
    if (!lpdwNumberOfBytesRead) return Fail(ERROR_INVALID_PARAMETER);
    *lpdwNumberOfBytesRead = 0;
    auto transfer = TransferOf(hFile);
    if (!transfer)
        return Fail(LookupHandle(hFile) ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
    if (!lpBuffer && dwNumberOfBytesToRead > 0) return Fail(ERROR_INVALID_PARAMETER);
    // Succeeds without looking at the body, so the 0 bytes here do not mean its end.
    if (dwNumberOfBytesToRead == 0) return 1;

    const TTransferStopWake stop(transfer);
    std::unique_lock<std::mutex> guard(transfer->Lock);
    // A thread told to stop reads nothing more, not even bytes already in.
    const TWaitEnd end = stop.Stopped() ? TWaitEnd::Stopped : WaitFor(*transfer, guard, stop, [&] {
        // Bytes already held satisfy the wait even after a failure, so they are handed out before
        // the error.
        return !transfer->Data.isEmpty() || transfer->Finished;
    });
    if (end != TWaitEnd::Done) {
        const DWORD error = end == TWaitEnd::Stopped ? DWORD(ERROR_INTERNET_OPERATION_CANCELLED)
                                                     : DWORD(ERROR_INTERNET_TIMEOUT);
        // Noted before EndWith, which sets Finished.
        const bool running = !transfer->Finished;
        EndWith(*transfer, error);
        guard.unlock();
        if (running) StopReply(transfer);
        return Fail(error);
    }
    // Done with no data means the transfer is finished: Error 0 is the end of the body, and
    // another value is reported again on every further read.
    if (transfer->Data.isEmpty()) return transfer->Error == 0 ? BOOL(1) : Fail(transfer->Error);
    // With 10,000 bytes held and no more coming, reads of 4,096 give 4,096, 4,096 and 1,808.
    const qsizetype count = std::min<qsizetype>(transfer->Data.size(), dwNumberOfBytesToRead);
    std::memcpy(lpBuffer, transfer->Data.constData(), size_t(count));
    transfer->Data.remove(0, count);
    *lpdwNumberOfBytesRead = DWORD(count);
    const bool more = !transfer->Finished;
    guard.unlock();
    // Fetches what Pull left in the reply for want of room. No new signal need come for those
    // bytes, so without this a large body could stall.
    if (more) Post([transfer](QNetworkAccessManager*) { Pull(transfer); });
    return 1;
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
    auto handle = LookupHandle(hInternet);
    auto request = std::dynamic_pointer_cast<TInternetRequest>(handle);
    // An unknown handle and one of another kind both end here, because casting a null pointer
    // gives null.
    if (!request && !std::dynamic_pointer_cast<TInternetSession>(handle)) return Fail(ERROR_INVALID_HANDLE);
    // The shared pointer in request keeps the object alive for the steps below.
    ReleaseHandle(hInternet);
    if (request) {
        bool running;
        {
            std::lock_guard<std::mutex> guard(request->Transfer->Lock);
            running = !request->Transfer->Finished;
            EndWith(*request->Transfer, ERROR_OPERATION_ABORTED);
        }
        if (running) StopReply(request->Transfer);
    }
    return 1;
}

namespace {

BOOL AnswerText(const QString& Text, void* Buffer, DWORD* Length) {
    // "OK" needs (2 + 1) * 2 = 6 bytes. A buffer that is too small gets 6 back in *Length; success
    // reports 4.
    const DWORD need = DWORD((Text.size() + 1) * sizeof(char16_t));
    if (!Buffer || *Length < need) {
        *Length = need;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(Buffer, Text.utf16(), size_t(Text.size()) * sizeof(char16_t));
    static_cast<char16_t*>(Buffer)[Text.size()] = 0;
    *Length = need - DWORD(sizeof(char16_t));
    return 1;
}

BOOL AnswerNumber(const QString& Text, void* Buffer, DWORD* Length) {
    bool ok = false;
    const qulonglong value = Text.trimmed().toULongLong(&ok);
    // Refuses text that is no number, such as a content type, and values above 4294967295.
    if (!ok || value > 0xFFFFFFFFull) return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    if (!Buffer || *Length < sizeof(DWORD)) {
        *Length = sizeof(DWORD);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    const DWORD number = DWORD(value);
    // Copied bytewise, as the caller's buffer need not be aligned for a DWORD.
    std::memcpy(Buffer, &number, sizeof number);
    *Length = sizeof(DWORD);
    return 1;
}

}  // namespace

BOOL HttpQueryInfoW(HINTERNET hRequest, DWORD dwInfoLevel, void* lpBuffer, DWORD* lpdwBufferLength,
                    DWORD* lpdwIndex) {
    if (!lpdwBufferLength) return Fail(ERROR_INVALID_PARAMETER);
    auto transfer = TransferOf(hRequest);
    if (!transfer)
        return Fail(LookupHandle(hRequest) ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
    const bool number = (dwInfoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    // The low 16 bits are the level, the modifiers lie above: 0x20000013 is level 19, the status
    // code, asked as a number.
    const DWORD level = dwInfoLevel & 0xFFFF;

    QString name;
    switch (level) {
        case HTTP_QUERY_CONTENT_TYPE:
            name = QStringLiteral("Content-Type");
            break;
        case HTTP_QUERY_CONTENT_LENGTH:
            name = QStringLiteral("Content-Length");
            break;
        // Here the buffer is input as well as output, so the name is copied out before the answer
        // overwrites it.
        case HTTP_QUERY_CUSTOM: {
            if (!lpBuffer) return Fail(ERROR_INVALID_PARAMETER);
            // The name ends at its zero, and at the latest where the caller's buffer ends.
            const auto* units = static_cast<const char16_t*>(lpBuffer);
            const qsizetype room = qsizetype(*lpdwBufferLength / sizeof(char16_t));
            qsizetype size = 0;
            while (size < room && units[size] != 0) ++size;
            name = QString::fromUtf16(units, size);
            break;
        }
        case HTTP_QUERY_STATUS_CODE:
        case HTTP_QUERY_STATUS_TEXT:
        case HTTP_QUERY_RAW_HEADERS_CRLF:
            break;
        default:
            return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    }

    QString text;
    {
        // The answer is copied under the lock; the caller's buffer is written after it is
        // released.
        std::lock_guard<std::mutex> guard(transfer->Lock);
        if (level == HTTP_QUERY_STATUS_CODE) {
            text = QString::number(transfer->Status);
        } else if (level == HTTP_QUERY_STATUS_TEXT) {
            text = transfer->StatusText;
        } else if (level == HTTP_QUERY_RAW_HEADERS_CRLF) {
            // Rebuilt from the stored head, with a fixed protocol version and an empty line at the
            // end.
            text = QStringLiteral("HTTP/1.1 %1 %2\r\n").arg(transfer->Status).arg(transfer->StatusText);
            for (const auto& header : transfer->Headers)
                text += QString::fromLatin1(header.first) + QStringLiteral(": ") +
                        QString::fromLatin1(header.second) + QStringLiteral("\r\n");
            text += QStringLiteral("\r\n");
        } else {
            const DWORD wanted = lpdwIndex ? *lpdwIndex : 0;
            DWORD seen = 0;
            bool found = false;
            for (const auto& header : transfer->Headers) {
                if (QString::fromLatin1(header.first).compare(name, Qt::CaseInsensitive) != 0) continue;
                // Counts only headers of the wanted name: index 1 passes over the first match and
                // takes the second.
                if (seen++ == wanted) {
                    text = QString::fromLatin1(header.second);
                    found = true;
                    break;
                }
            }
            if (!found) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
        }
    }
    const BOOL ok = number ? AnswerNumber(text, lpBuffer, lpdwBufferLength)
                           : AnswerText(text, lpBuffer, lpdwBufferLength);
    // Moves on only after success, so a call that failed for a small buffer can be repeated with
    // the same index.
    if (ok && lpdwIndex && level != HTTP_QUERY_STATUS_CODE && level != HTTP_QUERY_STATUS_TEXT) ++*lpdwIndex;
    return ok;
}
