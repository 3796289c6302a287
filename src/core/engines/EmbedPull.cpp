/*
 * Asks the local model server to download the embedding model and reduces its streamed answer to
 * one Result. run() posts body() and hands each received line to readLine(), which picks out
 * error, progress and success; the first error or success ends the reading. The remaining
 * functions build the address and compare model names by prefix, so that any tag of the model
 * counts.
 */
#include "engines/EmbedPull.h"

#include "engines/ModelHttpStreaming.h"
#include "engines/Outcome.h"
#include "foundation/Json.h"
#include "foundation/Text.h"

#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace EmbedPull {

QString address(const QString& localBaseURL)
{
    QString base = Text::trimmedWhitespaceAndNewlines(localBaseURL);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (base.endsWith(QLatin1String("/v1"))) base.chop(3);
    return base + QStringLiteral("/api/pull");
}

QNetworkRequest request(const QUrl& url) { return ModelHttp::jsonRequest(url); }

QByteArray body() { return QByteArrayLiteral("{\"model\":\"bge-m3\"}"); }

std::optional<Line> readLine(const QByteArray& line)
{
    // Stateless makes a character cut off at the end of the line count as an error instead of
    // being held for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(line);
    if (decoder.hasError()) return std::nullopt;
    const auto object = Json::parseObject(text.toUtf8());
    if (!object) return std::nullopt;
    Line out;
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (error.isString()) out.error = error.toString();
    const QJsonValue total = object->value(QStringLiteral("total"));
    const QJsonValue completed = object->value(QStringLiteral("completed"));
    // 512 of 2048 gives 0.25. A total of 0 gives no progress, which also avoids dividing by zero.
    if (total.isDouble() && completed.isDouble() && total.toDouble() > 0)
        out.progress = std::min(completed.toDouble() / total.toDouble(), 1.0);
    out.success = object->value(QStringLiteral("status")) == QJsonValue(QStringLiteral("success"));
    return out;
}

bool isInstalled(const QStringList& models)
{
    return std::any_of(models.begin(), models.end(), [](const QString& name) { return name.startsWith(modelName()); });
}

std::optional<QString> nameAfterSuccess(const QString& current)
{
    // Keeps a tag the user already chose, such as "bge-m3:567m".
    if (current.startsWith(modelName())) return std::nullopt;
    return storedName();
}

QCoro::Task<Result> run(QUrl url, std::function<void(double)> onProgress, AppLanguage lang, int idleTimeoutMs)
{
    // A stream that ends without success or error leaves this as it is: not succeeded, and no
    // error text.
    Result result;
    const auto onLine = [&result, &onProgress](QByteArray raw) -> QCoro::Task<bool> {
        const auto line = readLine(raw);
        // Unreadable lines are skipped and the pull goes on.
        if (!line) co_return true;
        // Checked before success, so a line that carries both counts as failed.
        if (line->error) {
            result.error = *line->error;
            co_return false;
        }
        if (line->progress) onProgress(*line->progress);
        if (line->success) {
            result.succeeded = true;
            co_return false;
        }
        co_return true;
    };
    try {
        // The total size is unlimited; only the single line is capped.
        const int status = co_await ModelHttp::streamLines(request(url), "POST", body(), idleTimeoutMs,
                                                           CancelToken::none(), onLine,
                                                           std::numeric_limits<qint64>::max(), kMaxLineBytes);
        // Replaces an error text taken from a line, so the status wins.
        if (status < 200 || status > 299) result.error = QStringLiteral("HTTP ") + QString::number(status);
    } catch (...) {
        // The transport's failure, or a line past the cap.
        result.error = Errors::describe(std::current_exception(), lang);
    }
    co_return result;
}

}  // namespace EmbedPull
