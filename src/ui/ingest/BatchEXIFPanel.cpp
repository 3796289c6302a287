/*
 * Turns a typed line of keywords into one step that covers every image of the current file list.
 * Typing, a language change and the host all lead to refresh(), which counts the images again and
 * enables the write button when there is at least one image and one keyword. apply() reads the
 * list and the field afresh, passes the step to the callable it was given and shows the count that
 * comes back, leaving the dialog open.
 */
#include "ingest/BatchEXIFPanel.h"

#include "app/InlineText.h"
#include "foundation/Text.h"
#include "l10n/GuideCopy.h"
#include "tagging/AutoTagger.h"
#include "widgets/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BatchEXIFPanel::BatchEXIFPanel(FileList files, ApplyStep applyNextStep, AppLanguage lang, QWidget* parent)
    : QDialog(parent), m_files(std::move(files)), m_applyStep(std::move(applyNextStep)), m_lang(lang),
      m_title(new QLabel(this)), m_hint(new QLabel(this)), m_field(new QLineEdit(this)), m_done(new QLabel(this)),
      m_cancel(new QPushButton(this)), m_write(new QPushButton(this))
{
    setMinimumWidth(kMinimumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    m_title->setFont(StyleKit::headline());
    column->addWidget(m_title);
    StyleKit::makeWrappingCaption(m_hint);
    column->addWidget(m_hint);
    m_field->setFont(StyleKit::body());
    m_field->setObjectName(QStringLiteral("keywordField"));
    column->addWidget(m_field);
    m_done->setFont(StyleKit::caption());
    StyleKit::setTextColor(m_done, StyleKit::secondary(m_done->palette()));
    // Appears with the first apply() and then stays, even while the field is edited again.
    m_done->setVisible(false);
    column->addWidget(m_done);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Escape closes through the dialog's own cancel; Return in the field presses the default
    // button, and does nothing while it is disabled.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_write->setDefault(true);
    buttons->addWidget(m_write, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_write, &QPushButton::clicked, this, &BatchEXIFPanel::apply);
    connect(m_field, &QLineEdit::textChanged, this, &BatchEXIFPanel::refresh);
    // retranslate() sets the fixed captions; refresh() adds the hint and the button state, which
    // depend on the file list and the field.
    retranslate();
    refresh();
}

// For example "sea, summer、sea" gives "sea", "summer", "sea".
QStringList BatchEXIFPanel::parsedTags(const QString& draft)
{
    QString text = draft;
    // Both wide commas become "," first, so the loop has a single comma to test for.
    text.replace(QStringLiteral("\u3001"), QStringLiteral(","));
    text.replace(QStringLiteral("\uFF0C"), QStringLiteral(","));
    QStringList out;
    QString piece;
    // Two separators in a row leave an empty piece: in "a, b" the comma ends "a", and the blank
    // then ends nothing and adds nothing.
    const auto flush = [&] {
        const QString trimmed = Text::trimmedWhitespaceAndNewlines(piece);
        if (!trimmed.isEmpty()) out.append(trimmed);
        piece.clear();
    };
    // By characters as the user sees them, so a CR LF pair is one character and no line feed.
    for (const QString& g : Text::graphemes(text)) {
        if (g == QLatin1String(",") || g == QLatin1String(" ") || g == QLatin1String("\n")) {
            flush();
        } else {
            piece += g;
        }
    }
    // The last piece has no separator behind it; without this call "a b" would lose "b".
    flush();
    return out;
}

QList<qint64> BatchEXIFPanel::imageFileIds() const
{
    QList<qint64> ids;
    // Without a file list there are no images, so the write button stays disabled.
    if (!m_files) return ids;
    for (const File& f : m_files()) {
        if (AutoTagger::isImage(f.path)) ids.append(f.id);
    }
    return ids;
}

QString BatchEXIFPanel::draft() const { return m_field->text(); }

void BatchEXIFPanel::setLanguage(AppLanguage lang)
{
    if (lang == m_lang) return;
    m_lang = lang;
    retranslate();
    // The hint is worded in refresh() because it needs the image count, so retranslate() alone
    // would leave it in the old language.
    refresh();
}

void BatchEXIFPanel::retranslate()
{
    // These captions are written here, not in the string tables: Japanese and both Chinese
    // scripts have their own, every other language takes the English one.
    m_title->setText(InlineText{"Batch Edit EXIF", "EXIF を一括編集", "批量修改 EXIF", "批次修改 EXIF"}.in(m_lang));
    m_field->setPlaceholderText(InlineText{"Keywords, separated by commas or spaces", "キーワード（カンマ・空白区切り）",
                                           "关键词，逗号或空格分隔", "關鍵詞，以逗號或空格分隔"}
                                    .in(m_lang));
    m_cancel->setText(StyleKit::buttonText(InlineText{"Cancel", "キャンセル", "取消", "取消"}.in(m_lang)));
    m_write->setText(
        StyleKit::buttonText(InlineText{"Write to IPTC", "IPTC に書き込む", "写入 IPTC", "寫入 IPTC"}.in(m_lang)));
    // The count is kept so that a result already shown can be worded again in the new language;
    // before the first apply() there is none.
    if (m_appliedCount) m_done->setText(GuideCopy::batchDone(*m_appliedCount, m_lang));
}

void BatchEXIFPanel::refresh()
{
    const QList<qint64> images = imageFileIds();
    m_hint->setText(GuideCopy::batchHint(static_cast<int>(images.size()), m_lang));
    // The parsed keywords decide, not the raw text: " , " is not empty but holds no keyword, so
    // the button stays disabled.
    m_write->setEnabled(!images.isEmpty() && !parsedTags(m_field->text()).isEmpty());
}

void BatchEXIFPanel::apply()
{
    // Read again here, as the file list may have changed since the last refresh().
    const QList<qint64> ids = imageFileIds();
    const QStringList tags = parsedTags(m_field->text());
    // The same condition as the button's, for callers that bypass it.
    if (ids.isEmpty() || tags.isEmpty()) return;
    const AskNextStep step{QStringLiteral("write_keywords"), QString(), ids, tags};
    // Without a performer the count is 0, which still differs from the unset value that means
    // nothing was applied yet.
    m_appliedCount = m_applyStep ? m_applyStep(step) : 0;
    m_done->setText(GuideCopy::batchDone(*m_appliedCount, m_lang));
    m_done->setVisible(true);
}
