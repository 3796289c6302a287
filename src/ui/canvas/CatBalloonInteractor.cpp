/*
 * Sends drag signals only while the press holds an identifier; pressReleasing still needs it, so
 * it is cleared afterwards, in pressEnded.
 */
#include "canvas/CatBalloonInteractor.h"

void CatBalloonInteractor::scroll(QPointF delta)
{
    if (delta.x() != 0 || delta.y() != 0) Q_EMIT wind(delta.x(), delta.y());
}

void CatBalloonInteractor::pressBegan(QPointF at)
{
    m_draggingID = m_hitTest ? m_hitTest(at) : std::nullopt;
}

void CatBalloonInteractor::pressMoved(QPointF at)
{
    if (m_draggingID) Q_EMIT dragMoved(*m_draggingID, at);
}

void CatBalloonInteractor::pressReleasing(QPointF)
{
    if (m_draggingID) Q_EMIT dragEnded(*m_draggingID);
}
