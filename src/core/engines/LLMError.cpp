/*
 * Builds the failures of model calls and words them for the user. Each factory sets the kind and
 * only the fields that kind needs, and localizedDescription() reads the same fields back by kind.
 * m_detail and m_suggestions are shared slots: depending on the kind they hold a reply text, a
 * host, a port, an address or a redirect's two origins. A change to what a factory stores must
 * therefore be matched in the switch and in the accessors.
 */
#include "engines/LLMError.h"

#include "l10n/L10n.h"

LLMError LLMError::http(int status, QString detail)
{
    LLMError e(Kind::http);
    e.m_status = status;
    e.m_detail = std::move(detail);
    return e;
}

LLMError LLMError::localModelMissing(QString model)
{
    LLMError e(Kind::localModelMissing);
    e.m_model = std::move(model);
    return e;
}

LLMError LLMError::modelNotFound(QString model, QString suggestions)
{
    LLMError e(Kind::modelNotFound);
    e.m_model = std::move(model);
    e.m_suggestions = std::move(suggestions);
    return e;
}

LLMError LLMError::serverError(int status)
{
    LLMError e(Kind::serverError);
    e.m_status = status;
    return e;
}

LLMError LLMError::badRequest(QString detail)
{
    LLMError e(Kind::badRequest);
    e.m_detail = std::move(detail);
    return e;
}

LLMError LLMError::insecureKeyTransport(QString host)
{
    LLMError e(Kind::insecureKeyTransport);
    // The host shares the slot of the detail text; host() reads it from there.
    e.m_detail = std::move(host);
    return e;
}

LLMError LLMError::localUnreachable(int port)
{
    LLMError e(Kind::localUnreachable);
    // Kept as text so that address() and the message can use it like the other transport cases;
    // m_status stays 0.
    e.m_detail = QString::number(port);
    return e;
}

LLMError LLMError::keyRedirectRefused(QString origin, QString target)
{
    LLMError e(Kind::keyRedirectRefused);
    // The origin goes where address() looks and the refused target where target() looks. Swapping
    // the two would reverse them in the message as well.
    e.m_detail = std::move(origin);
    e.m_suggestions = std::move(target);
    return e;
}

LLMError LLMError::localTimedOut(QString address)
{
    LLMError e(Kind::localTimedOut);
    e.m_detail = std::move(address);
    return e;
}

LLMError LLMError::localBadReply(QString address)
{
    LLMError e(Kind::localBadReply);
    e.m_detail = std::move(address);
    return e;
}

// Fills no field, so it suits only kinds without values: of(Kind::serverError) would be worded
// with status 0.
LLMError LLMError::of(Kind kind) { return LLMError(kind); }

bool LLMError::operator==(const LLMError& other) const
{
    // Fields a kind does not use keep their defaults, so comparing all of them is right for every
    // kind. Two http errors with the same status but different reply texts are not equal.
    return m_kind == other.m_kind && m_status == other.m_status && m_model == other.m_model &&
           m_suggestions == other.m_suggestions && m_detail == other.m_detail;
}

QString LLMError::localizedDescription(AppLanguage lang) const
{
    auto text = [lang](const char* key, const QStringList& args = {}) {
        return L10n::t(QString::fromLatin1(key), args, lang);
    };
    switch (m_kind) {
    case Kind::http:
        // Put together without a translation key: status 404 with the detail "no such model" reads
        // "HTTP 404: no such model".
        return QStringLiteral("HTTP ") + QString::number(m_status) + QStringLiteral(": ") + m_detail;
    case Kind::localModelMissing:
        return text("llm.ollamaMissingModel", {m_model});
    case Kind::modelNotFound:
        // The arguments go in as a list without names, so their order is what ties them to the
        // places in the text.
        return text("llm.modelNotFound", {m_model, m_suggestions});
    case Kind::serverError:
        return text("llm.err.server", {QString::number(m_status)});
    case Kind::badRequest:
        return text("llm.err.badRequest", {m_detail});
    case Kind::notConfigured:
        return text("llm.notConfigured");
    case Kind::badURL:
        return text("llm.badURL");
    case Kind::empty:
        return text("llm.emptyReply");
    case Kind::localUnreachable:
        return text("llm.ollamaDown", {m_detail});
    case Kind::localHTTPBlocked:
        return text("llm.localHTTPBlocked");
    case Kind::wrongProviderKey:
        return text("llm.wrongKeyBrand");
    case Kind::badKey:
        return text("llm.badKey");
    case Kind::rateLimited:
        return text("llm.err.rateLimit");
    case Kind::paymentRequired:
        return text("llm.err.payment");
    case Kind::contextTooLong:
        return text("llm.err.contextLength");
    case Kind::insecureKeyTransport:
        return text("llm.err.insecureKey", {m_detail});
    case Kind::keyRedirectRefused:
        return text("llm.err.keyRedirect", {m_detail, m_suggestions});
    case Kind::localTimedOut:
        return text("llm.err.localTimedOut", {m_detail});
    case Kind::localBadReply:
        return text("llm.err.localBadReply", {m_detail});
    }
    // Reached only by a value outside the enumerators. Without a default label a compiler can warn
    // about a kind that has no text.
    return {};
}
