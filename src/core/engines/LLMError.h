#pragma once

#include "foundation/PlivetError.h"

#include <QString>

// The failures of model calls the application understands, each with a user-readable text.
class LLMError : public PlivetError {
public:
    enum class Kind {
        http,               // status, detail (the start of the reply body)
        localModelMissing,  // model
        modelNotFound,      // model, suggestions ("a, b, c")
        serverError,        // status
        badRequest,         // detail
        notConfigured,
        badURL,
        empty,
        localUnreachable,   // port: nothing listens there
        localHTTPBlocked,  // not raised on Linux: nothing here refuses plain HTTP to this machine
        wrongProviderKey,
        badKey,
        rateLimited,
        paymentRequired,
        contextTooLong,
        // The key would travel in clear text to a host that is not local: refused before sending.
        insecureKeyTransport,  // host
        // A reply pointed a request that carries the key at another origin: not followed.
        keyRedirectRefused,  // origin, target origin
        // The loopback server took the connection but gave no readable answer in time, or none
        // at all.
        localTimedOut,   // host:port
        localBadReply,   // host:port
    };

    static LLMError http(int status, QString detail);
    static LLMError localModelMissing(QString model);
    static LLMError modelNotFound(QString model, QString suggestions);
    static LLMError serverError(int status);
    static LLMError badRequest(QString detail);
    static LLMError insecureKeyTransport(QString host);
    static LLMError localUnreachable(int port);
    static LLMError keyRedirectRefused(QString origin, QString target);
    static LLMError localTimedOut(QString address);
    static LLMError localBadReply(QString address);
    static LLMError of(Kind kind);  // the cases without values

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString model() const { return m_model; }
    QString suggestions() const { return m_suggestions; }
    QString detail() const { return m_detail; }
    QString host() const { return m_detail; }
    // The port, the address or the origin a transport case names.
    QString address() const { return m_detail; }
    QString target() const { return m_suggestions; }

    // `http` is the same in every language: "HTTP <status>: <detail>".
    QString localizedDescription(AppLanguage lang) const override;

    bool operator==(const LLMError& other) const;

private:
    explicit LLMError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_status = 0;
    QString m_model;
    QString m_suggestions;
    QString m_detail;
};
