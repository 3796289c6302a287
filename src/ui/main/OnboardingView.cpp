/*
 * Runs a fixed-size dialog whose four pages sit in one stack between a header and a footer. m_step
 * is the one position in the guide: Next and Back both go through setStep, which brings page, dots
 * and buttons in line with it. The constructor has to build the pages and the footer before it
 * fills the key field and calls showEngine and setStep, because these use the widgets made there.
 * Engine clicks pass through chooseEngine to the stored choice and on to showEngine, while the
 * typed key stays in its field until commitEngine runs.
 */
#include "main/OnboardingView.h"

#include "engines/AIEngineType.h"
#include "engines/LLMSettingsStore.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "settings/GeneralSettingsTab.h"
#include "settings/LocalEngineSection.h"
#include "settings/SettingsRows.h"
#include "tagging/TagWeightSettingsView.h"
#include "widgets/StyleKit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kSide = 28;
constexpr int kDotCount = 4;
constexpr int kDotSize = 6;
constexpr int kDotSpacing = 5;

const QString kLocal = QStringLiteral("local");
const QString kCloud = QStringLiteral("cloud");

// The four progress dots: the current step's in the accent colour, the others dimmed.
class StepDots final : public QWidget {
public:
    explicit StepDots(QWidget* parent) : QWidget(parent)
    {
        // Four dots of 6 and three gaps of 5 make 39 pixels: the last dot starts at 3 * 11 = 33
        // and ends exactly on the edge.
        setFixedSize(kDotCount * kDotSize + (kDotCount - 1) * kDotSpacing, kDotSize);
    }
    void setCurrent(int index)
    {
        m_current = index;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor dimmed = StyleKit::secondary(palette());
        dimmed.setAlphaF(0.3f);
        for (int i = 0; i < kDotCount; ++i) {
            p.setBrush(i == m_current ? StyleKit::accent(palette()) : dimmed);
            p.drawEllipse(QRectF(i * (kDotSize + kDotSpacing), 0, kDotSize, kDotSize));
        }
    }

private:
    int m_current = 0;
};

QLabel* text(const QString& value, const QFont& font, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    if (secondary) SettingsRows::setColor(label, QColor());
    return label;
}

// The area takes ownership of the content and resizes it to its own width. As there is no
// horizontal scroll bar, content that cannot wrap or shrink to that width would be cut off.
QScrollArea* scrollArea(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    return area;
}

}  // namespace

// The three stores are kept by reference and must outlive the dialog. m_lang is read once here, so
// the guide's texts stay in one language even after another is picked on the first page.
OnboardingView::OnboardingView(LanguageStore& language, TagWeightStore& weights, LLMSettingsStore& llm,
                               std::function<void()> onFinish, QWidget* parent)
    : QDialog(parent),
      m_language(language),
      m_weightStore(weights),
      m_llm(llm),
      m_onFinish(std::move(onFinish)),
      m_lang(language.language()),
      m_engineRaw(AIEngineTypes::storedChoiceRaw())
{
    setObjectName(QStringLiteral("onboarding"));
    setWindowTitle(L10n::t(QStringLiteral("onboard.welcome"), m_lang));
    setFixedSize(kSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    m_pages = new QStackedWidget(this);
    m_pages->setContentsMargins(kSide, 0, kSide, 0);
    // The pages must be added in the order of the Step values, since setStep uses the step as the
    // index into the stack.
    m_pages->addWidget(buildLanguageStep());
    m_pages->addWidget(buildWeightStep());
    m_pages->addWidget(buildEngineStep());
    m_pages->addWidget(buildDoneStep());
    column->addWidget(m_pages, 1);
    column->addWidget(buildFooter());

    // With the stored key in the field, commitEngine finds nothing to save unless the user edits
    // it.
    m_keyField->setText(m_llm.settings().apiKey);
    showEngine();
    setStep(languageStep);
}

OnboardingView::~OnboardingView() = default;

QWidget* OnboardingView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kSide, 22, kSide, 10);
    row->addWidget(text(L10n::t(QStringLiteral("onboard.welcome"), m_lang), StyleKit::systemFont(17, QFont::Bold),
                        false, header),
                   1, Qt::AlignBaseline);
    m_skip = new QPushButton(StyleKit::buttonText(L10n::t(QStringLiteral("onboard.skip"), m_lang)), header);
    m_skip->setObjectName(QStringLiteral("skip"));
    m_skip->setFlat(true);
    // Return belongs to Next wherever the focus is.
    m_skip->setAutoDefault(false);
    connect(m_skip, &QPushButton::clicked, this, [this] {
        // Skip works from every page, so a key typed on the engine page has to be saved before the
        // callback ends the guide.
        commitEngine();
        finish();
    });
    row->addWidget(m_skip, 0, Qt::AlignBaseline);
    return header;
}

QWidget* OnboardingView::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(kSide, 0, kSide, 22);
    m_back = new QPushButton(StyleKit::buttonText(L10n::t(QStringLiteral("onboard.back"), m_lang)), footer);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, [this] { setStep(std::max(m_step - 1, 0)); });
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_dots = new StepDots(footer);
    row->addWidget(m_dots, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_next = new QPushButton(footer);
    m_next->setObjectName(QStringLiteral("next"));
    StyleKit::makeProminent(m_next);
    m_next->setDefault(true);
    connect(m_next, &QPushButton::clicked, this, &OnboardingView::advance);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    return footer;
}

QWidget* OnboardingView::buildLanguageStep()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(text(L10n::t(QStringLiteral("onboard.step1.title"), m_lang), StyleKit::headline(), false, page));
    column->addWidget(text(L10n::t(QStringLiteral("onboard.step1.body"), m_lang), StyleKit::subheadline(), true, page));
    m_languagePicker = new QComboBox(page);
    m_languagePicker->setObjectName(QStringLiteral("languagePicker"));
    m_languagePicker->setMaximumWidth(kFieldMaxWidth);
    m_languagePicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Every entry carries its raw choice as item data. Both the write on a pick and
    // syncLanguagePicker go by that data, so the titles can change freely.
    m_languagePicker->addItem(m_language.systemEntryTitle(), QString::fromLatin1(LanguageStore::kSystemChoice));
    for (AppLanguage lang : AppLanguages::allCases())
        m_languagePicker->addItem(AppLanguages::nativeName(lang), AppLanguages::rawValue(lang));
    // The activated signal comes from the user's picks and not from setCurrentIndex, so
    // syncLanguagePicker does not come back here as a new choice.
    connect(m_languagePicker, &QComboBox::activated, this,
            [this](int index) { setLanguageSelection(m_languagePicker->itemData(index).toString()); });
    syncLanguagePicker();
    column->addWidget(m_languagePicker, 0, Qt::AlignLeft);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::buildWeightStep()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(text(L10n::t(QStringLiteral("onboard.step2.title"), m_lang), StyleKit::headline(), false, page));
    column->addWidget(text(L10n::t(QStringLiteral("onboard.step2.body"), m_lang), StyleKit::subheadline(), true, page));
    // Made without a parent, because scrollArea hands it to the area, which owns it from then on.
    m_weights = new TagWeightSettingsView(m_weightStore, m_lang);
    QScrollArea* area = scrollArea(m_weights, page);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(area, 1);
    return page;
}

QWidget* OnboardingView::buildEngineStep()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(text(L10n::t(QStringLiteral("onboard.step3.title"), m_lang), StyleKit::headline(), false, page));
    column->addWidget(text(L10n::t(QStringLiteral("onboard.step3.body"), m_lang), StyleKit::subheadline(), true, page));

    auto* choices = new QButtonGroup(page);
    m_local = new QRadioButton(StyleKit::buttonText(L10n::t(QStringLiteral("onboard.engine.local"), m_lang)), page);
    m_cloud = new QRadioButton(StyleKit::buttonText(L10n::t(QStringLiteral("onboard.engine.cloud"), m_lang)), page);
    choices->addButton(m_local);
    choices->addButton(m_cloud);
    // A stored value that is neither shows no choice, as it names none.
    m_local->setChecked(m_engineRaw == kLocal);
    m_cloud->setChecked(m_engineRaw == kCloud);
    // The clicked signal is not emitted by setChecked, so showing the stored choice above does not
    // write it back.
    connect(m_local, &QRadioButton::clicked, this, [this] { chooseEngine(kLocal); });
    connect(m_cloud, &QRadioButton::clicked, this, [this] { chooseEngine(kCloud); });
    column->addWidget(m_local, 0, Qt::AlignLeft);
    column->addWidget(m_cloud, 0, Qt::AlignLeft);

    // The section itself is made when the local engine is first chosen.
    m_localArea = scrollArea(new QWidget, page);
    m_localArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_localArea->setMaximumHeight(kLocalSectionMaxHeight);
    column->addWidget(m_localArea);

    m_keyBlock = SettingsRows::columnWidget(page, 6);
    m_keyField = new QLineEdit(m_keyBlock);
    m_keyField->setObjectName(QStringLiteral("apiKey"));
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setPlaceholderText(L10n::t(QStringLiteral("onboard.apiKey"), m_lang));
    m_keyField->setMaximumWidth(kFieldMaxWidth);
    SettingsRows::columnOf(m_keyBlock)->addWidget(m_keyField);
    SettingsRows::columnOf(m_keyBlock)->addWidget(
        text(L10n::t(QStringLiteral("onboard.apiKeyHint"), m_lang), StyleKit::caption(), true, m_keyBlock));
    m_keyError = text(QString(), StyleKit::caption(), false, m_keyBlock);
    m_keyError->setObjectName(QStringLiteral("keyError"));
    SettingsRows::setColor(m_keyError, SettingsRows::red());
    m_keyError->hide();
    SettingsRows::columnOf(m_keyBlock)->addWidget(m_keyError);
    column->addWidget(m_keyBlock);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingView::buildDoneStep()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addStretch(1);
    auto* mark = new QLabel(page);
    mark->setPixmap(StyleKit::symbol(QStringLiteral("checkmark.circle"), 46, SettingsRows::green(), devicePixelRatioF()));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    // The braced list compiles only while both entries have the same tuple type, so the keys are
    // plain literals that are looked up inside the loop.
    for (const auto& [key, font, secondary] : {std::tuple{"onboard.step4.title", StyleKit::headline(), false},
                                               std::tuple{"onboard.step4.body", StyleKit::subheadline(), true}}) {
        QLabel* label = text(L10n::t(QString::fromLatin1(key), m_lang), font, secondary, page);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(label);
    }
    column->addStretch(1);
    return page;
}

// The one place where m_step is assigned after construction. At step 0 Back is disabled; at step 3
// Next takes the finishing text, and its next click makes advance end the guide instead of moving
// on.
void OnboardingView::setStep(int step)
{
    m_step = step;
    m_pages->setCurrentIndex(std::min(step, int(doneStep)));
    m_back->setEnabled(step > languageStep);
    // The header knows m_dots as a plain QWidget, as StepDots is local to this file. The cast
    // holds because buildFooter stores nothing but a StepDots in it.
    static_cast<StepDots*>(m_dots)->setCurrent(step);
    m_next->setText(StyleKit::buttonText(
        L10n::t(QString::fromLatin1(step < doneStep ? "onboard.next" : "onboard.finish"), m_lang)));
}

// From step 2 this moves to 3 and saves the key there; called again at 3, it saves and finishes.
// The second save does nothing when the first went through, and tries again when it failed.
void OnboardingView::advance()
{
    if (m_step >= doneStep) {
        commitEngine();
        finish();
        return;
    }
    setStep(m_step + 1);
    // The key is stored as soon as the last step shows, and again when the guide ends.
    if (m_step == doneStep) commitEngine();
}

// The comparison is made on the trimmed text: with "abc" stored, a field holding " abc " counts as
// unchanged and nothing is saved.
void OnboardingView::commitEngine()
{
    const QString key = Text::trimmedWhitespaceAndNewlines(m_keyField->text());
    // An empty field never clears a stored key.
    if (key.isEmpty() || key == m_llm.settings().apiKey) return;
    // Starting from the full stored settings keeps the other values, as save is given the whole
    // set and not just the key.
    LLMSettings settings = m_llm.settings();
    settings.apiKey = key;
    QString error;
    // m_keySaveError drives both the text and the visibility of the message, so a save that goes
    // through also removes the message of an earlier failure.
    if (m_llm.save(settings, &error, m_lang)) m_keySaveError.reset();
    else m_keySaveError = error;
    m_keyError->setText(m_keySaveError.value_or(QString()));
    m_keyError->setVisible(m_keySaveError.has_value());
}

QString OnboardingView::languageSelection() const { return GeneralSettingsTab::languageSelection(m_language); }

void OnboardingView::setLanguageSelection(const QString& value)
{
    GeneralSettingsTab::selectLanguage(m_language, value);
    // The language in effect changes only with a relaunch: the picker keeps showing it.
    syncLanguagePicker();
}

void OnboardingView::syncLanguagePicker()
{
    // A selection that matches no entry makes findData return -1, which leaves the picker without
    // a current entry.
    m_languagePicker->setCurrentIndex(m_languagePicker->findData(languageSelection()));
}

QString OnboardingView::apiKeyDraft() const { return m_keyField->text(); }

// Clicking the radio that is already checked emits clicked too; the early return spares the store
// a repeated write.
void OnboardingView::chooseEngine(const QString& raw)
{
    if (raw == m_engineRaw) return;
    m_engineRaw = raw;
    AIEngineTypes::setStoredChoiceRaw(raw);
    showEngine();
}

// Any value other than "local", an unrecognised one included, shows the key block, so exactly one
// of the two areas is turned on. The constructor calls this as well, so a stored local choice
// builds its section right away.
void OnboardingView::showEngine()
{
    const bool local = m_engineRaw == kLocal;
    if (local && !m_localSection) {
        m_localSection = new LocalEngineSection(m_lang);
        // setWidget deletes the empty placeholder from buildEngineStep and takes ownership of the
        // section. The section is then kept, so switching to the cloud and back shows the same
        // one.
        m_localArea->setWidget(m_localSection);
    }
    m_localArea->setVisible(local);
    m_keyBlock->setVisible(!local);
}

// The dialog does not close itself here; that is left to the callback, which may be empty.
void OnboardingView::finish()
{
    if (m_onFinish) m_onFinish();
}
