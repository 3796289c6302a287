#pragma once

#include <QWidget>

// The quiet panel the previews show while they load and when they have nothing to show: a
// rounded, lightly filled band 180 pixels high holding either a symbol and a line of text or a
// spinner, centred.
class PreviewNoticePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 180;

    // The notice `text` after the symbol `symbolName`, both in the secondary colour.
    PreviewNoticePanel(const QString& text, const QString& symbolName, QWidget* parent = nullptr);
    // The loading panel.
    explicit PreviewNoticePanel(QWidget* parent = nullptr);

    bool isLoading() const { return m_text.isEmpty(); }
    QString text() const { return m_text; }
    QString symbolName() const { return m_symbolName; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_symbolName;
};
