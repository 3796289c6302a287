#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// A real HTTP/1.1 server on 127.0.0.1 for tests of model clients. It runs on its own thread, so
// clients may block or run their own loops. Each test scripts the answers per method and path and
// reads back every request received.
class FakeModelServer {
public:
    struct Request {
        QByteArray method;
        QString target;  // path with query, as sent
        QString path;    // without the query
        QString query;
        QMap<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;
        QJsonObject json() const;
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // When non-empty the body is sent chunked, one chunk per entry, `chunkDelayMs` apart.
        QList<QByteArray> chunks;
        int delayMs = 0;       // before the status line
        int chunkDelayMs = 0;
        bool dropConnection = false;  // close without answering
        bool holdOpen = false;        // after the chunks, never end the body
        // When non-empty these bytes go out as they are, in place of an HTTP reply, and the
        // connection closes: a peer that is no HTTP server.
        QByteArray raw;

        static Response json(const QJsonValue& value, int status = 200);
        static Response text(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/plain");
        // Line-delimited streaming: each line is sent as its own chunk with "\n" appended.
        static Response lines(const QList<QByteArray>& lines, int chunkDelayMs = 0,
                              const QByteArray& contentType = "application/x-ndjson");
        // Server-sent events: each payload becomes "data: <payload>\n\n".
        static Response events(const QList<QByteArray>& payloads, int chunkDelayMs = 0);
    };

    using Handler = std::function<Response(const Request&)>;

    FakeModelServer();
    ~FakeModelServer();
    FakeModelServer(const FakeModelServer&) = delete;
    FakeModelServer& operator=(const FakeModelServer&) = delete;

    quint16 port() const;
    QUrl baseUrl() const;                         // http://127.0.0.1:<port>
    QString url(const QString& path) const;       // base URL + path

    // Scripted answers for a method ("*" for any) and path. Answers queue up; the last one
    // repeats once the queue is used up.
    void on(const QByteArray& method, const QString& path, Response response);
    void on(const QByteArray& method, const QString& path, Handler handler);
    // The answer to requests nothing was scripted for (404 by default).
    void setFallback(Response response);

    QList<Request> requests() const;
    QList<Request> requests(const QString& path) const;
    int requestCount() const;
    void reset();  // forget scripts and records

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
