// The first-run guide over the real language, tag-weight and engine-settings stores, with the
// in-memory secret store of the test's home and a relaunch question that answers "later".
#include "../app/FakeStores.h"

#include "TempHome.h"

#include "main/OnboardingView.h"

#include "app/AppAppearance.h"
#include "engines/AIEngineType.h"
#include "engines/LLMSettingsStore.h"
#include "foundation/Defaults.h"
#include "MemorySecretStore.h"
#include "l10n/LanguageStore.h"
#include "settings/LocalEngineSection.h"
#include "tagging/TagWeightSettingsView.h"
#include "tagging/TagWeightStore.h"
#include "widgets/StyleKit.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const QString kKeyItem = QStringLiteral("plivet.llm.apiKey");

// Each test opens the guide, works its buttons and fields as a user would, and then reads the
// stores behind it to see what was kept. The stores are set up before the view is built, and the
// view is dropped before they are reset. The callback given to the guide only counts, so a test
// can tell that it ended, and that it ended once.
class OnboardingViewTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The choice is written before the store is built, so that the store starts in English
        // whatever the system's language is.
        Defaults::shared().setString(QString::fromLatin1(LanguageStore::kChoiceKey), u("en"));
        language = std::make_unique<LanguageStore>();
        language->setRelaunchOffer(offer);
        // A runtime is chosen already: the local section asks no server which one to take.
        Defaults::shared().setString(u("plivet.local.chatRuntime"), u("mlx"));
        LLMSettingsStore::resetShared();
    }
    void TearDown() override
    {
        // The view was built on the shared settings store, so it has to go before that store is
        // reset.
        view.reset();
        LLMSettingsStore::resetShared();
    }
    OnboardingView& open()
    {
        view = std::make_unique<OnboardingView>(*language, TagWeightStore::shared(), LLMSettingsStore::shared(),
                                                [this] { ++finished; });
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // A stored key, written while the secret store still works.
    void storeKey(const QString& key)
    {
        LLMSettings settings = LLMSettingsStore::shared().settings();
        settings.apiKey = key;
        ASSERT_TRUE(LLMSettingsStore::shared().save(settings));
    }
    void toEngineStep()
    {
        // Counts on a freshly opened guide: two presses lead from step 0 to step 2.
        QTest::mouseClick(view->nextButton(), Qt::LeftButton);
        QTest::mouseClick(view->nextButton(), Qt::LeftButton);
        ASSERT_EQ(view->step(), OnboardingView::engineStep);
    }
    // The cast is unchecked and holds only while the test's home has its in-memory store installed
    // as the shared one.
    static MemorySecretStore& secrets() { return static_cast<MemorySecretStore&>(SecretStore::shared()); }
    QString storedKey() const { return secrets().items().value(kKeyItem); }
    // Which dots of the footer are drawn in the accent colour.
    QList<bool> highlightedDots() const
    {
        const QImage image = view->progressDots()->grab().toImage();
        const QColor accent = StyleKit::accent(view->progressDots()->palette());
        QList<bool> out;
        for (int i = 0; i < 4; ++i) {
            // The dots are sampled at x = 3, 14, 25 and 36 with y = 3, in logical pixels. The
            // grabbed image is in device pixels, hence the factor: at a ratio of 2 the second dot
            // is read at (28, 6).
            const QPoint centre = QPoint(i * 11 + 3, 3) * image.devicePixelRatio();
            out.append(image.pixelColor(centre) == accent);
        }
        return out;
    }

    // Records each relaunch question, so a test can count how often the user would have been
    // asked.
    std::shared_ptr<RecordingRelaunchOffer> offer = std::make_shared<RecordingRelaunchOffer>();
    std::unique_ptr<LanguageStore> language;
    // Declared after the language store it refers to, and therefore destroyed before it.
    std::unique_ptr<OnboardingView> view;
    int finished = 0;
};

TEST_F(OnboardingViewTest, ReturnWalksTheStepsBackStopsOnlyAtTheFirst)
{
    open();
    EXPECT_EQ(view->size(), OnboardingView::kSize);
    const struct {
        int step;
        const char* next;
        QList<bool> dots;
    } steps[] = {
        {0, "Next", {true, false, false, false}},
        {1, "Next", {false, true, false, false}},
        {2, "Next", {false, false, true, false}},
        {3, "Get started", {false, false, false, true}},
    };
    // Return is pressed on steps 0, 1 and 2 only. On the last step it would end the guide, so the
    // loop stops there with the count of finishes still at 0.
    for (const auto& s : steps) {
        ASSERT_EQ(view->step(), s.step);
        EXPECT_EQ(view->pages()->currentIndex(), s.step);
        EXPECT_EQ(view->backButton()->isEnabled(), s.step > 0) << s.step;
        EXPECT_EQ(view->nextButton()->text(), u(s.next));
        EXPECT_EQ(highlightedDots(), s.dots) << s.step;
        // Return is Next, also in the key field.
        if (s.step < 3) QTest::keyClick(s.step == 2 ? static_cast<QWidget*>(view->keyField()) : view.get(), Qt::Key_Return);
    }
    EXPECT_EQ(finished, 0);

    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    EXPECT_EQ(view->step(), 2);
    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    // The press before this one led from step 2 back to step 3, so this Return falls on the last
    // step and ends the guide.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(finished, 1);
}

TEST_F(OnboardingViewTest, SkipOnTheFirstStepStoresNothing)
{
    open();
    // Cloud is shown as the engine although nothing has been chosen; the checks below make sure
    // that this default is not written down as if it were a choice.
    EXPECT_EQ(view->engineRaw(), u("cloud"));
    QTest::mouseClick(view->skipButton(), Qt::LeftButton);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(Defaults::shared().contains(AIEngineTypes::choiceKey()));
    EXPECT_TRUE(secrets().items().isEmpty());
}

// The table pairs the key stored beforehand with what is typed, and says whether the guide should
// write at all. A null typed text leaves the field alone, while u("") is empty but not null and
// clears it. Clearing must not delete the stored key, and choosing the local engine must not lose
// a key typed before.
TEST_F(OnboardingViewTest, TheKeyIsStoredTrimmedAndNeverOverwrittenByNothingOrItself)
{
    const struct {
        const char* name;
        QString stored;     // before the guide opens
        QString typed;      // the field's text when the guide ends (null: left as it opened)
        bool switchToLocal;
        QString expected;   // stored afterwards
        bool saved;         // whether the guide stored anything
    } cases[] = {
        {"typed with blanks", {}, u(" \tsk-test-1 \n"), false, u("sk-test-1"), true},
        {"typed, then the local engine chosen", {}, u("sk-test-2"), true, u("sk-test-2"), true},
        {"the stored key as it opened", u("sk-old"), {}, false, u("sk-old"), false},
        {"the stored key typed again", u("sk-old"), u(" sk-old "), false, u("sk-old"), false},
        {"the field emptied", u("sk-old"), u(""), false, u("sk-old"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the case before may have left writes refused, so they are allowed
        // again first, then the old key is removed, and only then is the settings store reset so
        // that it does not keep the earlier key.
        secrets().setFailWrites(false);
        secrets().remove(kKeyItem);
        LLMSettingsStore::resetShared();
        if (!c.stored.isNull()) storeKey(c.stored);
        open();
        // With no stored key this compares a null string with the empty draft, which QString
        // treats as equal.
        EXPECT_EQ(view->apiKeyDraft(), c.stored);
        toEngineStep();
        if (!c.typed.isNull()) view->keyField()->setText(c.typed);
        if (c.switchToLocal) QTest::mouseClick(view->localChoice(), Qt::LeftButton);
        // A save from here on would be refused, and the guide would say so.
        if (!c.saved) secrets().setFailWrites(true);
        // The first press leaves the engine step and the second ends the guide, so a save at
        // either point is covered. In the cases that should store nothing, writes are refused by
        // now, and a missing error therefore means that no save was tried.
        QTest::mouseClick(view->nextButton(), Qt::LeftButton);
        QTest::mouseClick(view->nextButton(), Qt::LeftButton);
        EXPECT_FALSE(view->keySaveError().has_value());
        EXPECT_EQ(storedKey(), c.expected);
        // The secret store and the settings read through the shared store have to agree, not just
        // one of them.
        EXPECT_EQ(LLMSettingsStore::shared().settings().apiKey, c.expected);
    }
}

TEST_F(OnboardingViewTest, ARefusedKeyIsSaidUnderTheFieldAndNotReportedAsStored)
{
    secrets().setFailWrites(true);
    open();
    toEngineStep();
    EXPECT_FALSE(view->keyErrorText()->isVisible());
    QTest::keyClicks(view->keyField(), u("sk-secret-9"));
    // A refused save does not hold the user back: the guide moves on to the last step and keeps
    // the error for when the field is seen again.
    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(view->keySaveError().has_value());
    EXPECT_TRUE(view->keySaveError()->startsWith(u("The API key could not be saved")));
    // The message is shown on screen, so it must not contain the key.
    EXPECT_FALSE(view->keySaveError()->contains(u("sk-secret-9")));
    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    // Visible only now, because the text lies on the engine step, and that page was hidden while
    // the last step was shown.
    EXPECT_TRUE(view->keyErrorText()->isVisible());
    EXPECT_EQ(view->keyErrorText()->text(), *view->keySaveError());
    EXPECT_TRUE(secrets().items().isEmpty());

    // Once the keyring answers, the next save goes through and the text goes.
    secrets().setFailWrites(false);
    // Replaces the whole text; typing would have added to the refused key still in the field.
    view->keyField()->setText(u("sk-secret-10"));
    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    EXPECT_FALSE(view->keySaveError().has_value());
    EXPECT_EQ(storedKey(), u("sk-secret-10"));
}

TEST_F(OnboardingViewTest, TheEngineChoiceIsStoredTheMomentItIsPicked)
{
    open();
    toEngineStep();
    EXPECT_TRUE(view->cloudChoice()->isChecked());
    EXPECT_TRUE(view->keyField()->isVisible());
    EXPECT_EQ(view->keyField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(view->localArea()->isVisible());
    // The local section is not built until the local engine is picked, so it is null here even
    // though its scroll area exists.
    EXPECT_EQ(view->localSection(), nullptr);

    QTest::mouseClick(view->localChoice(), Qt::LeftButton);
    // Read straight after the click, without Next: leaving the guide at this point would keep the
    // choice.
    EXPECT_EQ(AIEngineTypes::storedChoiceRaw(), u("local"));
    EXPECT_FALSE(view->keyField()->isVisible());
    ASSERT_NE(view->localSection(), nullptr);
    EXPECT_TRUE(view->localSection()->isVisible());
    EXPECT_EQ(view->localArea()->widget(), view->localSection());
    // The section sits in a scroll area with a capped height, so a long section scrolls and does
    // not push the sheet beyond its size.
    EXPECT_LE(view->localArea()->height(), OnboardingView::kLocalSectionMaxHeight);

    QTest::mouseClick(view->cloudChoice(), Qt::LeftButton);
    EXPECT_EQ(AIEngineTypes::storedChoiceRaw(), u("cloud"));
    EXPECT_TRUE(view->keyField()->isVisible());
}

TEST_F(OnboardingViewTest, TheLanguagePickerRecordsTheChoiceButShowsTheLanguageInEffect)
{
    open();
    QComboBox* picker = view->languagePicker();
    QStringList values;
    for (int i = 0; i < picker->count(); ++i) values.append(picker->itemData(i).toString());
    // The item data carries the raw values that get stored, with the system's language first; the
    // visible texts are names such as the one checked next.
    EXPECT_EQ(values, (QStringList{u("system"), u("en"), u("ja"), u("zhHans"), u("zhHant"), u("es"), u("pt"), u("fr"),
                                   u("de"), u("ko")}));
    EXPECT_EQ(picker->itemText(2), u("日本語"));
    EXPECT_EQ(view->languageSelection(), u("en"));
    EXPECT_EQ(picker->currentData().toString(), u("en"));

    // The question is answered with "later", so Japanese is only noted as pending. English stays
    // in effect, and the picker goes on showing it.
    view->setLanguageSelection(u("ja"));
    EXPECT_EQ(offer->asked.size(), 1);
    EXPECT_EQ(Defaults::shared().string(QString::fromLatin1(LanguageStore::kPendingKey)), u("ja"));
    EXPECT_EQ(picker->currentData().toString(), u("en"));
    // A value that is not in the list is ignored: no second question is asked.
    view->setLanguageSelection(u("klingon"));
    EXPECT_EQ(offer->asked.size(), 1);
}

// Two languages, two appearances and four steps make sixteen checks. Appearance and language are
// set before the guide is opened, so each round builds a new one under them.
TEST_F(OnboardingViewTest, EveryStepFitsTheSheetInEnglishAndJapaneseLightAndDark)
{
    // Saved for a look when PLIVET_SCREENSHOT_DIR is set; that every step fits is checked always.
    const QString dir = qEnvironmentVariable("PLIVET_SCREENSHOT_DIR");
    for (const AppLanguage lang : {AppLanguage::en, AppLanguage::ja}) {
        for (const bool dark : {false, true}) {
            AppAppearance::apply(dark);
            Defaults::shared().setString(QString::fromLatin1(LanguageStore::kChoiceKey), AppLanguages::rawValue(lang));
            language = std::make_unique<LanguageStore>();
            open();
            for (int step = 0; step < 4; ++step) {
                // Choosing the local engine brings its section onto the page, so that its height
                // is part of what is measured.
                if (step == OnboardingView::engineStep) QTest::mouseClick(view->localChoice(), Qt::LeftButton);
                // Lets pending layout work run before the minimum size is read.
                QCoreApplication::processEvents();
                // The minimum the layout asks for is compared, not the window's height: the window
                // keeps its size even when its contents are squeezed.
                EXPECT_LE(view->layout()->totalMinimumSize().height(), OnboardingView::kSize.height())
                    << AppLanguages::rawValue(lang).toStdString() << " step " << step;
                if (!dir.isEmpty())
                    view->grab().save(QStringLiteral("%1/onboarding-%2-%3-%4.png")
                                          .arg(dir, AppLanguages::rawValue(lang), dark ? u("dark") : u("light"))
                                          .arg(step));
                if (step < 3) QTest::mouseClick(view->nextButton(), Qt::LeftButton);
            }
            // The next round replaces the language store, and this view still refers to the
            // present one.
            view.reset();
        }
    }
    // The appearance applies to the whole application, so it is set back to light for the tests
    // that follow.
    AppAppearance::apply(false);
}

}  // namespace
