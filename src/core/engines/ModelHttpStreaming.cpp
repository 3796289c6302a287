#include "engines/ModelHttpStreaming.h"

#include "engines/DecodingError.h"
#include "engines/NetworkError.h"
#include "foundation/FileError.h"
#include "foundation/PlivetError.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkReply>
#include <QTimer>

#include <chrono>
#include <memory>

namespace ModelHttp {

namespace {

struct Flags {
    bool timedOut = false;
    bool cancelled = false;
    std::shared_ptr<RefusedRedirect> refused = std::make_shared<RefusedRedirect>();
};

struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
};

using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

// Bytes to read from one wake-up while downloading: the network layer holds no more than this
// in memory while the disk catches up.
constexpr qint64 kReadBufferBytes = 4ll * 1024 * 1024;

// What restarts the silence limit: any bytes (a download), or only a whole line (a stream, where
// a peer dripping a byte at a time must not hold the answer open).
enum class Liveness { bytes, lines };

// Aborts the reply after `idleTimeoutMs` of silence, or when the caller cancels.
void watch(QNetworkReply* raw, QTimer& idle, int idleTimeoutMs, const CancelToken& cancel,
           const std::shared_ptr<Flags>& flags, Liveness liveness)
{
    idle.setSingleShot(true);
    idle.setInterval(idleTimeoutMs);
    QObject::connect(&idle, &QTimer::timeout, raw, [flags, raw] {
        flags->timedOut = true;
        raw->abort();
    });
    if (liveness == Liveness::bytes) QObject::connect(raw, &QNetworkReply::readyRead, &idle, [&idle] { idle.start(); });
    idle.start();
    cancel.onCancel(raw, [flags, raw] {
        if (raw->isFinished()) return;
        flags->cancelled = true;
        raw->abort();
    });
}

// Waits until the reply has data or has finished.
QCoro::Task<void> wake(QNetworkReply* raw)
{
    if (raw->bytesAvailable() > 0 || raw->isFinished()) co_return;
    co_await qCoro(raw).waitForReadyRead(std::chrono::milliseconds(-1));
}

// Throws for a reply that ended without its body: our time-out or a broken connection.
void throwIfBroken(QNetworkReply* raw, const Flags& flags)
{
    throwIfRedirectRefused(flags.refused);
    if (flags.timedOut)
        throw NetworkError(NetworkError::Code::timedOut, QStringLiteral("The request timed out."),
                           QNetworkReply::TimeoutError);
    if (raw->error() != QNetworkReply::NoError)
        throw NetworkError::fromReply(raw->error(), raw->errorString());
}

// Waits for the status line; throws when none comes.
QCoro::Task<int> awaitStatus(QNetworkReply* raw, const Flags& flags)
{
    for (;;) {
        throwIfRedirectRefused(flags.refused);
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() > 0) co_return status.toInt();
        if (raw->isFinished()) {
            if (flags.cancelled) throw CancelledError();
            throwIfBroken(raw, flags);
            throw NetworkError::fromReply(raw->error(), raw->errorString());
        }
        co_await wake(raw);
    }
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// A request on its way, aborted after `idleTimeoutMs` without data or when the caller cancels.
struct Transfer {
    ReplyPtr reply;
    QTimer idle;
    std::shared_ptr<Flags> flags = std::make_shared<Flags>();

    Transfer(QNetworkRequest request, const QByteArray& verb, const QByteArray& body, int idleTimeoutMs,
             const CancelToken& cancel, Liveness liveness, qint64 readBufferBytes = 0)
    {
        request.setTransferTimeout(0);
        prepareRedirects(request);
        reply.reset(verb == "GET" ? network().get(request) : network().sendCustomRequest(request, verb, body));
        reply->setReadBufferSize(readBufferBytes);
        guardRedirects(reply.get(), request, flags->refused);
        watch(reply.get(), idle, idleTimeoutMs, cancel, flags, liveness);
    }

    // The HTTP status; outside 2xx the reply is aborted, its body unread.
    QCoro::Task<int> status()
    {
        const int code = co_await awaitStatus(reply.get(), *flags);
        if (!isSuccess(code)) reply->abort();
        co_return code;
    }
};

}  // namespace

QCoro::Task<int> streamLines(QNetworkRequest request, QByteArray verb, QByteArray body, int idleTimeoutMs,
                             CancelToken cancel, LineSink onLine, qint64 maxBytes, qint64 maxLineBytes)
{
    cancel.throwIfCancelled();
    Transfer transfer(std::move(request), verb, body, idleTimeoutMs, cancel, Liveness::lines);
    QNetworkReply* raw = transfer.reply.get();
    const std::shared_ptr<Flags>& flags = transfer.flags;
    const int status = co_await transfer.status();
    if (!isSuccess(status)) co_return status;
    transfer.idle.start();  // the status line is the first sign of life

    QByteArray buffer;
    qint64 received = 0;
    for (;;) {
        qsizetype newline;
        while ((newline = buffer.indexOf('\n')) >= 0) {
            // A whole line may arrive in one read: the cap holds for it too.
            if (newline > maxLineBytes) throw DecodingError(QStringLiteral("A line of the stream is too long."));
            const QByteArray line = buffer.left(newline);
            buffer.remove(0, newline + 1);
            transfer.idle.start();
            if (cancel.isCancelled() || !co_await onLine(line)) {
                raw->abort();
                co_return status;
            }
        }
        if (buffer.size() > maxLineBytes) throw DecodingError(QStringLiteral("A line of the stream is too long."));
        if (flags->cancelled) co_return status;
        if (raw->bytesAvailable() > 0) {
            const QByteArray chunk = raw->readAll();
            received += chunk.size();
            if (received > maxBytes) {
                raw->abort();
                throw DecodingError(QStringLiteral("The stream exceeds %1 bytes.").arg(maxBytes));
            }
            buffer += chunk;
            continue;
        }
        if (raw->isFinished()) break;
        co_await wake(raw);
    }
    if (flags->cancelled) co_return status;
    throwIfBroken(raw, *flags);
    if (!buffer.isEmpty() && !cancel.isCancelled()) co_await onLine(buffer);
    co_return status;
}

QCoro::Task<int> download(QNetworkRequest request, QIODevice& file, int idleTimeoutMs, CancelToken cancel)
{
    cancel.throwIfCancelled();
    Transfer transfer(std::move(request), "GET", {}, idleTimeoutMs, cancel, Liveness::bytes, kReadBufferBytes);
    QNetworkReply* raw = transfer.reply.get();
    const std::shared_ptr<Flags>& flags = transfer.flags;
    const int status = co_await transfer.status();
    if (!isSuccess(status)) co_return status;
    for (;;) {
        if (raw->bytesAvailable() > 0) {
            const QByteArray chunk = raw->readAll();
            if (file.write(chunk) != chunk.size()) {
                raw->abort();
                throw FileError(file.errorString());
            }
            continue;
        }
        if (raw->isFinished()) break;
        co_await wake(raw);
    }
    if (flags->cancelled) throw CancelledError();
    throwIfBroken(raw, *flags);
    co_return status;
}

}  // namespace ModelHttp
