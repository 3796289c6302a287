#pragma once

#include "foundation/PlivetError.h"

#include <QNetworkReply>
#include <QString>

// A request that got no HTTP reply at all. The codes are the ones callers tell apart; the
// rest is `other` with the network layer's own words.
class NetworkError : public PlivetError {
public:
    enum class Code {
        cannotConnectToHost,
        cannotFindHost,
        timedOut,
        networkConnectionLost,
        notConnectedToInternet,
        dnsLookupFailed,
        secureConnectionFailed,
        other,
    };

    NetworkError(Code code, QString detail, QNetworkReply::NetworkError qtError = QNetworkReply::UnknownNetworkError);
    // The code of a reply that finished without an HTTP status.
    static NetworkError fromReply(QNetworkReply::NetworkError error, const QString& errorString);

    Code code() const { return m_code; }
    QNetworkReply::NetworkError qtError() const { return m_qtError; }
    QString detail() const { return m_detail; }

    QString localizedDescription(AppLanguage lang) const override;

private:
    Code m_code;
    QString m_detail;
    QNetworkReply::NetworkError m_qtError;
};
