/*
 * Reduces Qt's many network errors to the few codes callers tell apart, and keeps Qt's own error
 * and text beside the code. fromReply does the mapping, and localizedDescription later chooses
 * between a translated text and the stored one.
 */
#include "engines/NetworkError.h"

#include "l10n/L10n.h"

NetworkError::NetworkError(Code code, QString detail, QNetworkReply::NetworkError qtError)
    : m_code(code), m_detail(std::move(detail)), m_qtError(qtError)
{
}

NetworkError NetworkError::fromReply(QNetworkReply::NetworkError error, const QString& errorString)
{
    Code code = Code::other;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        code = Code::cannotConnectToHost;
        break;
    case QNetworkReply::HostNotFoundError:
        code = Code::cannotFindHost;
        break;
    case QNetworkReply::TimeoutError:
        code = Code::timedOut;
        break;
    case QNetworkReply::RemoteHostClosedError:
        code = Code::networkConnectionLost;
        break;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        code = Code::notConnectedToInternet;
        break;
    case QNetworkReply::SslHandshakeFailedError:
        code = Code::secureConnectionFailed;
        break;
    // Errors not listed keep Code::other; qtError() still tells them apart.
    default:
        break;
    }
    return NetworkError(code, errorString, error);
}

QString NetworkError::localizedDescription(AppLanguage lang) const
{
    // Only a time-out has a translated text; the other codes show the stored detail, whatever
    // `lang` is.
    if (m_code == Code::timedOut) return L10n::t(QStringLiteral("llm.err.timedOut"), lang);
    return m_detail;
}
