#pragma once
// A small HTTP server for the network tests: it listens on 127.0.0.1 on a
// port of its own choosing, runs on a thread of its own, answers each request
// with the next scripted reply (the last one again once the script is used
// up) and records every request it read. Each connection carries one request
// and is closed after its reply.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

struct TScriptedReply {
    int Status = 200;
    QByteArray Reason = "OK";
    QList<QPair<QByteArray, QByteArray>> Headers;  // Content-Length is added unless given
    QByteArray Body;
    // The reply is cut after this many bytes of the body and the connection
    // closed (the head still announces the whole length); -1: the whole body.
    qsizetype CutAfter = -1;
    // Close the connection at once, without any answer.
    bool CloseWithoutReply = false;
    // Answer nothing (only Raw, when given) and keep the connection open
    // until the server stops.
    bool Hold = false;
    // When above 0, the head is sent at once and the body one byte every
    // this many milliseconds (real time: the server stands for the network).
    int DripEvery = 0;
    // When not empty, these bytes are the whole answer instead of a head
    // and Body built from the fields above.
    QByteArray Raw;

    static TScriptedReply Ok(const QByteArray& Body);
    static TScriptedReply WithStatus(int Status, const QByteArray& Reason, const QByteArray& Body);
    // A reply that never comes: the connection stays open until the server stops.
    static TScriptedReply Held();
};

struct TRecordedRequest {
    QByteArray Method;
    QByteArray Path;  // as on the request line, with its query
    QList<QPair<QByteArray, QByteArray>> Headers;
    // The value of a header (any letter case), empty when it was not sent.
    QByteArray Header(const QByteArray& Name) const;
};

// The certificate and key (PEM) an https server presents.
struct TServerIdentity {
    QByteArray Certificate;
    QByteArray Key;
};

class TLocalHttpServer {
public:
    // Listening when the constructor returns; with an identity it speaks
    // https (TLS over each connection) instead of plain http.
    TLocalHttpServer();
    explicit TLocalHttpServer(const TServerIdentity& Tls);
    // Stops the thread; held connections are closed.
    ~TLocalHttpServer();
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    quint16 Port() const { return FPort; }
    // "http://127.0.0.1:<port>" + Path ("https://..." for an https server).
    QString Url(const QString& Path) const;

    void Script(std::vector<TScriptedReply> Replies);
    std::vector<TRecordedRequest> Requests() const;
    // Waits until Count requests have been read (each with its whole head);
    // false when they did not come in 20 s of real time (only a failing test
    // waits that long).
    bool WaitForRequests(size_t Count) const;

    // A port on 127.0.0.1 that nothing listens on (a server's, after it stopped).
    static quint16 ClosedPort();

    struct TState;

private:
    std::shared_ptr<TState> FState;
    std::unique_ptr<QThread> FThread;
    quint16 FPort = 0;
    bool FHttps = false;
};
