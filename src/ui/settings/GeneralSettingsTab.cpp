/*
 * Builds the controls for appearance, canvas skin, canvas density and language, and ties each to a
 * store passed in by reference. A user's move writes to the store; for theme, skin and density the
 * store's change signal then runs the matching sync method, which sets the control from the store.
 * The language picker has no such signal and is synced by hand after a choice. The stores are not
 * owned here and must outlive the tab.
 */
#include "settings/GeneralSettingsTab.h"

#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasSkinStore.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "settings/SettingsRows.h"
#include "shell/ThemeStore.h"
#include "widgets/SegmentedControl.h"
#include "widgets/StyleKit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kPickerMaxWidth = 320;
constexpr int kSliderWidth = 190;
constexpr int kValueWidth = 96;
constexpr int kBlockSpacing = 8;
constexpr int kHeadingGap = 6;

// A caption in the secondary colour on one line.
QLabel* caption(QWidget* parent)
{
    QLabel* label = SettingsRows::caption(parent);
    label->setWordWrap(false);
    return label;
}

}  // namespace

GeneralSettingsTab::GeneralSettingsTab(int tagCount, AppLanguage lang, ThemeStore& theme, CanvasSkinStore& skins,
                                       CanvasDensityStore& density, LanguageStore& language, QWidget* parent)
    : QWidget(parent),
      m_tagCount(tagCount),
      m_lang(lang),
      m_themeStore(theme),
      m_skinStore(skins),
      m_densityStore(density),
      m_languageStore(language)
{
    // The sync methods dereference widgets that build() creates, so build() has to run first.
    build();
    syncTheme();
    syncSkin();
    syncDensity();
    syncLanguage();
    connect(&m_themeStore, &ThemeStore::modeChanged, this, &GeneralSettingsTab::syncTheme);
    connect(&m_skinStore, &CanvasSkinStore::currentChanged, this, &GeneralSettingsTab::syncSkin);
    connect(&m_densityStore, &CanvasDensityStore::ratioChanged, this, &GeneralSettingsTab::syncDensity);
}

QString GeneralSettingsTab::languageSelection(const LanguageStore& store)
{
    // The system case is tested first, so following the system is shown as its own entry and not
    // as the language it leads to.
    if (store.isSystemDefault()) return QString::fromLatin1(LanguageStore::kSystemChoice);
    return AppLanguages::rawValue(store.language());
}

void GeneralSettingsTab::selectLanguage(LanguageStore& store, const QString& tag)
{
    // The system tag is not a language value, so it has to be caught before the text is looked up
    // as one.
    if (tag == QLatin1String(LanguageStore::kSystemChoice)) {
        store.useSystemLanguage();
        return;
    }
    if (const auto lang = AppLanguages::fromRawValue(tag)) store.setLanguage(*lang);
}

void GeneralSettingsTab::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto t = [this](const char* key) { return L10n::t(QString::fromLatin1(key), m_lang); };

    // Appearance, skin and density.
    auto* appearance = new QVBoxLayout;
    appearance->setSpacing(kBlockSpacing);
    appearance->addWidget(SettingsRows::headline(this, t("theme.title")));
    m_theme = new SegmentedControl(this);
    m_theme->setObjectName(QStringLiteral("themePicker"));
    m_theme->setItems({t("theme.system"), t("theme.dark"), t("theme.light")});
    m_theme->setMaximumWidth(kPickerMaxWidth);
    // The index is looked up in ThemeModes::allCases(), so the labels above must stand in the same
    // order as that list: system, dark, light. An index outside the list gives a
    // default-constructed mode.
    connect(m_theme, &SegmentedControl::activated, this,
            [this](int index) { m_themeStore.setMode(ThemeModes::allCases().value(index)); });
    appearance->addWidget(m_theme);

    appearance->addWidget(SettingsRows::headline(this, t("skin.menu"), kHeadingGap));
    m_skin = new SegmentedControl(this);
    m_skin->setObjectName(QStringLiteral("skinPicker"));
    QStringList skins;
    // The labels come from the same list that the handler below indexes, so a new skin kind needs
    // no change here.
    for (CanvasSkinKind kind : CanvasSkinKinds::allCases()) skins.append(L10n::t(CanvasSkinKinds::labelKey(kind), m_lang));
    m_skin->setItems(skins);
    m_skin->setMaximumWidth(kPickerMaxWidth);
    connect(m_skin, &SegmentedControl::activated, this,
            [this](int index) { m_skinStore.select(CanvasSkinKinds::allCases().value(index)); });
    appearance->addWidget(m_skin);
    appearance->addWidget(SettingsRows::caption(this, QColor(), t("skin.explain")));

    appearance->addWidget(SettingsRows::headline(this, t("skin.density"), kHeadingGap));
    auto* densityRow = new QHBoxLayout;
    densityRow->setSpacing(12);
    m_total = caption(this);
    m_total->setText(L10n::t(QStringLiteral("skin.densityTotal"), {QString::number(m_tagCount)}, m_lang));
    densityRow->addWidget(m_total, 0, Qt::AlignVCenter);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("densitySlider"));
    // Starting at 1 keeps a ratio of 0 out of reach: step 1 writes 1 / 20 = 0.05 and step 20
    // writes 1.
    m_slider->setRange(1, kDensitySteps);
    m_slider->setSingleStep(1);
    // Qt's default page step of 10 would jump half the range on one click in the groove.
    m_slider->setPageStep(1);
    m_slider->setFixedWidth(kSliderWidth);
    m_slider->setFocusPolicy(Qt::NoFocus);
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        // Only the user's moves write; following the store sets the value with signals blocked.
        m_densityStore.setRatio(static_cast<double>(step) / kDensitySteps);
    });
    densityRow->addWidget(m_slider, 0, Qt::AlignVCenter);
    m_value = caption(this);
    // A fixed width keeps the row from shifting as the numbers in the text grow or shrink.
    m_value->setFixedWidth(kValueWidth);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    densityRow->addWidget(m_value, 0, Qt::AlignVCenter);
    densityRow->addStretch(1);
    appearance->addLayout(densityRow);
    column->addLayout(appearance);

    // Language.
    auto* language = new QVBoxLayout;
    language->setSpacing(kBlockSpacing);
    language->addWidget(SettingsRows::headline(this, t("lang.label")));
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("languagePicker"));
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_language->setMaximumWidth(kPickerMaxWidth);
    m_language->setFocusPolicy(Qt::NoFocus);
    // Each entry carries its tag as item data; selectLanguage() and syncLanguage() go by that tag,
    // so the visible titles and the order can change freely.
    m_language->addItem(m_languageStore.systemEntryTitle(), QString::fromLatin1(LanguageStore::kSystemChoice));
    for (AppLanguage lang : AppLanguages::allCases())
        m_language->addItem(AppLanguages::nativeName(lang), AppLanguages::rawValue(lang));
    // QComboBox emits activated for the user's choice and not for setCurrentIndex(), so the
    // syncLanguage() call inside cannot trigger this handler again.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        selectLanguage(m_languageStore, m_language->itemData(index).toString());
        // The choice takes effect at the next start: the picker keeps showing the one in use.
        syncLanguage();
    });
    language->addWidget(m_language, 0, Qt::AlignLeft);
    column->addLayout(language);
}

void GeneralSettingsTab::syncTheme() { m_theme->setCurrentIndex(ThemeModes::allCases().indexOf(m_themeStore.mode())); }

void GeneralSettingsTab::syncSkin()
{
    m_skin->setCurrentIndex(CanvasSkinKinds::allCases().indexOf(m_skinStore.effective()));
}

void GeneralSettingsTab::syncDensity()
{
    const double ratio = m_densityStore.ratio();
    {
        // Without the blocker the rounded step would be written back over the stored ratio: 0.33 *
        // 20 = 6.6 sets step 7, and the handler would store 0.35. The inner braces end the
        // blocking as soon as the value is set.
        const QSignalBlocker quiet(m_slider);
        // A ratio under 0.025 rounds to 0, which QSlider raises to its minimum of 1.
        m_slider->setValue(static_cast<int>(std::lround(ratio * kDensitySteps)));
    }
    // The percentage comes from the stored ratio and not from the slider, so 0.33 reads as 33
    // although the handle stands on step 7.
    const long percent = std::lround(ratio * 100);
    m_value->setText(L10n::t(QStringLiteral("skin.densityValue"),
                             {QString::number(percent), QString::number(m_densityStore.visibleCount(m_tagCount))},
                             m_lang));
}

void GeneralSettingsTab::syncLanguage()
{
    // A tag that matches no entry makes findData() return -1, which leaves the picker with nothing
    // selected.
    m_language->setCurrentIndex(m_language->findData(languageSelection(m_languageStore)));
}
