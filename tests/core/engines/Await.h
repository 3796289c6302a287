/*
 * Turns QCoro tasks into plain results that a test body can check, and builds the settings and
 * server replies that the engine tests share. run() wraps a task in settle(), which catches what
 * it throws, and blocks until the outcome is there. asLLMError() and holds() then look inside the
 * stored exception.
 */
#pragma once

#include "engines/LLMError.h"
#include "engines/LLMSettings.h"
#include "engines/Outcome.h"

#include "FakeModelServer.h"
#include "ModelAddresses.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

// Runs a task to its end on a nested event loop and keeps its value or its failure (waitFor
// alone would never return from a task that throws).
template <class T>
struct Settled {
    // Once settle() has finished, either this or error is set, not both. T cannot be void, since
    // std::optional<void> is ill-formed.
    std::optional<T> value;
    std::exception_ptr error;
};

// Takes the task by value so that the coroutine frame owns it while it is suspended.
template <class T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> out;
    try {
        out.value = co_await task;
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

template <class T>
Settled<T> run(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(settle(std::move(task)));
}

// The LLMError inside a failure, if it is one.
inline std::optional<LLMError> asLLMError(const std::exception_ptr& error)
{
    // std::rethrow_exception must not be given a null pointer, and null is what a successful run
    // leaves in error.
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const LLMError& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Catches by reference, so an exception derived from E counts as well.
template <class E>
bool holds(const std::exception_ptr& error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

// GoogleTest finds this overload and uses it to print an LLMError when a comparison fails.
inline void PrintTo(const LLMError& e, std::ostream* os)
{
    *os << "LLMError(" << static_cast<int>(e.kind()) << ", " << e.localizedDescription(AppLanguage::en).toStdString()
        << ")";
}

inline LLMSettings settingsFor(const QString& base, const QString& key = QStringLiteral("sk-test"),
                               const QString& model = QStringLiteral("gpt-4o-mini"))
{
    LLMSettings s;
    s.baseURL = base;
    s.apiKey = key;
    s.model = model;
    return s;
}

// {"choices": [{"message": {"role": "assistant", "content": <content>}}]}
inline FakeModelServer::Response chatReply(const QJsonValue& content)
{
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}};
    // An undefined value leaves the member out, while a null one is sent as a JSON null; the
    // empty-answer test needs both shapes.
    if (!content.isUndefined()) message.insert(QStringLiteral("content"), content);
    return FakeModelServer::Response::json(
        QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}});
}

// {"data": [{"id": …}, …]}
inline FakeModelServer::Response modelList(const QStringList& ids)
{
    QJsonArray data;
    for (const QString& id : ids) data.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("object"), QStringLiteral("model")}});
    return FakeModelServer::Response::json(QJsonObject{{QStringLiteral("object"), QStringLiteral("list")}, {QStringLiteral("data"), data}});
}
