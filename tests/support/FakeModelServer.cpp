/*
 * Runs a small HTTP server on a loopback port and answers requests from a script that the caller
 * sets up. A listening thread accepts sockets, and a per-socket object cuts the byte stream into
 * requests, asks the shared state for a handler, runs it and writes the result. Routes, fallback
 * and the request log are shared between the caller's threads and the server thread under one
 * mutex, while sockets are touched on the server thread alone. Construction blocks until the port
 * is known, and destruction stops the thread before the shared state goes away.
 */
#include "FakeModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <deque>
#include <mutex>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

// A body that is not valid JSON, or whose top level is not an object, gives an empty object rather
// than an error.
QJsonObject FakeModelServer::Request::json() const { return QJsonDocument::fromJson(body).object(); }

FakeModelServer::Response FakeModelServer::Response::json(const QJsonValue& value, int status)
{
    Response r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // Only objects and arrays are serialized; another kind of value leaves the body empty while
    // the JSON content type stays.
    if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return r;
}

FakeModelServer::Response FakeModelServer::Response::text(const QByteArray& body, int status, const QByteArray& contentType)
{
    Response r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    r.body = body;
    return r;
}

FakeModelServer::Response FakeModelServer::Response::lines(const QList<QByteArray>& lines, int chunkDelayMs,
                                                           const QByteArray& contentType)
{
    Response r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    // Each line becomes a chunk of its own with its newline, so chunkDelayMs spaces out whole
    // lines.
    for (const QByteArray& l : lines) r.chunks.append(l + '\n');
    r.chunkDelayMs = chunkDelayMs;
    return r;
}

FakeModelServer::Response FakeModelServer::Response::events(const QList<QByteArray>& payloads, int chunkDelayMs)
{
    Response r;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/event-stream")));
    // The blank line ends a server-sent event, so each payload arrives as one complete event in
    // one chunk.
    for (const QByteArray& p : payloads) r.chunks.append("data: " + p + "\n\n");
    r.chunkDelayMs = chunkDelayMs;
    return r;
}

struct Route {
    QByteArray method;
    QString path;
    // Answers in the order they were registered. Not empty once the route exists: on() adds one at
    // creation, and pick() never removes the last.
    std::deque<FakeModelServer::Handler> handlers;
};

struct FakeModelServer::Impl {
    std::unique_ptr<QThread> thread;
    QSemaphore ready;
    quint16 port = 0;

    // Guards routes, fallback and received. The port needs no lock because it is written before
    // ready is released and read after it is acquired.
    mutable std::mutex mutex;
    QList<Route> routes;
    Response fallback = Response::text("not found", 404);
    QList<Request> received;

    // Logs the request, then returns a copy of the handler, so the caller runs it after the lock
    // is released and a handler may itself call on() or requests() without deadlock. The first
    // matching route in registration order wins: with "*" registered before "GET" on one path, GET
    // requests keep going to "*".
    Handler pick(const Request& req)
    {
        std::lock_guard lock(mutex);
        received.append(req);
        for (Route& r : routes) {
            if ((r.method == "*" || r.method == req.method) && r.path == req.path && !r.handlers.empty()) {
                Handler h = r.handlers.front();
                // The last handler stays and repeats: with answers A and B queued, three requests
                // get A, B, B.
                if (r.handlers.size() > 1) r.handlers.pop_front();
                return h;
            }
        }
        const Response fb = fallback;
        return [fb](const Request&) { return fb; };
    }
};

namespace {

// One client connection: parses requests one after another and writes the scripted answers.
class Connection : public QObject {
public:
    // The socket is the parent, so this object dies with it when deleteLater runs after the
    // disconnect, and pending timers that use it as context no longer fire.
    Connection(QTcpSocket* socket, FakeModelServer::Impl* impl) : QObject(socket), m_socket(socket), m_impl(impl)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { onData(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onData()
    {
        m_buffer += m_socket->readAll();
        processNext();
    }

    void processNext()
    {
        // One request at a time: bytes that arrive during an answer wait in m_buffer until
        // finish() calls back here, which keeps pipelined answers in order.
        if (m_busy) return;
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        if (lines.isEmpty()) return;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        FakeModelServer::Request req;
        req.method = requestLine.value(0);
        req.target = QString::fromUtf8(requestLine.value(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        qsizetype bodyStart = headerEnd + 4;
        // An incomplete body returns without touching m_buffer, and the next readyRead parses the
        // request again from its start. For "5\r\nhello\r\n0\r\n\r\n", counted from the body
        // start, the first chunk moves pos to 10 and the zero chunk to 15, the full length to
        // remove.
        if (req.headers.value("transfer-encoding").toLower() == "chunked") {
            QByteArray body;
            qsizetype pos = bodyStart;
            for (;;) {
                const qsizetype lineEnd = m_buffer.indexOf("\r\n", pos);
                if (lineEnd < 0) return;  // wait for more
                bool ok = false;
                const qsizetype size = m_buffer.mid(pos, lineEnd - pos).trimmed().toLongLong(&ok, 16);
                if (!ok) return;
                if (m_buffer.size() < lineEnd + 2 + size + 2) return;
                if (size == 0) {
                    pos = lineEnd + 4;
                    break;
                }
                body += m_buffer.mid(lineEnd + 2, size);
                pos = lineEnd + 2 + size + 2;
            }
            req.body = body;
            m_buffer.remove(0, pos);
        } else {
            const qsizetype length = req.headers.value("content-length").toLongLong();
            if (m_buffer.size() < bodyStart + length) return;
            req.body = m_buffer.mid(bodyStart, length);
            m_buffer.remove(0, bodyStart + length);
        }
        const qsizetype q = req.target.indexOf(QLatin1Char('?'));
        req.path = q < 0 ? req.target : req.target.left(q);
        req.query = q < 0 ? QString() : req.target.mid(q + 1);
        m_closeAfter = req.headers.value("connection").toLower() == "close";

        m_busy = true;
        const FakeModelServer::Handler handler = m_impl->pick(req);
        // Kept in a member because delayed and chunked answers are still read from it after this
        // call returns. The handler runs on the server thread, so one that blocks stalls every
        // connection.
        m_response = handler(req);
        if (m_response.delayMs > 0)
            QTimer::singleShot(m_response.delayMs, this, [this] { respond(); });
        else
            respond();
    }

    void respond()
    {
        // The order of the checks sets precedence: a drop beats raw bytes, raw bytes beat chunks,
        // and chunks beat the body. The first two leave m_busy set, so nothing further on this
        // connection is answered.
        if (m_response.dropConnection) {
            m_socket->abort();
            return;
        }
        if (!m_response.raw.isEmpty()) {
            m_socket->write(m_response.raw);
            m_socket->flush();
            m_socket->disconnectFromHost();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + ' ' + reasonPhrase(m_response.status) + "\r\n";
        bool hasType = false;
        for (const auto& h : m_response.headers) {
            head += h.first + ": " + h.second + "\r\n";
            if (h.first.toLower() == "content-type") hasType = true;
        }
        if (!hasType) head += "Content-Type: application/octet-stream\r\n";
        if (m_closeAfter) head += "Connection: close\r\n";
        if (m_response.chunks.isEmpty()) {
            head += "Content-Length: " + QByteArray::number(m_response.body.size()) + "\r\n\r\n";
            m_socket->write(head + m_response.body);
            finish();
            return;
        }
        head += "Transfer-Encoding: chunked\r\n\r\n";
        m_socket->write(head);
        m_nextChunk = 0;
        sendChunk();
    }

    void sendChunk()
    {
        if (m_nextChunk >= m_response.chunks.size()) {
            // Without the closing zero chunk the client sees an unfinished body. m_busy stays set,
            // so later requests on this connection get no answer.
            if (m_response.holdOpen) return;
            m_socket->write("0\r\n\r\n");
            finish();
            return;
        }
        const QByteArray& c = m_response.chunks[m_nextChunk++];
        // Chunk sizes go out in hexadecimal: 26 bytes are announced as 1a.
        m_socket->write(QByteArray::number(c.size(), 16) + "\r\n" + c + "\r\n");
        m_socket->flush();
        if (m_response.chunkDelayMs > 0)
            QTimer::singleShot(m_response.chunkDelayMs, this, [this] { sendChunk(); });
        else
            sendChunk();
    }

    void finish()
    {
        m_socket->flush();
        m_busy = false;
        if (m_closeAfter) {
            m_socket->disconnectFromHost();
            return;
        }
        processNext();
    }

    QTcpSocket* m_socket;
    FakeModelServer::Impl* m_impl;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_closeAfter = false;
    FakeModelServer::Response m_response;
    qsizetype m_nextChunk = 0;
};

// Owns the listening socket: everything network-side lives and dies on this thread.
class ServerThread : public QThread {
public:
    explicit ServerThread(FakeModelServer::Impl* impl) : m_impl(impl) {}

protected:
    void run() override
    {
        // Created inside run() so that the server, its sockets and their timers belong to this
        // thread and its event loop.
        QTcpServer server;
        // Port 0 lets the system choose a free one, so several servers can run side by side.
        server.listen(QHostAddress::LocalHost, 0);
        m_impl->port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, this] {
            while (QTcpSocket* s = server.nextPendingConnection()) new Connection(s, m_impl);
        });
        m_impl->ready.release();
        exec();
        // Accepted sockets are children of the server, so they are closed here, on their own
        // thread, before the server is destroyed on return.
        for (QTcpSocket* s : server.findChildren<QTcpSocket*>()) s->abort();
    }

private:
    FakeModelServer::Impl* m_impl;
};

}  // namespace

FakeModelServer::FakeModelServer() : d(std::make_unique<Impl>())
{
    d->thread = std::make_unique<ServerThread>(d.get());
    d->thread->start();
    // Waits until run() has stored the port; without this port() and url() could still see 0.
    d->ready.acquire();
}

FakeModelServer::~FakeModelServer()
{
    d->thread->quit();
    // The thread holds a bare pointer to Impl, so it must have ended before d is destroyed.
    d->thread->wait();
}

quint16 FakeModelServer::port() const { return d->port; }

QUrl FakeModelServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(d->port)); }

QString FakeModelServer::url(const QString& path) const { return baseUrl().toString() + path; }

void FakeModelServer::on(const QByteArray& method, const QString& path, Response response)
{
    on(method, path, Handler([response](const Request&) { return response; }));
}

void FakeModelServer::on(const QByteArray& method, const QString& path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    // Registering the same method and path again queues another answer behind the earlier ones
    // instead of replacing them.
    for (Route& r : d->routes) {
        if (r.method == method && r.path == path) {
            r.handlers.push_back(std::move(handler));
            return;
        }
    }
    Route r;
    r.method = method;
    r.path = path;
    r.handlers.push_back(std::move(handler));
    d->routes.append(std::move(r));
}

void FakeModelServer::setFallback(Response response)
{
    std::lock_guard lock(d->mutex);
    d->fallback = std::move(response);
}

QList<FakeModelServer::Request> FakeModelServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->received;
}

QList<FakeModelServer::Request> FakeModelServer::requests(const QString& path) const
{
    std::lock_guard lock(d->mutex);
    QList<Request> out;
    // Compares the path without its query, so "/a?x=1" is found under "/a".
    for (const Request& r : d->received)
        if (r.path == path) out.append(r);
    return out;
}

int FakeModelServer::requestCount() const
{
    // Counts requests when they are parsed and logged, before their answer is made, so delayed and
    // dropped ones are included.
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->received.size());
}

void FakeModelServer::reset()
{
    // Port and open connections are kept, and an answer already in progress continues from its own
    // copy.
    std::lock_guard lock(d->mutex);
    d->routes.clear();
    d->received.clear();
    d->fallback = Response::text("not found", 404);
}
