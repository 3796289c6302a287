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

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace {

constexpr double kTemperature = 0.2;

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileError(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw FileError(file.errorString());
    return bytes;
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

QString LocalInferenceProvider::readText(const QString& filePath, const QByteArray& data)
{
    if (const auto text = DocumentExtractor::decodeUtf8(data); text && !text->isEmpty()) return *text;
    return DocumentExtractor::extract(filePath).text;
}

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
    const QByteArray data = readWhole(filePath);
    const bool image = AutoTagger::isImage(filePath);
    std::optional<QStringList> images;
    QString excerpt;
    if (image)
        images = QStringList{QString::fromLatin1(data.toBase64())};
    else
        excerpt = readText(filePath, data);  // cut to 4000 characters by the message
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
