#pragma once

#include "l10n/AppLanguage.h"

#include <QWidget>

#include <functional>

class BusySpinner;
class ControlFlowLayout;
class DreamEngine;
class QLabel;
class QLineEdit;
class SpinnerButton;
class ToggleSwitch;
class WrappingButton;

// The Dreams tab of the detail column: what the dream engine is doing, the dream settings of the
// workspace, and the actions on the unread dream. It keeps no state of its own: every value shown
// lives in the engine and is redrawn on its signals. Weaving, opening the reader and popping the
// bubble belong to the window and are handed in; archiving goes to the engine directly.
//
// The host places the panel in a scroll area; the panel paints its own rounded backdrop.
class DreamPanelView : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // Over the shared engine, in the interface language of the run.
    DreamPanelView(Action onWeave, Action onOpenLatest, Action onPop, QWidget* parent = nullptr);
    DreamPanelView(DreamEngine& dreams, AppLanguage lang, Action onWeave, Action onOpenLatest, Action onPop,
                   QWidget* parent = nullptr);

    ToggleSwitch* enableSwitch() const { return m_enable; }
    QLineEdit* thresholdField() const { return m_threshold; }
    QLineEdit* intervalField() const { return m_interval; }
    QLineEdit* quietStartField() const { return m_quietStart; }
    QLineEdit* quietEndField() const { return m_quietEnd; }
    QLabel* statusLabel() const { return m_status; }
    SpinnerButton* weaveButton() const { return m_weave; }
    BusySpinner* weaveSpinner() const;
    // The Read / Archive / Pop row, shown only while an unread dream waits.
    QWidget* latestRow() const { return m_latestRow; }
    WrappingButton* readButton() const { return m_read; }
    WrappingButton* archiveButton() const { return m_archive; }
    WrappingButton* popButton() const { return m_pop; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* errorLabel() const { return m_error; }

    // The status line for the engine's state at its clock's current time.
    QString statusLine() const;

    // The card's colour as it is seen over what lies behind the panel, and every text on it:
    // their colours are chosen to stand out from the card.
    QColor cardColor() const;
    QList<QLabel*> texts() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    QLineEdit* addField(ControlFlowLayout* row, const char* captionKey, int width, const QString& placeholder);
    // Reads a number field into the settings; a text that is no number keeps the value.
    void commitNumber(QLineEdit* field);
    void refresh();
    void showNumber(QLineEdit* field, int value) const;
    // The texts' colours for the card as it now is.
    void restyle();

    Action m_onWeave;
    Action m_onOpenLatest;
    Action m_onPop;
    AppLanguage m_lang;
    DreamEngine& m_dreams;

    ToggleSwitch* m_enable = nullptr;
    QLineEdit* m_threshold = nullptr;
    QLineEdit* m_interval = nullptr;
    QLineEdit* m_quietStart = nullptr;
    QLineEdit* m_quietEnd = nullptr;
    QLabel* m_status = nullptr;
    SpinnerButton* m_weave = nullptr;
    QWidget* m_latestRow = nullptr;
    WrappingButton* m_read = nullptr;
    WrappingButton* m_archive = nullptr;
    WrappingButton* m_pop = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_error = nullptr;
    // Texts in the primary colour, and in the quieter one.
    QList<QLabel*> m_primary;
    QList<QLabel*> m_secondary;
    bool m_restyling = false;
};
