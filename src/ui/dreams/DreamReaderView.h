#pragma once

#include "dreams/DreamRecord.h"
#include "l10n/AppLanguage.h"

#include <QList>
#include <QWidget>

#include <functional>

class CapsuleButton;
class GradientTitle;
class QHBoxLayout;
class QLabel;
class QTextEdit;

// The dark reading sheet of one dream: a header bar with the close button, then the title, four
// style chips, the riddles, the story, the spark, one chip per ingredient tag, and the Archive and
// Pop actions. It changes nothing itself: every action goes back to the host through a callback.
// Everything the dream holds is shown as plain text, never as markup.
//
// The close button holds the keyboard focus once the reader is shown; Escape anywhere in it does
// what the close button does: `onClose`, then the dialog the reader is shown in, if any, closes.
class DreamReaderView : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using TagAction = std::function<void(const QString& name)>;

    // In the interface language of the run.
    DreamReaderView(DreamRecord dream, Action onClose, TagAction onTraceTag, Action onArchive, Action onPop,
                    QWidget* parent = nullptr);
    DreamReaderView(AppLanguage lang, DreamRecord dream, Action onClose, TagAction onTraceTag, Action onArchive,
                    Action onPop, QWidget* parent = nullptr);

    const DreamRecord& dream() const { return m_dream; }
    // Shows another dream in the same sheet (the host's next unread one).
    void setDream(const DreamRecord& dream);

    CapsuleButton* closeButton() const { return m_close; }
    GradientTitle* titleView() const { return m_title; }
    QStringList metaChipTexts() const;
    QWidget* riddleCard() const { return m_riddleCard; }
    QLabel* riddleText() const { return m_riddleText; }
    QTextEdit* storyView() const { return m_story; }
    QLabel* sparkText() const { return m_sparkText; }
    QList<CapsuleButton*> tagChips() const { return m_tagChips; }
    CapsuleButton* archiveButton() const { return m_archive; }
    CapsuleButton* popButton() const { return m_pop; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildHeaderBar();
    QWidget* buildColumn();
    void fill();
    void closeReader();

    AppLanguage m_lang;
    DreamRecord m_dream;
    Action m_onClose;
    TagAction m_onTraceTag;
    Action m_onArchive;
    Action m_onPop;

    QWidget* m_column = nullptr;
    CapsuleButton* m_close = nullptr;
    GradientTitle* m_title = nullptr;
    QHBoxLayout* m_metaRow = nullptr;
    QList<CapsuleButton*> m_metaChips;
    QWidget* m_riddleCard = nullptr;
    QLabel* m_riddleText = nullptr;
    QTextEdit* m_story = nullptr;
    QLabel* m_sparkText = nullptr;
    QHBoxLayout* m_tagRow = nullptr;
    QList<CapsuleButton*> m_tagChips;
    CapsuleButton* m_archive = nullptr;
    CapsuleButton* m_pop = nullptr;
};
