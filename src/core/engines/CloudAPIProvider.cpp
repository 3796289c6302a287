/*
 * Turns texts into vectors and files into tags through the configured cloud endpoint. Each public
 * operation first takes a settings copy that is known to be configured, then awaits its request.
 * Both embedding calls share requestVectors(), which sends the input and decodes the reply; the
 * batch call falls back to the single one when the vector count does not fit.
 */
#include "engines/CloudAPIProvider.h"

#include "engines/DecodingError.h"
#include "engines/LLMError.h"
#include "engines/LLMSettingsStore.h"
#include "engines/ModelHttp.h"
#include "engines/VaultAskerClient.h"
#include "extract/AutoTaggerAnalysis.h"
#include "foundation/Json.h"

#include <QCoro/QCoroFuture>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kOneTextTimeoutMs = 30000;
constexpr int kBatchTimeoutMs = 60000;

LLMSettings configuredSettings()
{
    const LLMSettings settings = LLMSettingsStore::shared().settings();
    if (!settings.isConfigured()) throw LLMError::of(LLMError::Kind::notConfigured);
    return settings;
}

// {"data": [{"embedding": [numbers]}, …]}: both keys required, other keys ignored.
QList<QVector<float>> decodeVectors(const QByteArray& bytes)
{
    const auto root = Json::parseObject(bytes);
    if (!root) throw DecodingError(QStringLiteral("The reply is not a JSON object."));
    const QJsonValue data = root->value(QStringLiteral("data"));
    if (!data.isArray()) throw DecodingError(QStringLiteral("The reply has no \"data\" array."));
    QList<QVector<float>> vectors;
    // One malformed item rejects the whole reply. Skipping it would shift the later vectors onto
    // the wrong texts.
    for (const QJsonValue& item : data.toArray()) {
        const QJsonValue embedding = item.toObject().value(QStringLiteral("embedding"));
        if (!item.isObject() || !embedding.isArray())
            throw DecodingError(QStringLiteral("An item of \"data\" has no \"embedding\" array."));
        QVector<float> vector;
        vector.reserve(embedding.toArray().size());
        for (const QJsonValue& number : embedding.toArray()) {
            if (!number.isDouble()) throw DecodingError(QStringLiteral("An embedding holds a value that is no number."));
            vector.append(static_cast<float>(number.toDouble()));
        }
        vectors.append(vector);
    }
    return vectors;
}

// `input` is a JSON string for one text or an array for a batch; the reply is decoded the same way
// for both. The parameters are taken by value because the coroutine still needs them after it
// suspends.
QCoro::Task<QList<QVector<float>>> requestVectors(LLMSettings settings, QJsonValue input, int timeoutMs)
{
    QNetworkRequest request =
        ModelHttp::vendorRequest(LLMSettings::trimmedBase(settings.baseURL) + QStringLiteral("/embeddings"), settings);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("model"), settings.model}, {QStringLiteral("input"), input}};
    const ModelHttp::Reply reply = co_await ModelHttp::send(request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
                                                            timeoutMs, CancelToken::none());
    // The status is checked before decoding, so an error reply is reported with its HTTP status
    // and not as a malformed embedding.
    if (!reply.isSuccess()) throw LLMError::http(reply.status, ModelHttp::bodyText(reply.status, reply.body));
    co_return decodeVectors(reply.body);
}

}  // namespace

QCoro::Task<QVector<float>> CloudAPIProvider::generateEmbedding(QString text)
{
    const LLMSettings settings = configuredSettings();
    const QList<QVector<float>> vectors = co_await requestVectors(settings, text, kOneTextTimeoutMs);
    co_return vectors.isEmpty() ? QVector<float>() : vectors.first();
}

QCoro::Task<QList<QVector<float>>> CloudAPIProvider::generateEmbeddings(QStringList texts)
{
    const LLMSettings settings = configuredSettings();
    QList<QVector<float>> vectors = co_await requestVectors(settings, QJsonArray::fromStringList(texts), kBatchTimeoutMs);
    if (vectors.size() == texts.size()) co_return vectors;
    if (texts.isEmpty()) co_return QList<QVector<float>>();
    // The i-th vector must belong to the i-th text; with another count nothing tells which.
    QList<QVector<float>> oneByOne;
    // Requests run one after another, which keeps the order: 3 texts answered by 2 vectors cost 1
    // + 3 requests. Each one reads the settings again, and a failure in any of them throws, so no
    // partial list comes back. A text whose reply holds no vector still gets an empty one, which
    // keeps the count.
    for (const QString& text : texts) oneByOne.append(co_await generateEmbedding(text));
    co_return oneByOne;
}

QCoro::Task<QStringList> CloudAPIProvider::extractTags(QString filePath)
{
    // Read before the file is analysed, so incomplete settings fail without that work, and the
    // classification uses this same copy even if the settings change meanwhile.
    const LLMSettings settings = configuredSettings();
    // The future is a named local: GCC 12 destroys a lambda temporary inside a co_await
    // expression twice.
    QFuture<QString> analysis = QtConcurrent::run(QThreadPool::globalInstance(), [filePath] {
        return AutoTagger::analyze(filePath).extractedText;
    });
    const QString excerpt = co_await analysis;
    // Of the path only the file name is passed on, next to the extracted text.
    const QList<PlivetTerm> terms =
        co_await VaultAsker::classifyTags(QFileInfo(filePath).fileName(), excerpt, QStringList(), std::nullopt, settings);
    QStringList tags;
    for (const PlivetTerm& term : terms) tags.append(term.displayTag);
    co_return tags;
}
