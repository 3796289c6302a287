#include "app/ChromeTextField.h"

#include <QEvent>
#include <QLineEdit>

namespace ChromeTextField {

namespace {

QString rgba(QColor c, double opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(qRound(opacity * 255));
}

void restyle(QLineEdit* field)
{
    const QColor text = field->palette().color(QPalette::WindowText);
    // Written for this one field: focus keeps the same border.
    field->setStyleSheet(QStringLiteral("QLineEdit { padding: 7px; border: 1px solid %1; border-radius: 6px;"
                                        " background: %2; }")
                             .arg(rgba(text, 0.14), rgba(text, 0.06)));
}

class Follower : public QObject {
public:
    explicit Follower(QLineEdit* field) : QObject(field), m_field(field) { field->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The style sheet's own polish sends a palette change too; only react to real ones.
        if (watched == m_field && event->type() == QEvent::PaletteChange && !m_busy) {
            m_busy = true;
            restyle(m_field);
            m_busy = false;
        }
        return false;
    }

private:
    QLineEdit* m_field;
    bool m_busy = false;
};

}  // namespace

void apply(QLineEdit* field)
{
    if (!field) return;
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    restyle(field);
    if (!field->findChild<Follower*>(QString(), Qt::FindDirectChildrenOnly)) new Follower(field);
}

}  // namespace ChromeTextField
