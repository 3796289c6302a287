#pragma once

#include "chat/ChatStyle.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

// One named symbol drawn in a tone of the current palette, `size` pixels square.
class ChatSymbol : public QWidget {
    Q_OBJECT
public:
    ChatSymbol(const QString& name, int size, ChatStyle::Tone tone, QWidget* parent = nullptr);

    QString symbolName() const { return m_name; }
    ChatStyle::Tone tone() const { return m_tone; }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_size;
    ChatStyle::Tone m_tone;
    QPixmap m_drawn;  // the last drawing, kept while colour and pixel ratio stay
    QColor m_drawnColor;
};
