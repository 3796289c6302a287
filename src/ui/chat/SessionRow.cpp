/*
 * Builds one row of the session list from its own copy of a summary and turns clicks into
 * controller calls. Batch mode, pin and selection shape the widgets once, in the constructor, so a
 * change to them shows only in a newly built row; the tint is worked out again at each paint. A
 * call that may replace the row is posted to the controller's event queue and carries a copy of
 * the session's url, so it needs nothing of the row when it runs.
 */
#include "chat/SessionRow.h"

#include "agent/ChatController.h"
#include "chat/ChatStyle.h"
#include "l10n/L10n.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

SessionRow::SessionRow(ChatController& chat, const ChatSessionSummary& summary, QWidget* parent)
    : QWidget(parent)
    , m_chat(chat)
    , m_summary(summary)
{
    const AppLanguage lang = chat.language();
    const bool batch = chat.batchMode();
    const bool pinned = chat.pinnedSessions().contains(summary.url);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);

    if (batch) {
        const bool selected = chat.selectedSessions().contains(summary.url);
        m_mark = new QToolButton(this);
        m_mark->setAutoRaise(true);
        m_mark->setIconSize(QSize(16, 16));
        m_mark->setIcon(StyleKit::symbolIcon(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                             16, selected ? StyleKit::accent(palette()) : StyleKit::secondary(palette())));
        // Not checkable, so a click does not flip the mark by itself; the state shown is the
        // controller's selection at the time the row was built.
        m_mark->setCheckable(false);
        m_mark->setProperty("selected", selected);
        // Queued, as every action of the row: the list rebuilds its rows when they change it.
        connect(m_mark, &QToolButton::clicked, &m_chat, [chat = &m_chat, file = summary.url] { chat->toggleSelect(file); },
                Qt::QueuedConnection);
        row->addWidget(m_mark);
    }

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(4);
    if (pinned) {
        auto* pin = new QLabel(this);
        pin->setObjectName(QStringLiteral("pin"));
        pin->setPixmap(StyleKit::symbol(QStringLiteral("pin.fill"), 9, StyleKit::accent(palette()), devicePixelRatioF()));
        titleRow->addWidget(pin);
    }
    QFont titleFont = StyleKit::caption();
    titleFont.setWeight(QFont::Medium);
    const QString title =
        summary.title.isEmpty() ? L10n::t(QStringLiteral("research.sessionTitle"), lang) : summary.title;
    m_title = ChatStyle::label(title, titleFont, ChatStyle::Tone::primary, this, false);
    // A label without wrapping otherwise asks for the full width of its text; a minimum of 1 lets
    // the layout squeeze a long title instead of widening the row.
    m_title->setMinimumWidth(1);
    titleRow->addWidget(m_title, 1);
    text->addLayout(titleRow);

    m_preview = ChatStyle::label(summary.preview.isEmpty() ? QStringLiteral("\u2014") : summary.preview,
                                 StyleKit::caption(), ChatStyle::Tone::secondary, this);
    // Caps the preview at two lines: with a line spacing of 14 pixels the label is at most 28
    // high, however long the text.
    m_preview->setMaximumHeight(QFontMetrics(StyleKit::caption()).lineSpacing() * 2);
    text->addWidget(m_preview);

    // A session read only in part has a turn count that is a lower bound: 40 turns with readInPart
    // set go as "40" into the "at least" wording, otherwise into the plain one.
    const QString footer = ChatController::shortStamp(summary.updatedAt) + QStringLiteral(" \u00B7 ")
        + L10n::t(summary.readInPart ? QStringLiteral("sessions.turnCountAtLeast") : QStringLiteral("sessions.turnCount"),
                  {QString::number(summary.turnCount)}, lang);
    m_footer = ChatStyle::label(footer, StyleKit::systemFont(10), ChatStyle::Tone::secondary, this, false);
    text->addWidget(m_footer);
    row->addLayout(text, 1);
    row->addSpacing(4);

    // buildMenu() creates m_menuButton, so it has to run before the button is added. In batch mode
    // neither exists and menuButton() and menu() return null.
    if (!batch) {
        buildMenu();
        row->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    }
    setCursor(Qt::PointingHandCursor);
}

void SessionRow::buildMenu()
{
    const bool pinned = m_chat.pinnedSessions().contains(m_summary.url);
    const QColor ink = StyleKit::primary(palette(), 0.85);
    const auto icon = [&ink](const char* name) { return StyleKit::symbolIcon(QString::fromLatin1(name), 14, ink); };
    m_menu = new QMenu(this);
    ChatController* chat = &m_chat;
    const QString file = m_summary.url;
    // The controller is the receiver and the closures hold only it and the copied url, so an
    // action still runs if the row and its menu are deleted before the queued call is delivered.
    const auto add = [this, chat](const QIcon& symbol, const QString& key, std::function<void()> run) {
        QAction* action = m_menu->addAction(symbol, L10n::t(key, chat->language()));
        connect(action, &QAction::triggered, chat, std::move(run), Qt::QueuedConnection);
    };
    add(icon(pinned ? "pin.slash" : "pin"), pinned ? QStringLiteral("sessions.unpin") : QStringLiteral("sessions.pin"),
        [chat, file] { chat->togglePin(file); });
    add(icon("pencil"), QStringLiteral("sessions.menu.rename"), [chat, file] { chat->beginRename(file); });
    add(icon("folder"), QStringLiteral("sessions.menu.openFolder"), [chat] { chat->openSessionFolder(); });
    add(icon("books.vertical"), QStringLiteral("sessions.menu.saveVault"),
        [chat, file] { chat->saveSessionToWorkspace(file); });
    m_menu->addSeparator();
    add(StyleKit::symbolIcon(QStringLiteral("trash"), 14, StyleKit::red(palette())), QStringLiteral("sessions.delete"),
        [chat, file] { chat->deleteSession(file); });

    m_menuButton = new QToolButton(this);
    m_menuButton->setIcon(StyleKit::symbolIcon(QStringLiteral("ellipsis.circle"), 14, ink));
    m_menuButton->setIconSize(QSize(14, 14));
    m_menuButton->setFixedSize(24, 22);
    // A press opens the menu at once; the button has no action of its own.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_menuButton->setMenu(m_menu);
    m_menuButton->setToolTip(L10n::t(QStringLiteral("sessions.batch"), m_chat.language()));
    // Reached with the Tab key, while a click on it leaves the focus where it was.
    m_menuButton->setFocusPolicy(Qt::TabFocus);
}

// With no open session the optional is empty and equals no url, so no row is tinted.
bool SessionRow::isTinted() const { return !m_chat.batchMode() && m_chat.sessionFile() == m_summary.url; }

QString SessionRow::titleText() const { return m_title->text(); }
QString SessionRow::previewText() const { return m_preview->text(); }
QString SessionRow::footerText() const { return m_footer->text(); }

void SessionRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!isTinted()) return;
    QPainter p(this);
    QColor tint = StyleKit::accent(palette());
    // Painted before the child widgets, so the faint colour lies behind the texts.
    tint.setAlphaF(0.08);
    p.fillRect(rect(), tint);
}

void SessionRow::mousePressEvent(QMouseEvent* event)
{
    // Each press sets the flag anew: pressing the right button while the left is held clears it,
    // and the left release that follows is no tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SessionRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs a left press and a left release, both on the row; dragging off it before letting
    // go cancels the click.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!tap) return;
    // Queued: either action rebuilds the list this row belongs to.
    const QString file = m_summary.url;
    ChatController* chat = &m_chat;
    // Read at the click and carried along, so the queued call does what the row offered then, even
    // if batch mode changes before it runs.
    const bool batch = chat->batchMode();
    QMetaObject::invokeMethod(
        chat, [chat, file, batch] { batch ? chat->toggleSelect(file) : chat->loadSession(file); }, Qt::QueuedConnection);
}
