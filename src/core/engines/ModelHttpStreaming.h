#pragma once

#include "engines/ModelHttp.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QIODevice>
#include <QNetworkRequest>

#include <functional>

// The two ModelHttp roads whose body is read while it arrives: a line-delimited stream and a
// download into a file. A download times out when no byte arrives for `idleTimeoutMs`, a stream
// when no whole line does (a long answer or a large file may take longer than that in all).
namespace ModelHttp {

// Lines longer than this end the stream as a reply of the wrong shape.
constexpr qint64 kMaxLineBytes = 4ll * 1024 * 1024;

// Given one line (without its "\n"; a final line without one included); false stops reading.
using LineSink = std::function<QCoro::Task<bool>(QByteArray line)>;

// Sends the request and gives the HTTP status. For a 2xx status, every line of the body goes
// to `onLine`, which is awaited before the next line is read; other statuses are given back
// without reading the body. A cancel before the status throws CancelledError; a cancel after it
// stops the reading (the request is aborted) and returns normally: the caller keeps what it
// gathered and looks at its token. Throws NetworkError when no HTTP reply came or the connection
// broke off, and DecodingError when the body or a line exceeds its cap.
QCoro::Task<int> streamLines(QNetworkRequest request, QByteArray verb, QByteArray body, int idleTimeoutMs,
                             CancelToken cancel, LineSink onLine, qint64 maxBytes = kMaxReplyBytes,
                             qint64 maxLineBytes = kMaxLineBytes);

// GETs `request` into `file` (open for writing) as the body arrives and gives the HTTP status;
// the body of a reply outside 2xx is not written. Throws NetworkError, CancelledError (the
// transfer is aborted), and FileError when writing fails.
QCoro::Task<int> download(QNetworkRequest request, QIODevice& file, int idleTimeoutMs, CancelToken cancel);

}  // namespace ModelHttp
