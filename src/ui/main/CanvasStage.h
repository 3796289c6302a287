#pragma once

#include "l10n/AppLanguage.h"

#include <QStringList>
#include <QWidget>

class ContentViewState;
class NoticeRow;
class QAbstractButton;
class QLabel;
class QPushButton;
class TagCanvasView;

// The canvas column's upper part: a card holding the tag canvas, a header over it (title, the
// filter or idle line, the share of tags shown, the clear button) and, for a workspace without
// files and not scanning, a guide with prepared questions for the assistant; under the card a
// divider and the vault store's notice. The canvas, over the shared skin and density stores, follows the
// window's tags, selection and dream burst; its clicks select tags, clear the filter and open
// the dream reader.
class CanvasStage : public QWidget {
    Q_OBJECT
public:
    explicit CanvasStage(ContentViewState& state, QWidget* parent = nullptr);

    // The guide's questions of the language's group (Japanese and both Chinese scripts their own,
    // English for every other language).
    static QStringList guideQuestions(AppLanguage lang);

    TagCanvasView* canvas() const { return m_canvas; }
    QWidget* card() const { return m_card; }
    QLabel* titleLine() const { return m_title; }
    QLabel* filterLine() const { return m_filter; }
    QLabel* densityLine() const { return m_densityLine; }
    QPushButton* clearButton() const { return m_clear; }
    QWidget* guide() const { return m_guide; }
    QList<QAbstractButton*> guideButtons() const { return m_guideButtons; }
    NoticeRow* noticeRow() const { return m_notice; }

    void restyle(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeGuide();
    void placeCard();
    void refreshCanvas();
    void refreshDream();
    void refreshHeader();
    void refreshGuide();

    ContentViewState& m_state;
    AppLanguage m_lang;
    bool m_dark = false;
    QWidget* m_frame = nullptr;  // the card's padding and outline
    QWidget* m_card = nullptr;
    TagCanvasView* m_canvas = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_filter = nullptr;
    QLabel* m_densityLine = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_guide = nullptr;
    QList<QAbstractButton*> m_guideButtons;
    QWidget* m_divider = nullptr;
    QWidget* m_noticeBox = nullptr;
    NoticeRow* m_notice = nullptr;
};
