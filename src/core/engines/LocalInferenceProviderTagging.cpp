// The local engine's tags of one file: its text, or the picture itself, under the classifier
// prompt, in the runtime the settings select.
#include "engines/LocalInferenceProvider.h"

#include "engines/AppleSystemChat.h"
#include "engines/LLMSettingsStore.h"
#include "engines/MLXChat.h"
#include "engines/VaultAskerClient.h"
#include "extract/DocumentExtractor.h"
#include "foundation/FileError.h"
#include "foundation/Json.h"
#include "foundation/Text.h"
#include "l10n/LanguageStore.h"
#include "tagging/AutoTagger.h"
#include "tagging/PlivetLexicon.h"

#include <QCoro/QCoroFuture>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent>

#include <exception>

namespace {

constexpr double kTemperature = 0.2;

// What goes to the model of one file: a picture whole, as Base64, or a document's text as the
// extractor gives it (a video or an archive is never read into memory).
struct Reading {
    bool image = false;
    QString base64;
    QString text;
    std::optional<QString> failure;
};

Reading readForTagging(const QString& path)
{
    Reading out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.failure = file.errorString();
        return out;
    }
    out.image = AutoTagger::isImage(path);
    if (!out.image) {
        file.close();
        out.text = DocumentExtractor::extract(path).text;
        return out;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) out.failure = file.errorString();
    else out.base64 = QString::fromLatin1(bytes.toBase64());
    return out;
}

QJsonArray taggingMessages(const QString& system, const QString& user, const std::optional<QStringList>& images)
{
    QJsonValue content = user;
    if (images && !images->isEmpty()) {
        // Servers read the picture whatever type the data address names.
        QJsonArray parts;
        for (const QString& image : *images)
            parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                                     {QStringLiteral("image_url"),
                                      QJsonObject{{QStringLiteral("url"), QStringLiteral("data:image/jpeg;base64,") + image}}}});
        parts.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), user}});
        content = parts;
    }
    return QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}},
                      QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}}};
}

}  // namespace

QStringList LocalInferenceProvider::parseTags(const QString& reply)
{
    QStringList tags;
    const QList<PlivetTerm> terms = PlivetLexicon::decodeList(reply);
    if (!terms.isEmpty()) {
        for (const PlivetTerm& term : terms) {
            const QString tag = Text::trimmedWhitespaceAndNewlines(term.displayTag);
            if (!tag.isEmpty()) tags.append(tag);
        }
        return tags;
    }
    const auto document = QJsonDocument::fromJson(Text::trimmedWhitespaceAndNewlines(reply).toUtf8());
    if (!document.isArray()) return {};
    for (const QJsonValue& item : document.array()) {
        if (!item.isString()) return {};
        const QString tag = Text::trimmedWhitespaceAndNewlines(item.toString());
        if (!tag.isEmpty()) tags.append(tag);
    }
    return tags;
}

QCoro::Task<QString> LocalInferenceProvider::chatCompletion(QString system, QString user, std::optional<QStringList> images,
                                                            QString model)
{
    assertLocalOnly();
    const QJsonArray messages = taggingMessages(system, user, images);
    try {
        co_return co_await nativeChat(messages, model, false, kTemperature);
    } catch (...) {
        // Whatever went wrong natively, the compatible dialect gets its one chance; its failure
        // is the one reported.
    }
    co_return co_await openAIChat(messages, model, kTemperature);
}

QCoro::Task<QStringList> LocalInferenceProvider::extractTags(QString filePath)
{
    // The read and the extraction take long on big files: not on the caller's (main) thread.
    const auto job = [filePath] { return readForTagging(filePath); };
    QFuture<Reading> pending = QtConcurrent::run(job);
    const Reading reading = co_await pending;
    if (reading.failure) throw FileError(*reading.failure);
    const bool image = reading.image;
    std::optional<QStringList> images;
    QString excerpt;
    if (image) images = QStringList{reading.base64};
    else excerpt = reading.text;  // cut to 4000 characters by the message
    const QString user = VaultAsker::classifierUserMessage(QFileInfo(filePath).fileName(), excerpt, {}, std::nullopt,
                                                           LanguageStore::shared().language());
    const QString& system = VaultAsker::classifierPrompt();

    const LLMSettings settings = LLMSettingsStore::shared().settings();
    if (settings.localChatRuntime == QLatin1String("apple")) {
        if (image) throw AppleSystemChat::AppleChatError::of(AppleSystemChat::AppleChatError::Kind::noVision);
        co_return parseTags(co_await AppleSystemChat::respond(system, user));
    }
    if (settings.localChatRuntime == QLatin1String("mlx")) {
        if (image) throw MLXChat::MLXChatError::of(MLXChat::MLXChatError::Kind::noVision);
        co_return parseTags(co_await completeOnce(system, user, 0, kTemperature));
    }
    co_return parseTags(co_await chatCompletion(system, user, images, settings.localChatModel));
}
