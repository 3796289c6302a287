/*
 * Gives the local engine tests their common ground: a fixture for the shared settings, builders
 * for server replies, and a recorder for streamed pieces. A test points the settings at a
 * FakeModelServer through configure, calls the provider, and then inspects the result and the
 * requests. Because the settings sit in one shared store, they are reset on both sides of a test,
 * and a derived fixture that overrides SetUp or TearDown has to call the one here.
 */
#pragma once

#include "engines/LLMSettingsStore.h"
#include "engines/LocalInferenceProvider.h"

#include "Await.h"
#include "FakeModelServer.h"
#include "TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

// A temp home with the shared engine settings loaded there; the local half is set per test.
class LocalEngineTest : public TempHomeTest {
protected:
    void SetUp() override { LLMSettingsStore::resetShared(); }
    void TearDown() override { LLMSettingsStore::resetShared(); }

    // Changes a copy of the current settings, so fields not named here, such as the MLX model,
    // survive. The four it does name are written on every call: leaving out the runtime sets it
    // back to "openai".
    static void configure(const QString& localBase, const QString& runtime = QStringLiteral("openai"),
                          const QString& chatModel = QStringLiteral("qwen3:8b"),
                          const QString& embedModel = QStringLiteral("bge-m3"))
    {
        LLMSettings s = LLMSettingsStore::shared().settings();
        s.localBaseURL = localBase;
        s.localChatRuntime = runtime;
        s.localChatModel = chatModel;
        s.localEmbedModel = embedModel;
        LLMSettingsStore::shared().setSettings(s);
    }
    // Does not switch the runtime; that takes a configure call with "mlx", before or after this
    // one.
    static void setMLXModel(const QString& id)
    {
        LLMSettings s = LLMSettingsStore::shared().settings();
        s.localMLXModel = id;
        LLMSettingsStore::shared().setSettings(s);
    }
};

// What a streamed answer handed to its callbacks, in order: "think:<text>" and "delta:<text>".
struct StreamLog {
    // One list for both kinds, so their relative order can be checked.
    QStringList events;

    LocalInferenceProvider::TextSink think()
    {
        // The sink points back at this log, which must outlive the call and stay where it is.
        return [this](QString text) -> QCoro::Task<void> {
            events.append(QStringLiteral("think:") + text);
            co_return;
        };
    }
    LocalInferenceProvider::TextSink delta()
    {
        return [this](QString text) -> QCoro::Task<void> {
            events.append(QStringLiteral("delta:") + text);
            co_return;
        };
    }
};

// One native stream line: {"message": {"content"?, "thinking"?}, "done": …}.
inline QByteArray streamLine(const QString& content, const QString& thinking = QString(), bool done = false)
{
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}};
    // Null leaves the field out, while an empty but non-null text is written as "". A line that
    // carries only thinking therefore passes QString() here.
    if (!content.isNull()) message.insert(QStringLiteral("content"), content);
    if (!thinking.isNull()) message.insert(QStringLiteral("thinking"), thinking);
    // Compact output has no line breaks, as a format of one object per line requires.
    return QJsonDocument(QJsonObject{{QStringLiteral("message"), message}, {QStringLiteral("done"), done}})
        .toJson(QJsonDocument::Compact);
}

// {"message": {"role": "assistant", "content": …}, "done": true}
inline FakeModelServer::Response nativeReply(const QString& content)
{
    return FakeModelServer::Response::json(QJsonObject{
        {QStringLiteral("message"), QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                {QStringLiteral("content"), content}}},
        {QStringLiteral("done"), true}});
}

// {"data": [{"embedding": […]}, …]}, one item per vector.
inline FakeModelServer::Response vectorsReply(const QList<QVector<float>>& vectors)
{
    QJsonArray data;
    for (const auto& v : vectors) {
        QJsonArray numbers;
        for (float x : v) numbers.append(double(x));
        // No index is written, unlike in the fuller list shape.
        data.append(QJsonObject{{"embedding", numbers}});
    }
    return FakeModelServer::Response::json(QJsonObject{{"data", data}});
}

// The address of a server that has gone: nothing listens there.
inline QString closedBase()
{
    FakeModelServer gone;
    // The text is built before the server is destroyed at the end of the function.
    return gone.url(QStringLiteral("/v1"));
}

// The language is set here, so expected texts do not depend on the interface language.
inline QString describeEn(const std::exception_ptr& error) { return Errors::describe(error, AppLanguage::en); }
