#pragma once

#include "agent/ChatStage.h"
#include "assistant/ChatTurn.h"
#include "l10n/AppLanguage.h"

#include <QFontMetricsF>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <vector>

class ChatBubble;
class QLabel;
class StickToBottomHost;

// The scrolling list of the conversation: the empty text while there is no turn, one bubble per
// turn, the stage row while a question runs without answer text yet, and the bottom anchor.
// Only bubbles near the visible area exist; the others are kept as heights (measured once shown,
// estimated before). Rows that change height above the view leave the visible rows where they
// are. A change that only streams text into turns waits for the next frame, and then lays out the
// changed bubbles alone.
class ChatListView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kSpacing = 10;
    static constexpr int kPadding = 8;
    static constexpr int kRowInset = 12;
    static constexpr int kFrameMs = 16;

    explicit ChatListView(AppLanguage lang, QWidget* parent = nullptr);

    void setTurns(const QList<ChatTurn>& turns);
    void setLanguage(AppLanguage lang);
    void setStage(ChatStage stage);
    void setStageRowShown(bool shown);
    // While following, a change of width keeps a list that was at its bottom at its bottom.
    void setFollowing(bool following) { m_following = following; }

    // Applies changes still waiting for the next frame.
    void flush();

    StickToBottomHost* bottomHost() const { return m_host; }
    // The scroll position that puts the bottom anchor at the lower edge of the visible area.
    int bottomAnchorPosition() const;

    int turnCount() const { return static_cast<int>(m_rows.size()); }
    // The bubble of one turn, or null while it is far from the view.
    ChatBubble* bubble(int index) const;
    int builtBubbleCount() const;
    // The place of one turn's row in the content.
    QRect rowGeometry(int index) const;
    QLabel* emptyText() const { return m_emptyText; }
    QWidget* stageRow() const { return m_stageRow; }
    QLabel* stageLabel() const { return m_stageLabel; }
    bool stageRowShown() const { return m_stageShown; }

protected:
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        ChatTurn turn;
        int top = -1;            // in the content, as last laid out; -1 before
        int height = 0;
        int heightWidth = -1;    // the row width `height` holds for
        bool exact = false;      // measured on a bubble rather than estimated
        bool dirty = false;      // the turn changed since its bubble was last updated
        ChatBubble* bubble = nullptr;
    };
    struct Anchor {
        QUuid id;
        int offset = 0;
    };

    void layOut();
    void layOutOnce();
    int rowWidth() const;
    int estimate(const ChatTurn& turn, int width) const;
    int estimateLines(const QString& text, const QFontMetricsF& metrics, qreal width) const;
    void measure(Row& row, int width);
    void build(Row& row, int width);
    void release(Row& row);
    // Places every row after the current heights; returns the content height.
    int computeTops(int width);
    // The first turn row that reaches below `position`, and how far `position` lies below its top.
    Anchor anchorAt(int position) const;
    int indexOf(const QUuid& id) const;
    void updateStageText();

    AppLanguage m_lang;
    ChatStage m_stage = ChatStage::idle;
    QWidget* m_content;
    QLabel* m_emptyText;
    QWidget* m_stageRow;
    QLabel* m_stageLabel;
    StickToBottomHost* m_host;
    std::vector<Row> m_rows;
    int m_emptyTop = 0;
    int m_stageTop = 0;
    int m_hostTop = 0;
    QSet<QUuid> m_openThinking;
    QTimer m_frame;
    bool m_stageShown = false;
    bool m_following = true;
    bool m_laidOut = false;
    bool m_inLayout = false;
    bool m_layOutAgain = false;
    int m_lastWidth = -1;
    QFontMetricsF m_bodyMetrics;
    QFontMetricsF m_captionMetrics;
};
