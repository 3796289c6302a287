#pragma once

#include "foundation/PlivetError.h"

#include <QString>

#include <optional>

// The local model server could not be reached or answered with an error. The description tells
// a missing model (with the command that installs it) from an engine that does not respond.
class LocalEngineOfflineError : public PlivetError {
public:
    // `detail`: what the server said, already cut to 200 characters; none when no reply came.
    explicit LocalEngineOfflineError(QString model, std::optional<QString> detail = std::nullopt)
        : m_model(std::move(model)), m_detail(std::move(detail))
    {
    }

    QString model() const { return m_model; }
    std::optional<QString> detail() const { return m_detail; }

    QString localizedDescription(AppLanguage lang) const override;
    bool operator==(const LocalEngineOfflineError& other) const = default;

    // A server's error body as a short text: the message of a JSON error body, else the
    // trimmed text cut to 200 characters.
    static QString cleanDetail(const QString& raw);
    // The model named in a message like `"qwen3:8b" not found`, or none.
    static std::optional<QString> modelName(const QString& detail);

private:
    QString m_model;
    std::optional<QString> m_detail;
};
