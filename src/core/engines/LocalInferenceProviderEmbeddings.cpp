// The local engine's embeddings: one OpenAI-compatible "embeddings" request for both kinds of
// local server, read in the list shape or the server's native single-vector shape.
#include "engines/LocalInferenceProvider.h"

#include "engines/LLMSettingsStore.h"
#include "engines/LocalEngineOfflineError.h"
#include "engines/ModelHttp.h"
#include "foundation/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include <cmath>

namespace {

// A batch carries the whole list in one request, so it gets twice the time of a single text.
constexpr int kBatchTimeoutMs = 60000;
constexpr int kOneTextTimeoutMs = 30000;

// An array of numbers, or none.
std::optional<QVector<float>> floats(const QJsonValue& value)
{
    if (!value.isArray()) return std::nullopt;
    QVector<float> vector;
    vector.reserve(value.toArray().size());
    for (const QJsonValue& number : value.toArray()) {
        // One entry that is not a number rejects the whole array, since skipping it would move the
        // later components to wrong positions. An empty array passes and gives an empty vector.
        if (!number.isDouble()) return std::nullopt;
        vector.append(static_cast<float>(number.toDouble()));
    }
    return vector;
}

// QJsonObject::value() gives undefined for a missing key, so a missing key and an explicit null
// are treated alike.
bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

// {"data": [{"embedding"?: [numbers], "index"?: integer}, …]}: per item its vector, or none
// where the item has no "embedding". Nothing when the body is not of that shape.
std::optional<QList<std::optional<QVector<float>>>> listShape(const QJsonObject& root)
{
    const QJsonValue data = root.value(QStringLiteral("data"));
    if (!data.isArray()) return std::nullopt;
    QList<std::optional<QVector<float>>> items;
    for (const QJsonValue& itemValue : data.toArray()) {
        if (!itemValue.isObject()) return std::nullopt;
        const QJsonObject item = itemValue.toObject();
        const QJsonValue index = item.value(QStringLiteral("index"));
        // The index is only checked to be a whole number: 1.0 passes, while 1.5 or "1" rejects the
        // body. The vectors keep the order of the array.
        if (!isAbsent(index) && (!index.isDouble() || index.toDouble() != std::floor(index.toDouble())))
            return std::nullopt;
        const QJsonValue embedding = item.value(QStringLiteral("embedding"));
        // The item keeps its place as none, so the size still equals the number of items and later
        // vectors stay with their texts.
        if (isAbsent(embedding)) {
            items.append(std::nullopt);
            continue;
        }
        const auto vector = floats(embedding);
        if (!vector) return std::nullopt;
        items.append(*vector);
    }
    return items;
}

// {"embedding": [numbers]}
std::optional<QVector<float>> nativeShape(const QJsonObject& root) { return floats(root.value(QStringLiteral("embedding"))); }

// Bytes that are no JSON object become an empty object, which matches neither shape, so callers
// need no separate parse check.
QJsonObject bodyObject(const QByteArray& bytes) { return Json::parseObject(bytes).value_or(QJsonObject()); }

QCoro::Task<QByteArray> post(QNetworkRequest request, QString model, QJsonValue input, int timeoutMs)
{
    const QJsonObject body{{QStringLiteral("model"), model}, {QStringLiteral("input"), input}};
    const ModelHttp::Reply reply =
        co_await ModelHttp::send(request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), timeoutMs, CancelToken::none());
    // A failed status throws at once, so embed() falls back to single texts only after a
    // successful reply of another shape.
    if (!reply.isSuccess()) throw LocalEngineOfflineError(model);
    co_return reply.body;
}

QCoro::Task<QList<QVector<float>>> embed(QNetworkRequest request, QString model, QStringList texts)
{
    const QJsonObject batch = bodyObject(co_await post(request, model, QJsonArray::fromStringList(texts), kBatchTimeoutMs));
    // The count must match to pair vectors with texts: two items for three texts are dropped, and
    // the code goes on to the next shape.
    if (const auto items = listShape(batch); items && items->size() == texts.size()) {
        QList<QVector<float>> vectors;
        // An empty vector stands for a text the server gave no embedding for.
        for (const auto& item : *items) vectors.append(item.value_or(QVector<float>()));
        co_return vectors;
    }
    if (const auto vector = nativeShape(batch)) co_return QList<QVector<float>>{*vector};

    QList<QVector<float>> vectors;
    for (const QString& text : texts) {
        const QJsonObject one = bodyObject(co_await post(request, model, text, kOneTextTimeoutMs));
        const auto items = listShape(one);
        // Unlike in the batch, an item without an embedding is not accepted here: the native shape
        // is tried next, then the call fails.
        if (items && !items->isEmpty() && items->first()) {
            vectors.append(*items->first());
        } else if (const auto vector = nativeShape(one)) {
            vectors.append(*vector);
        } else {
            // One unreadable reply ends the call and discards the vectors gathered so far, so no
            // shortened list gets out.
            throw LocalEngineOfflineError(model);
        }
    }
    co_return vectors;
}

}  // namespace

QCoro::Task<QList<QVector<float>>> LocalInferenceProvider::generateEmbeddings(QStringList texts)
{
    // This stands outside the try, so its exception reaches the caller unchanged instead of
    // becoming an offline error. It runs even for an empty list.
    assertLocalOnly();
    if (texts.isEmpty()) co_return QList<QVector<float>>();
    const QString model = LLMSettingsStore::shared().settings().localEmbedModel;
    const auto url = ModelHttp::endpointURL(base() + QStringLiteral("/embeddings"));
    if (!url) throw LocalEngineOfflineError(model);

    const QNetworkRequest request = ModelHttp::jsonRequest(*url);
    bool failed = false;
    QList<QVector<float>> vectors;
    try {
        vectors = co_await embed(request, model, texts);
    } catch (const LocalEngineOfflineError&) {
        // This error already names the model and must not fall into the catch-all below.
        throw;
    } catch (...) {
        // Refused, timed out, too large: for the user all of it is an engine that does not answer.
        failed = true;
    }
    if (failed) throw LocalEngineOfflineError(model);
    co_return vectors;
}

// It runs as a list of one, with the same checks and errors. The result is empty when the server's
// item has no embedding.
QCoro::Task<QVector<float>> LocalInferenceProvider::generateEmbedding(QString text)
{
    QStringList one(text);
    const QList<QVector<float>> vectors = co_await generateEmbeddings(std::move(one));
    co_return vectors.isEmpty() ? QVector<float>() : vectors.first();
}
