#pragma once

#include "assistant/VectorIndex.h"

#include "FakeModelServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

// A vector that depends on the text only.
inline QVector<float> fakeVector(const QString& text, int dim)
{
    quint64 x = VectorIndex::fingerprintValue(text);
    QVector<float> v;
    for (int i = 0; i < dim; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v.append(float(int(x % 2001) - 1000) / 1000.0f);
    }
    return v;
}

// Scripts the local server's "/v1/embeddings" to answer every text with its fakeVector of `dim`
// components. Request `failAt` (counted from 1) fails with 500; `onRequest` sees each number.
inline void serveEmbeddings(FakeModelServer& server, int dim, int failAt = 0, std::function<void(int)> onRequest = {})
{
    server.reset();
    auto count = std::make_shared<std::atomic<int>>(0);
    server.on("POST", QStringLiteral("/v1/embeddings"), [=](const FakeModelServer::Request& r) {
        const int n = ++*count;
        if (onRequest) onRequest(n);
        if (n == failAt) return FakeModelServer::Response::text("overloaded", 500);
        QJsonArray data;
        for (const QJsonValue& text : r.json().value(QStringLiteral("input")).toArray()) {
            QJsonArray numbers;
            for (float x : fakeVector(text.toString(), dim)) numbers.append(double(x));
            data.append(QJsonObject{{QStringLiteral("embedding"), numbers}});
        }
        return FakeModelServer::Response::json(QJsonObject{{QStringLiteral("data"), data}});
    });
}
