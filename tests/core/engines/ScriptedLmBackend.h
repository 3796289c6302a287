#pragma once

#include "engines/LmBackend.h"
#include "engines/MLXModelStore.h"
#include "foundation/PlivetError.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

// A backend that plays a script instead of running a model, and records what it was asked.
class ScriptedLmBackend : public LmBackend {
public:
    class Failure : public PlivetError {
    public:
        explicit Failure(QString text) : m_text(std::move(text)) {}
        QString localizedDescription(AppLanguage) const override { return m_text; }

    private:
        QString m_text;
    };

    struct Model : LmModel {
        QString folder;
    };

    // One conversation: its set-up and every prompt it was given.
    struct SessionLog {
        QString folder;
        QString instructions;
        LmGenerationParameters parameters;
        QStringList prompts;
    };

    struct Session : LmSession {
        ScriptedLmBackend* backend = nullptr;
        std::shared_ptr<SessionLog> log;

        QCoro::Task<void> stream(QString prompt, PieceSink onPiece) override
        {
            log->prompts.append(prompt);
            const QStringList pieces = backend->pieces;
            for (const QString& piece : pieces) {
                backend->offered.append(piece);
                if (!co_await onPiece(piece)) co_return;
            }
            if (backend->streamFailure) throw Failure(*backend->streamFailure);
        }
        QCoro::Task<QString> respond(QString prompt) override
        {
            log->prompts.append(prompt);
            // A copy: QCoro moves from a non-const lvalue given to co_return.
            QString reply = backend->reply;
            co_return reply;
        }
    };

    QStringList pieces;
    QString reply;
    std::optional<QString> loadFailure;
    std::optional<QString> streamFailure;

    QStringList loads;      // folders, in order
    QStringList offered;    // stream pieces handed out, in order
    QList<std::shared_ptr<SessionLog>> sessions;

    QCoro::Task<std::shared_ptr<LmModel>> load(QString folder) override
    {
        loads.append(folder);
        if (loadFailure) throw Failure(*loadFailure);
        auto model = std::make_shared<Model>();
        model->folder = folder;
        co_return model;
    }

    std::shared_ptr<LmSession> newSession(std::shared_ptr<LmModel> model, QString instructions,
                                          LmGenerationParameters parameters) override
    {
        auto session = std::make_shared<Session>();
        session->backend = this;
        session->log = std::make_shared<SessionLog>(
            SessionLog{static_cast<Model&>(*model).folder, instructions, parameters, {}});
        sessions.append(session->log);
        return session;
    }
};

// Puts a weights file in the model's folder, so the store counts it as downloaded.
inline QString placeModel(const QString& id)
{
    const QString folder = *MLXModelStore::modelFolder(id);
    QDir().mkpath(folder);
    QFile weights(folder + QStringLiteral("/model.safetensors"));
    weights.open(QIODevice::WriteOnly);
    weights.write("weights");
    return folder;
}
