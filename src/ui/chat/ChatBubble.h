#pragma once

#include "assistant/ChatTurn.h"
#include "l10n/AppLanguage.h"

#include <QWidget>

class ChatDisclosureButton;
class ChatText;
class QLabel;
class RoundedBox;

// One turn of the conversation. A question sits at the right edge on an accent-tinted bubble,
// at most as wide as the row less 48 pixels; an answer fills the row and shows, in order, its
// thinking (collapsed at first), its text, the numbers that are not in the sources and the note
// about holes in the sources. Nothing else of the turn is shown.
class ChatBubble : public QWidget {
    Q_OBJECT
public:
    ChatBubble(const ChatTurn& turn, AppLanguage lang, bool thinkingOpen, QWidget* parent = nullptr);

    const ChatTurn& turn() const { return m_turn; }
    // Shows a new state of the same turn; a grown text is appended to what is shown.
    void setTurn(const ChatTurn& turn);
    void setLanguage(AppLanguage lang);
    bool thinkingOpen() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The parts, for the list and for tests. The thinking text exists once the group was opened;
    // parts a turn does not have are hidden.
    RoundedBox* box() const { return m_box; }
    ChatText* contentText() const { return m_content; }
    ChatDisclosureButton* thinkingToggle() const { return m_thinkingToggle; }
    ChatText* thinkingText() const { return m_thinkingText; }
    QWidget* unverifiedBox() const { return m_unverifiedBox; }
    QLabel* unverifiedHeading() const { return m_unverifiedHeading; }
    ChatText* unverifiedText() const { return m_unverifiedText; }
    QWidget* corpusHoleRow() const { return m_corpusRow; }
    QLabel* corpusHoleText() const { return m_corpusText; }

Q_SIGNALS:
    // The thinking group was opened or closed by the user; the bubble's height has changed.
    void thinkingToggled(bool open);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildQuestion();
    void buildAnswer(bool thinkingOpen);
    void setThinkingOpen(bool open);
    void refresh();
    void placeParts();
    void retranslate();
    // The question bubble's width in a row of `width`.
    int questionWidth(int width) const;

    ChatTurn m_turn;
    AppLanguage m_lang;
    RoundedBox* m_box = nullptr;
    ChatText* m_content = nullptr;
    QWidget* m_thinkingGroup = nullptr;
    ChatDisclosureButton* m_thinkingToggle = nullptr;
    ChatText* m_thinkingText = nullptr;
    QWidget* m_unverifiedBox = nullptr;
    QLabel* m_unverifiedHeading = nullptr;
    ChatText* m_unverifiedText = nullptr;
    QWidget* m_corpusRow = nullptr;
    QLabel* m_corpusText = nullptr;
};
