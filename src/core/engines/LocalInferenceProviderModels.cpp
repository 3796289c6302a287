// What the local engine can tell before it is used: the installed models, whether the selected
// runtime can answer, a reachability probe, and a recommended chat and embedding model.
#include "engines/LocalInferenceProvider.h"

#include "engines/AppleSystemChat.h"
#include "engines/LLMSettingsStore.h"
#include "engines/MLXModelStore.h"
#include "engines/ModelHttp.h"
#include "engines/NetworkError.h"
#include "foundation/Json.h"
#include "foundation/Text.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkRequest>

#include <algorithm>
#include <memory>

namespace {

constexpr int kListTimeoutMs = 5000;
constexpr int kProbeTimeoutMs = 3000;

// Entries must be lower case, because only the name is lowercased before the search. They match
// anywhere in it, so "my-bge-large" is found through "bge-".
const QStringList kEmbeddingPatterns = {
    QStringLiteral("embed"),  QStringLiteral("bge-"),         QStringLiteral("bge_"), QStringLiteral("gte-"),
    QStringLiteral("gte_"),   QStringLiteral("e5-"),          QStringLiteral("e5_"),  QStringLiteral("minilm"),
    QStringLiteral("arctic-embed"), QStringLiteral("uae-"), QStringLiteral("text-embedding"), QStringLiteral("embedding"),
};
// A match here does not exclude a model from chat; recommendModels() only prefers the others over
// it.
const QStringList kSpecialistPatterns = {
    QStringLiteral("code"),   QStringLiteral("coder"), QStringLiteral("xcode"), QStringLiteral("vision"),
    QStringLiteral("ocr"),    QStringLiteral("math"),  QStringLiteral("guard"), QStringLiteral("rerank"),
};

bool containsAny(const QString& name, const QStringList& patterns)
{
    const QString lower = Text::lowercased(name);
    return std::any_of(patterns.begin(), patterns.end(), [&lower](const QString& p) { return lower.contains(p); });
}

// GET within `timeoutMs`; the body of a 2xx reply, none for anything else.
QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, int timeoutMs)
{
    // Exceptions and failed statuses both end as none, so to the callers a stopped server looks
    // the same as one without models.
    try {
        const ModelHttp::Reply reply = co_await ModelHttp::send(QNetworkRequest(url), "GET", {}, timeoutMs, CancelToken::none());
        if (reply.isSuccess()) co_return reply.body;
    } catch (...) {
    }
    co_return std::nullopt;
}

// {<listKey>: [{<nameKey>: "…"}, …]}: the names in order; nothing unless every item has one.
QStringList names(const QByteArray& body, const QString& listKey, const QString& nameKey)
{
    const auto root = Json::parseObject(body);
    if (!root) return {};
    const QJsonValue list = root->value(listKey);
    if (!list.isArray()) return {};
    QStringList out;
    for (const QJsonValue& item : list.toArray()) {
        const QJsonValue name = item.toObject().value(nameKey);
        // toObject() on a non-object gives an empty object, so the lookup above cannot fail. One
        // bad item discards all names: [{"id": "a"}, {}] gives an empty list, which lets
        // availableModels() try the other listing.
        if (!item.isObject() || !name.isString()) return {};
        out.append(name.toString());
    }
    return out;
}

// Ascending, case-insensitive, by the system's collation (the POSIX locale collates as
// en_US); equal names keep their order.
void sortNames(QStringList& list)
{
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

}  // namespace

bool LocalInferenceProvider::isEmbeddingName(const QString& name) { return containsAny(name, kEmbeddingPatterns); }

bool LocalInferenceProvider::isSpecialistName(const QString& name) { return containsAny(name, kSpecialistPatterns); }

QCoro::Task<QStringList> LocalInferenceProvider::openAIModelNames()
{
    const auto url = ModelHttp::endpointURL(base() + QStringLiteral("/models"));
    if (!url) co_return QStringList();
    const auto body = co_await fetch(*url, kListTimeoutMs);
    co_return body ? names(*body, QStringLiteral("data"), QStringLiteral("id")) : QStringList();
}

// The list address is derived from the chat address, so both follow the same rule for "/v1":
// host/v1 becomes host/api/chat, and then host/api/tags.
QCoro::Task<QStringList> LocalInferenceProvider::ollamaNativeModelNames()
{
    const auto chat = nativeChatURL();
    if (!chat) co_return QStringList();
    const auto url =
        ModelHttp::endpointURL(chat->toString().replace(QStringLiteral("/api/chat"), QStringLiteral("/api/tags")));
    if (!url) co_return QStringList();
    const auto body = co_await fetch(*url, kListTimeoutMs);
    co_return body ? names(*body, QStringLiteral("models"), QStringLiteral("name")) : QStringList();
}

QCoro::Task<QStringList> LocalInferenceProvider::availableModels()
{
    // A refused address gives an empty list instead of an error, and the check comes before any
    // request is sent.
    try {
        assertLocalOnly();
    } catch (...) {
        co_return QStringList();
    }
    QStringList list = co_await openAIModelNames();
    // The native list is asked for only when the compatible one gave no names, whether it failed,
    // was malformed or was really empty. A silent server can therefore use up both time limits, 5
    // s each.
    if (list.isEmpty()) list = co_await ollamaNativeModelNames();
    // Sorting makes the picks of recommendModels() independent of the order in which the server
    // lists its models.
    sortNames(list);
    co_return list;
}

std::optional<QString> LocalInferenceProvider::bestChat(const QStringList& candidates)
{
    QStringList ordered = candidates;
    // Names with "mlx" come first, then those with fewer visible characters. From "ab", "abcd" and
    // "mlx-abcd" the last one wins; without it "ab" would. The stable sort leaves ties in the
    // order given, which is alphabetical when called from recommendModels().
    std::stable_sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        const bool aMlx = Text::lowercased(a).contains(QLatin1String("mlx"));
        const bool bMlx = Text::lowercased(b).contains(QLatin1String("mlx"));
        if (aMlx != bMlx) return aMlx;
        return Text::graphemeCount(a) < Text::graphemeCount(b);
    });
    if (ordered.isEmpty()) return std::nullopt;
    return ordered.first();
}

QCoro::Task<LocalInferenceProvider::Recommendation> LocalInferenceProvider::recommendModels()
{
    Recommendation r;
    r.installedModels = co_await availableModels();
    QStringList chat;
    QStringList preferred;
    for (const QString& name : std::as_const(r.installedModels)) {
        // The embedding test comes first and ends with continue, so a name such as "code-embed"
        // never becomes a chat candidate. The first match in sorted order is recommended.
        if (isEmbeddingName(name)) {
            if (!r.embedModel) r.embedModel = name;
            continue;
        }
        // Such a model still shows in installedModels but cannot become the chat recommendation.
        if (Text::lowercased(name).contains(QLatin1String("cloud"))) continue;
        chat.append(name);
        if (!isSpecialistName(name)) preferred.append(name);
    }
    // Specialists count only when there is nothing else: "code-a" loses to "general-long" although
    // it is shorter, but wins when it is the only chat model. With no candidates the
    // recommendation stays empty.
    r.chatModel = bestChat(preferred.isEmpty() ? chat : preferred);
    co_return r;
}

QCoro::Task<bool> LocalInferenceProvider::probe(QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    // An address without a scheme, such as "myhost/v1", is still a valid relative URL, so the
    // scheme needs its own test.
    if (!url.isValid() || url.scheme().isEmpty()) co_return false;
    try {
        const ModelHttp::Reply reply = co_await ModelHttp::send(QNetworkRequest(url), "GET", {}, kProbeTimeoutMs, CancelToken::none());
        // Only a success status counts, so a server that replies 404 is reported as not answering.
        co_return reply.isSuccess();
    } catch (const NetworkError& e) {
        // A finished reply without an HTTP status and without an error (a "data:" or local
        // file address) did answer.
        co_return e.qtError() == QNetworkReply::NoError;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<bool> LocalInferenceProvider::serverAnswers()
{
    // The check has to come first, because probe() makes none itself. A refused address reads as
    // "does not answer".
    try {
        assertLocalOnly();
    } catch (...) {
        co_return false;
    }
    co_return co_await probe(base() + QStringLiteral("/models"));
}

// Only the server runtime costs a request. The "apple" runtime is available when it has no reason
// to be unavailable, "mlx" when the selected model is downloaded, and any other setting means the
// server.
QCoro::Task<bool> LocalInferenceProvider::isAvailable()
{
    const LLMSettings settings = LLMSettingsStore::shared().settings();
    if (settings.localChatRuntime == QLatin1String("apple")) co_return !AppleSystemChat::unavailabilityReasonKey().has_value();
    if (settings.localChatRuntime == QLatin1String("mlx")) co_return MLXModelStore::isDownloaded(settings.localMLXModel);
    co_return co_await serverAnswers();
}
