#pragma once

#include "chat/RoundedBox.h"
#include "l10n/AppLanguage.h"

class MiddleElidedLabel;
class QToolButton;

// The bar that names the documents being read together, at most two lines cut in the middle, with
// a button that clears the selection.
class ChatScopeBar : public RoundedBox {
    Q_OBJECT
public:
    explicit ChatScopeBar(AppLanguage lang, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setLanguage(AppLanguage lang);

    MiddleElidedLabel* textLabel() const { return m_text; }
    QToolButton* clearButton() const { return m_clear; }

Q_SIGNALS:
    void clearRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();

    MiddleElidedLabel* m_text;
    QToolButton* m_clear;
};
