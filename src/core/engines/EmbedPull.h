#pragma once

#include "l10n/AppLanguage.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Asking the local model server to download the recommended embedding model: the native pull
// request, its line-delimited progress stream, and what counts as installed afterwards.
namespace EmbedPull {

inline QString modelName() { return QStringLiteral("bge-m3"); }
// The name saved as the embedding model after a pull, unless one of that model is chosen.
inline QString storedName() { return QStringLiteral("bge-m3:latest"); }
// The terminal command that does the same.
inline QString command() { return QStringLiteral("ollama pull bge-m3"); }

// The pull waits this long for the next byte (a large model takes longer in all).
constexpr int kIdleTimeoutMs = 3600 * 1000;
// A progress line longer than this ends the pull.
constexpr qint64 kMaxLineBytes = 1024 * 1024;

// The server's native address for `localBaseURL` plus "/api/pull": trimmed of white space and
// newlines, every trailing "/" removed, then one trailing "/v1".
QString address(const QString& localBaseURL);
// A POST of {"model":"bge-m3"} as JSON, without authorisation.
QNetworkRequest request(const QUrl& url);
QByteArray body();

// What one progress line says. Lines that are not UTF-8 JSON objects say nothing.
struct Line {
    std::optional<QString> error;     // a string "error"
    std::optional<double> progress;   // "completed" ÷ "total" (both numbers, total > 0), at most 1
    bool success = false;             // "status" is exactly "success"
    bool operator==(const Line&) const = default;
};
std::optional<Line> readLine(const QByteArray& line);

// Some installed name begins with "bge-m3" (case-sensitive).
bool isInstalled(const QStringList& models);
// The embedding model to save after a pull: storedName() unless `current` already begins with
// "bge-m3".
std::optional<QString> nameAfterSuccess(const QString& current);

struct Result {
    bool succeeded = false;        // the stream said "success"
    std::optional<QString> error;  // the status, the stream's error or the transport's failure
};

// Sends the pull to `url` and reads its stream to the end, to "success" or to an error, handing
// every new progress to `onProgress` at once. Failures are texts (`lang` for the transport's),
// never thrown.
QCoro::Task<Result> run(QUrl url, std::function<void(double)> onProgress, AppLanguage lang,
                        int idleTimeoutMs = kIdleTimeoutMs);

}  // namespace EmbedPull
