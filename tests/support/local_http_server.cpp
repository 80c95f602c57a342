/*
 * Runs a scripted TCP or TLS server on a thread of its own. Constructing the server starts the
 * thread and blocks until it reports its port; from then on the thread's event loop accepts
 * connections, reads a request head, records it, takes the next scripted reply and writes it. The
 * test's thread and the server thread meet only in the shared TState, whose lock guards script,
 * position and recorded requests. Destruction ends the event loop and waits for the thread.
 */
#include "support/local_http_server.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <future>
#include <optional>

struct TLocalHttpServer::TState {
    mutable std::mutex Lock;
    std::condition_variable Recorded;
    // Never empty: it starts with one empty 200 reply and Script() puts the same in place of an
    // empty list. Take() relies on this, as size() - 1 would wrap around on an empty vector.
    std::vector<TScriptedReply> Replies{TScriptedReply::Ok(QByteArray())};
    size_t Next = 0;
    std::vector<TRecordedRequest> Requests;

    TScriptedReply Take() {
        std::lock_guard<std::mutex> guard(Lock);
        // Next keeps growing past the end and is clamped here: with two replies the third request
        // finds Next at 2 and gets index 1, the last reply, again.
        const TScriptedReply reply = Replies[std::min(Next, Replies.size() - 1)];
        ++Next;
        return reply;
    }
    void Record(TRecordedRequest Request) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            Requests.push_back(std::move(Request));
        }
        // Notified after the guard's scope has ended, so a woken waiter can take the lock at once.
        Recorded.notify_all();
    }
};

namespace {

TRecordedRequest ParseRequest(const QByteArray& Head) {
    TRecordedRequest request;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = Head.split('\n');
    if (lines.isEmpty()) return request;
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    request.Method = first.value(0);
    request.Path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        request.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return request;
}

QByteArray ReplyBytes(const TScriptedReply& Reply) {
    if (!Reply.Raw.isEmpty()) return Reply.Raw;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(Reply.Status) + ' ' + Reply.Reason + "\r\n";
    bool hasLength = false;
    for (const auto& header : Reply.Headers) {
        head += header.first + ": " + header.second + "\r\n";
        hasLength = hasLength || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!hasLength) head += "Content-Length: " + QByteArray::number(Reply.Body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // The length above is that of the uncut body: with 10 bytes and CutAfter 4 the head announces
    // 10 and 4 follow, so the client sees a broken transfer.
    const QByteArray body = Reply.CutAfter >= 0 ? Reply.Body.left(Reply.CutAfter) : Reply.Body;
    return head + body;
}

class TServerThread final : public QThread {
public:
    TServerThread(std::shared_ptr<TLocalHttpServer::TState> State, std::optional<TServerIdentity> Tls)
        : FState(std::move(State)), FTls(std::move(Tls)) {}
    // To be called once, since a promise hands out its future a single time. Returns 0 when
    // listening failed.
    quint16 StartAndWait() {
        std::future<quint16> port = FPort.get_future();
        start();
        return port.get();
    }

protected:
    void run() override {
        // Created inside run() so that the server and its sockets belong to this thread, whose
        // event loop delivers their signals; they are destroyed here too, when run() returns.
        std::unique_ptr<QTcpServer> owned;
        if (FTls) {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(QSslCertificate(FTls->Certificate, QSsl::Pem));
            configuration.setPrivateKey(QSslKey(FTls->Key, QSsl::Rsa, QSsl::Pem));
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(configuration);
            owned = std::move(tls);
        } else {
            owned = std::make_unique<QTcpServer>();
        }
        QTcpServer& server = *owned;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            FPort.set_value(0);
            return;
        }
        // A TLS server hands a connection over once its handshake is done.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) Serve(socket);
        });
        // Releases the constructor waiting in StartAndWait(). A client connecting before exec()
        // runs is served once the loop starts.
        FPort.set_value(server.serverPort());
        exec();
    }

private:
    void Serve(QTcpSocket* Socket) {
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
        QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket, buffer, answered] {
            *buffer += Socket->readAll();
            // A head may arrive in several pieces, so they are gathered until the blank line.
            // Bytes after it, such as a request body, are not recorded.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0 || *answered) return;
            *answered = true;  // one request per connection
            const QByteArray head = buffer->left(end);
            // Recorded before any reply is sent, so a client that has its answer already finds its
            // request in Requests().
            FState->Record(ParseRequest(head));
            const TScriptedReply reply = FState->Take();
            // Hold is tested first and wins over DripEvery and CloseWithoutReply.
            if (reply.Hold) {
                Socket->write(reply.Raw);
                return;
            }
            if (reply.DripEvery > 0 && reply.Raw.isEmpty()) {
                Drip(Socket, reply);
                return;
            }
            if (!reply.CloseWithoutReply) Socket->write(ReplyBytes(reply));
            Socket->disconnectFromHost();
        });
    }

    // The head now, then the body a byte at a time on a timer of the socket's.
    static void Drip(QTcpSocket* Socket, const TScriptedReply& Reply) {
        TScriptedReply head = Reply;
        // Makes ReplyBytes() give the head alone, still with the full Content-Length. The reply's
        // own CutAfter thus has no effect on a dripped body.
        head.CutAfter = 0;
        Socket->write(ReplyBytes(head));
        // A child of the socket, so a client that hangs up early ends the drip with it.
        auto* timer = new QTimer(Socket);
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray body = Reply.Body;
        QObject::connect(timer, &QTimer::timeout, Socket, [Socket, timer, sent, body] {
            // The close takes a tick of its own: 3 bytes at 50 ms go out at about 50, 100 and 150
            // ms, and the connection closes at about 200.
            if (*sent >= body.size()) {
                timer->stop();
                Socket->disconnectFromHost();
                return;
            }
            Socket->write(body.mid(*sent, 1));
            ++*sent;
        });
        timer->start(Reply.DripEvery);
    }

    std::shared_ptr<TLocalHttpServer::TState> FState;
    std::optional<TServerIdentity> FTls;
    std::promise<quint16> FPort;
};

}  // namespace

TScriptedReply TScriptedReply::Ok(const QByteArray& Body) {
    TScriptedReply reply;
    reply.Body = Body;
    return reply;
}

TScriptedReply TScriptedReply::Held() {
    TScriptedReply reply;
    reply.Hold = true;
    return reply;
}

TScriptedReply TScriptedReply::WithStatus(int Status, const QByteArray& Reason, const QByteArray& Body) {
    TScriptedReply reply;
    reply.Status = Status;
    reply.Reason = Reason;
    reply.Body = Body;
    return reply;
}

QByteArray TRecordedRequest::Header(const QByteArray& Name) const {
    for (const auto& header : Headers)
        if (header.first.compare(Name, Qt::CaseInsensitive) == 0) return header.second;
    return QByteArray();
}

TLocalHttpServer::TLocalHttpServer() : FState(std::make_shared<TState>()) {
    auto thread = std::make_unique<TServerThread>(FState, std::nullopt);
    FPort = thread->StartAndWait();
    FThread = std::move(thread);
}

TLocalHttpServer::TLocalHttpServer(const TServerIdentity& Tls)
    : FState(std::make_shared<TState>()), FHttps(true) {
    auto thread = std::make_unique<TServerThread>(FState, Tls);
    FPort = thread->StartAndWait();
    FThread = std::move(thread);
}

TLocalHttpServer::~TLocalHttpServer() {
    FThread->quit();
    // The thread must have finished before FThread is destroyed, as Qt does not allow deleting a
    // running QThread.
    FThread->wait();
}

QString TLocalHttpServer::Url(const QString& Path) const {
    // Path goes in last, so a "%20" in it is not taken for a place marker.
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(FHttps ? "https" : "http").arg(FPort).arg(Path);
}

void TLocalHttpServer::Script(std::vector<TScriptedReply> Replies) {
    std::lock_guard<std::mutex> guard(FState->Lock);
    FState->Replies =
        Replies.empty() ? std::vector<TScriptedReply>{TScriptedReply::Ok(QByteArray())} : std::move(Replies);
    // The new script starts at its first reply, but recorded requests stay, so WaitForRequests()
    // counts from the server's start.
    FState->Next = 0;
}

std::vector<TRecordedRequest> TLocalHttpServer::Requests() const {
    std::lock_guard<std::mutex> guard(FState->Lock);
    return FState->Requests;
}

bool TLocalHttpServer::WaitForRequests(size_t Count) const {
    std::unique_lock<std::mutex> guard(FState->Lock);
    // The lock is released while waiting, which lets the server thread record. Returns at once
    // when enough requests are already there.
    return FState->Recorded.wait_for(guard, std::chrono::seconds(20),
                                     [&] { return FState->Requests.size() >= Count; });
}

quint16 TLocalHttpServer::ClosedPort() {
    TLocalHttpServer server;
    // The port number is copied out before the destructor stops the listener.
    return server.Port();
}
