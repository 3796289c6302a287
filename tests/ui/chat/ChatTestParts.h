#pragma once

#include "agent/AgentAction.h"
#include "assistant/ChatTurn.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <functional>

inline QString u(const char* s) { return QString::fromUtf8(s); }

inline ChatTurn makeTurn(ChatRole role, const QString& content)
{
    return ChatTurn::make(role, content, AppLanguage::en, QDateTime::currentDateTime());
}

inline AgentAction makeAction(AgentActionKind kind, const QString& title, const QString& body = {})
{
    AgentAction a;
    a.kind = kind;
    a.title = title;
    a.body = body;
    return a;
}

// `lines` numbered lines of text, each short enough not to wrap.
inline QString textLines(int lines, const QString& word = QStringLiteral("line"))
{
    QStringList out;
    for (int i = 0; i < lines; ++i) out.append(QStringLiteral("%1 %2").arg(word).arg(i));
    return out.join(QLatin1Char('\n'));
}

// A conversation of `pairs` questions and answers of a few lines each.
inline QList<ChatTurn> conversation(int pairs)
{
    QList<ChatTurn> turns;
    for (int i = 0; i < pairs; ++i) {
        turns.append(makeTurn(ChatRole::user, QStringLiteral("Question %1?").arg(i)));
        turns.append(makeTurn(ChatRole::assistant, textLines(3 + i % 4, QStringLiteral("Answer %1").arg(i))));
    }
    return turns;
}

// Runs the event loop until `done` holds or `ms` have passed; true when it holds.
inline bool waitUntil(const std::function<bool()>& done, int ms = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

// Lets animations and the delayed corrections after them run out.
inline void settle() { QTest::qWait(450); }

// The user drags the bar to `position`: a scroll action of the user's own.
inline void userScrollTo(QScrollBar* bar, int position) { bar->setSliderPosition(position); }
