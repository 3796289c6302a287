#pragma once

#include <QString>
#include <QWidget>

// Plain text wrapped onto at most `maxLines` lines; a text that needs more loses characters from
// its middle, where "…" stands for them, so both its start and its end stay readable.
class MiddleElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit MiddleElidedLabel(int maxLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The text as drawn at the current width.
    QString shownText() const { return elided(m_text, font(), width(), m_maxLines); }

    // `text` itself when it wraps onto `maxLines` lines of `width` pixels, else its longest cut
    // that does (whole characters kept from both ends around "…").
    static QString elided(const QString& text, const QFont& font, int width, int maxLines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int m_maxLines;
    QString m_text;
};
