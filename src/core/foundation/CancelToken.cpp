/*
 * Keeps a one-way cancel flag and its signal in state shared by all copies of a token.
 */
#include "foundation/CancelToken.h"

#include "foundation/PlivetError.h"

#include <QMetaObject>

CancelToken::CancelToken() : m_state(std::make_shared<CancelTokenState>()) {}

void CancelToken::cancel() const
{
    // The exchange lets one caller through, so repeated cancels emit once.
    if (m_state->cancelled.exchange(true)) return;
    Q_EMIT m_state->cancelRequested();
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled()) throw CancelledError();
}

void CancelToken::onCancel(QObject* context, std::function<void()> fn) const
{
    QObject::connect(m_state.get(), &CancelTokenState::cancelRequested, context, fn);
    // Checked after connecting, so a cancel between the two steps is not missed.
    if (isCancelled()) QMetaObject::invokeMethod(context, fn, Qt::QueuedConnection);
}

const CancelToken& CancelToken::none()
{
    static const CancelToken token;
    return token;
}
