#pragma once

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>

// One conversation with a loaded model: its instructions, its sampling and whatever the
// conversation has said so far. Used on the thread that made it.
class LmSession {
public:
    // Given each piece of a reply; false stops the generation.
    using PieceSink = std::function<QCoro::Task<bool>(QString piece)>;

    virtual ~LmSession() = default;

    // The reply to `prompt`, piece by piece; each call of `onPiece` is awaited before the next
    // piece is made. Generation failures are thrown.
    virtual QCoro::Task<void> stream(QString prompt, PieceSink onPiece) = 0;
    // The whole reply to `prompt`.
    virtual QCoro::Task<QString> respond(QString prompt) = 0;
};
