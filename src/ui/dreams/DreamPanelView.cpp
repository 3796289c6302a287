/*
 * Shows the dream engine's settings and state as a panel and passes the user's changes back. Data
 * goes round in a loop: refresh() copies the engine's values into the widgets, and an edit reads
 * the whole config, changes one value and hands it back with setConfig(). Saving is a separate
 * step, taken by the switch and by Return in a field. Weave, read and pop go to the host's
 * actions, while archive goes straight to the engine. restyle() picks text colours that stay
 * legible on the see-through card.
 */
#include "dreams/DreamPanelView.h"

#include "dreams/DreamEngine.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "widgets/ControlFlowLayout.h"
#include "widgets/SpinnerButton.h"
#include "widgets/StyleKit.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/WrappingButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

// Texts that come from the engine or a model are shown exactly as they are, never as markup.
QLabel* plainLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

}  // namespace

// Uses the shared engine and the language current at this moment; the captions are built once, in
// that language.
DreamPanelView::DreamPanelView(Action onWeave, Action onOpenLatest, Action onPop, QWidget* parent)
    : DreamPanelView(DreamEngine::shared(), LanguageStore::shared().language(), std::move(onWeave),
                     std::move(onOpenLatest), std::move(onPop), parent)
{
}

DreamPanelView::DreamPanelView(DreamEngine& dreams, AppLanguage lang, Action onWeave, Action onOpenLatest,
                               Action onPop, QWidget* parent)
    : QWidget(parent),
      m_onWeave(std::move(onWeave)),
      m_onOpenLatest(std::move(onOpenLatest)),
      m_onPop(std::move(onPop)),
      m_lang(lang),
      m_dreams(dreams)
{
    // build() must come first, as refresh() writes into the widgets it creates.
    build();
    refresh();
    // Every published value of the engine redraws the whole panel; it is a handful of labels.
    for (auto signal : {&DreamEngine::dreamsChanged, &DreamEngine::latestChanged, &DreamEngine::configChanged,
                        &DreamEngine::lastErrorChanged, &DreamEngine::lastMessageChanged})
        connect(&m_dreams, signal, this, &DreamPanelView::refresh);
    connect(&m_dreams, &DreamEngine::weavingChanged, this, &DreamPanelView::refresh);
    // Connected after the first value is shown: only the user's changes save.
    connect(m_enable, &ToggleSwitch::toggled, this, [this](bool on) {
        // The config is read afresh and handed back whole, so the other settings keep their
        // current values.
        DreamConfig c = m_dreams.config();
        c.enabled = on;
        m_dreams.setConfig(c);
        m_dreams.saveConfig();
    });
}

// Creates the widgets from top to bottom, sorts the labels into m_primary and m_secondary for
// restyle(), and connects the controls last. A new label has to join one of these lists to get a
// legible colour.
void DreamPanelView::build()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* title = plainLabel(StyleKit::headline(), this);
    title->setText(l10n("dream.title", m_lang));
    column->addWidget(title);
    m_primary.append(title);

    auto* blurb = new QLabel(l10n("dream.blurb", m_lang), this);
    StyleKit::makeWrappingCaption(blurb);
    column->addWidget(blurb);
    m_secondary.append(blurb);

    auto* toggleRow = new QHBoxLayout;
    toggleRow->setSpacing(8);
    auto* toggleLabel = plainLabel(StyleKit::body(), this);
    toggleLabel->setText(l10n("dream.enable", m_lang));
    m_enable = new ToggleSwitch(this);
    m_enable->setObjectName(QStringLiteral("enableSwitch"));
    // The visible caption is a separate label, so the switch is given the same text for screen
    // readers.
    m_enable->setAccessibleName(toggleLabel->text());
    m_primary.append(toggleLabel);
    toggleRow->addWidget(toggleLabel, 1);
    toggleRow->addWidget(m_enable, 0, Qt::AlignVCenter);
    column->addLayout(toggleRow);

    // Side by side, or one under the other in a narrow column.
    auto* numbers = new ControlFlowLayout(12);
    m_threshold = addField(numbers, "dream.threshold", 72, QStringLiteral("6"));
    m_interval = addField(numbers, "dream.interval", 72, QStringLiteral("6"));
    column->addLayout(numbers);

    auto* quiet = new ControlFlowLayout(12);
    m_quietStart = addField(quiet, "dream.quietStart", 88, QStringLiteral("00:00"));
    m_quietEnd = addField(quiet, "dream.quietEnd", 88, QStringLiteral("07:30"));
    column->addLayout(quiet);

    m_status = new QLabel(this);
    StyleKit::makeWrappingCaption(m_status);
    column->addWidget(m_status);
    m_secondary.append(m_status);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(8);
    // While weaving, a spinner stands in for the text.
    m_weave = new SpinnerButton(l10n("dream.weaveNow", m_lang), false, this);
    m_weave->setObjectName(QStringLiteral("weaveButton"));
    m_weave->setAccessibleName(l10n("dream.weaveNow", m_lang));
    actions->addWidget(m_weave);

    // Equal shares of one row while each share holds its label's longest word (a longer label
    // goes onto further lines inside its button), else one button under the other.
    m_latestRow = new QWidget(this);
    auto* latest = new ControlFlowLayout(8, m_latestRow);
    latest->setEqualShares(true);
    m_read = new WrappingButton(l10n("dream.read", m_lang), m_latestRow);
    m_archive = new WrappingButton(l10n("dream.archive", m_lang), m_latestRow);
    m_pop = new WrappingButton(l10n("dream.pop", m_lang), m_latestRow);
    for (WrappingButton* b : {m_read, m_archive, m_pop}) latest->addWidget(b);
    actions->addWidget(m_latestRow);
    column->addLayout(actions);

    m_message = plainLabel(StyleKit::caption(), this);
    m_message->setObjectName(QStringLiteral("message"));
    column->addWidget(m_message);
    m_error = plainLabel(StyleKit::caption(), this);
    m_error->setObjectName(QStringLiteral("error"));
    column->addWidget(m_error);
    m_primary.append(m_message);
    // Needs the complete label lists and m_error, so it runs after the last label is made. m_error
    // is in neither list because it gets red.
    restyle();

    connect(m_weave, &QPushButton::clicked, this, [this] {
        // The host may pass an empty action; the click then does nothing.
        if (m_onWeave) m_onWeave();
    });
    connect(m_read, &QPushButton::clicked, this, [this] {
        if (m_onOpenLatest) m_onOpenLatest();
    });
    connect(m_archive, &QPushButton::clicked, this, [this] { m_dreams.archiveLatest(); });
    connect(m_pop, &QPushButton::clicked, this, [this] {
        if (m_onPop) m_onPop();
    });

    for (QLineEdit* field : {m_threshold, m_interval}) {
        connect(field, &QLineEdit::returnPressed, this, [this, field] {
            // The typed number has to be in the config before saveConfig(), or the old one would
            // be saved.
            commitNumber(field);
            m_dreams.saveConfig();
        });
        // Also fires when the field loses focus: the number then goes into the engine's config
        // without a save from here. After Return it commits the same value once more, which
        // changes nothing.
        connect(field, &QLineEdit::editingFinished, this, [this, field] { commitNumber(field); });
    }
    for (QLineEdit* field : {m_quietStart, m_quietEnd}) {
        // Edited live and stored as typed: the engine reads a malformed time as midnight.
        connect(field, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            DreamConfig c = m_dreams.config();
            (field == m_quietStart ? c.quietStart : c.quietEnd) = text;
            m_dreams.setConfig(c);
        });
        connect(field, &QLineEdit::returnPressed, this, [this] { m_dreams.saveConfig(); });
    }
}

// Caption and field share one holder, so they stay together when the row wraps. The caption serves
// as the field's accessible name too, and the returned field is the caller's to connect.
QLineEdit* DreamPanelView::addField(ControlFlowLayout* row, const char* captionKey, int width, const QString& placeholder)
{
    auto* holder = new QWidget(this);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    auto* caption = plainLabel(StyleKit::caption(), holder);
    caption->setWordWrap(false);
    caption->setText(l10n(captionKey, m_lang));
    m_secondary.append(caption);
    auto* field = new QLineEdit(holder);
    field->setFixedWidth(width);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(caption->text());
    box->addWidget(caption);
    box->addWidget(field, 0, Qt::AlignLeft);
    row->addWidget(holder);
    return field;
}

// Reads the number by the system locale's rules, the same ones showNumber() writes with. Text that
// is no number leaves the setting as it was, and the field goes back to showing that value.
void DreamPanelView::commitNumber(QLineEdit* field)
{
    const QLocale locale = QLocale::system();
    bool ok = false;
    const qlonglong typed = locale.toLongLong(field->text().trimmed(), &ok);
    DreamConfig c = m_dreams.config();
    // Refers into the local copy c, so the assignment below changes the config that is handed to
    // the engine.
    int& value = field == m_threshold ? c.tagThreshold : c.bubbleIntervalHours;
    if (ok)
        value = static_cast<int>(std::clamp<qlonglong>(typed, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max()));
    // Cleared before setConfig(), because refresh() skips a modified field and would leave this
    // one out if the engine reports the change.
    field->setModified(false);
    m_dreams.setConfig(c);
    showNumber(field, value);
}

void DreamPanelView::showNumber(QLineEdit* field, int value) const
{
    const QString text = QLocale::system().toString(value);
    // setText() moves the cursor to the end and drops the undo history, so it is left out when
    // nothing differs.
    if (field->text() != text) field->setText(text);
}

BusySpinner* DreamPanelView::weaveSpinner() const { return m_weave->spinner(); }

// The first case that applies wins: a dream that is there, then the cooldown, then the quiet
// hours, then plain waiting. Both time checks use the same moment.
QString DreamPanelView::statusLine() const
{
    const QDateTime now = m_dreams.now();
    const double remaining = m_dreams.cooldownRemaining(now);
    if (const auto latest = m_dreams.latest()) return L10n::t(QStringLiteral("dream.has"), {latest->dreamTitle}, m_lang);
    if (remaining > 0) {
        // Seconds are rounded up to whole hours: 5400 gives 2 and 60 gives 1, so the line does not
        // promise 0 hours.
        const auto hours = std::max<qint64>(static_cast<qint64>(std::ceil(remaining / 3600.0)), 1);
        return L10n::t(QStringLiteral("dream.next"), {QString::number(hours)}, m_lang);
    }
    if (m_dreams.inQuietHours(now)) return l10n("dream.quiet", m_lang);
    return l10n("dream.wait", m_lang);
}

// Brings every widget in line with the engine, whichever signal called it. It can run at any time,
// even in the middle of typing, so it must not disturb the field in use or set off a save.
void DreamPanelView::refresh()
{
    const DreamConfig c = m_dreams.config();
    {
        // Without the blocker, setChecked() would emit toggled and the handler would save a change
        // the user did not make.
        const QSignalBlocker quiet(m_enable);
        m_enable->setChecked(c.enabled);
    }
    // A field the user is typing in keeps the text until it is committed.
    if (!m_threshold->isModified()) showNumber(m_threshold, c.tagThreshold);
    if (!m_interval->isModified()) showNumber(m_interval, c.bubbleIntervalHours);
    // While the user types, the config already holds the same text, so the comparison leaves the
    // field and its cursor alone.
    if (m_quietStart->text() != c.quietStart) m_quietStart->setText(c.quietStart);
    if (m_quietEnd->text() != c.quietEnd) m_quietEnd->setText(c.quietEnd);

    m_status->setText(statusLine());

    const bool weaving = m_dreams.weaving();
    // Disabled for as long as the engine weaves, so a second click cannot ask for another run.
    m_weave->setEnabled(!weaving);
    m_weave->setSpinning(weaving);

    // Read, archive and pop act on the latest dream, so they show only while there is one.
    m_latestRow->setVisible(m_dreams.latest().has_value());

    const auto message = m_dreams.lastMessage();
    m_message->setText(message.value_or(QString()));
    // Hidden, not just emptied, so that an absent message takes no room in the column. The error
    // is handled separately, and both can show at once.
    m_message->setVisible(message.has_value());
    const auto error = m_dreams.lastError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void DreamPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // What lies behind may have changed while the panel was out of sight.
    restyle();
    // The status line reads the clock: it is current whenever the panel comes into view.
    m_status->setText(statusLine());
}

namespace {

// The thin material of the detail column's cards: the base colour, partly see-through.
QColor material(const QPalette& palette)
{
    QColor fill = palette.color(QPalette::Base);
    fill.setAlphaF(0.6f);
    return fill;
}

}  // namespace

// Lays the fill that paintEvent() uses over what is behind the panel. Both take it from
// material(), so the contrast is measured against the card as it is painted.
QColor DreamPanelView::cardColor() const { return StyleKit::over(material(palette()), StyleKit::backdrop(this)); }

// The coloured labels in one list, with the error added because it belongs to neither group.
QList<QLabel*> DreamPanelView::texts() const
{
    QList<QLabel*> all = m_primary + m_secondary;
    all.append(m_error);
    return all;
}

void DreamPanelView::restyle()
{
    // The window colour the column lies on can be a clear one: the texts are measured against
    // what is really behind them, never taken from it.
    m_restyling = true;
    const QColor card = cardColor();
    // Taken from the active group, so the primary texts do not change colour when the window loses
    // focus.
    const QColor text = palette().color(QPalette::Active, QPalette::WindowText);
    for (QLabel* label : std::as_const(m_primary)) StyleKit::setTextColor(label, StyleKit::legible(text, card));
    for (QLabel* label : std::as_const(m_secondary))
        StyleKit::setTextColor(label, StyleKit::legible(StyleKit::secondary(palette()), card));
    StyleKit::setTextColor(m_error, StyleKit::legible(StyleKit::red(palette()), card));
    m_restyling = false;
}

void DreamPanelView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new parent can mean a new backdrop, so the colours are measured again just as after a
    // palette change.
    if (!m_restyling && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)) restyle();
}

void DreamPanelView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Only the rounded shape is filled; the corners outside it keep showing what lies behind.
    card.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(card, material(palette()));
}
