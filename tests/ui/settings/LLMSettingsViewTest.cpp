/*
 * Drives the settings window with mouse and key events, then checks what it shows, what reaches
 * the shared stores and what a fake model server was asked. Tests first put their starting values
 * into the stores, then open the window through the fixture, which holds one window at a time
 * along with the server, the recorded links and the recorded relaunch questions. The stores are
 * shared by the whole process, so the fixture resets the model settings around each test. Work
 * that needs layout or the network is awaited by running the event loop.
 */
#include "settings/AIEngineTab.h"
#include "settings/GeneralSettingsTab.h"
#include "settings/LLMSettingsView.h"
#include "settings/LocalEngineSection.h"

#include "app/AppAppearance.h"
#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasSkinStore.h"
#include "dreams/CapsuleButton.h"
#include "engines/AIEngineType.h"
#include "engines/CloudSettingsDraft.h"
#include "engines/LLMProviderPreset.h"
#include "engines/LLMSettingsStore.h"
#include "foundation/Defaults.h"
#include "MemorySecretStore.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "shell/ThemeStore.h"
#include "tagging/TagWeightSettingsView.h"
#include "widgets/AdaptiveGridLayout.h"
#include "widgets/BusySpinner.h"
#include "widgets/SegmentedControl.h"

#include "../app/FakeStores.h"
#include "../../core/engines/Await.h"
#include "FakeModelServer.h"
#include "LocalEngineSettings.h"
#include "TempHome.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Response = FakeModelServer::Response;
using Tab = LLMSettingsView::Tab;

QString u(const char* s) { return QString::fromUtf8(s); }
// The language defaults to English, so texts compared through this helper match a window opened in
// English.
QString t(const char* key, const QStringList& args = {}, AppLanguage lang = AppLanguage::en)
{
    return L10n::t(QString::fromLatin1(key), args, lang);
}

// The cast is not checked: the shared secret store must already be the in-memory one when this is
// called.
MemorySecretStore& secrets() { return static_cast<MemorySecretStore&>(SecretStore::shared()); }

// Starts from the settings in force, so fields not named here keep their values. Call it before
// open(), so that the window's draft begins with these values.
void storeCloud(const QString& base, const QString& key, const QString& model, bool custom = false)
{
    LLMSettings s = LLMSettingsStore::shared().settings();
    s.baseURL = base;
    s.apiKey = key;
    s.model = model;
    s.usesCustomEndpoint = custom;
    LLMSettingsStore::shared().save(s);
}

class LLMSettingsViewTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        LLMSettingsStore::resetShared();
        // Language changes put their relaunch question to this object, which records it, so a test
        // can count the questions.
        offer = std::make_shared<RecordingRelaunchOffer>();
        LanguageStore::shared().setRelaunchOffer(offer);
    }
    void TearDown() override
    {
        // The window goes first, so that none is alive while the stores it works with are reset.
        // The language store outlives the fixture and has to give up this test's offer.
        view.reset();
        LanguageStore::shared().setRelaunchOffer(nullptr);
        LLMSettingsStore::resetShared();
    }

    // Shows a new window and waits until it is on screen, as the simulated clicks need. The new
    // window is built before the assignment destroys the old one; a test that needs the old one
    // gone first calls view.reset(). References taken from an earlier window are invalid after
    // this call.
    LLMSettingsView& open(int tagCount = 12, AppLanguage lang = AppLanguage::en)
    {
        view = std::make_unique<LLMSettingsView>(tagCount, lang);
        // Links are collected in opened instead of being handed to a browser.
        view->setLinkOpener([this](const QUrl& url) { opened.append(url); });
        view->show();
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // The segments are parts of a single widget, so the click is aimed at the centre of the wanted
    // segment's rectangle.
    static void click(SegmentedControl* picker, int index)
    {
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
    }
    // Switches to the tab before returning it, because its fields and buttons must be visible to
    // take clicks and keys.
    AIEngineTab& ai()
    {
        view->setTab(Tab::ai);
        return *view->aiTab();
    }
    // Finds a chip by its preset id, which does not depend on the translated title. The result is
    // null for an unknown id, and callers use it unchecked.
    CapsuleButton* chip(const QString& id) const
    {
        for (CapsuleButton* c : view->aiTab()->chips())
            if (c->property("presetId").toString() == id) return c;
        return nullptr;
    }
    // Asks whether the widget would be visible if its window were. A widget on a hidden tab
    // therefore counts as not shown, even when it is not hidden itself.
    static bool shown(const QWidget* w) { return w->isVisibleTo(w->window()); }

    FakeModelServer server;
    std::unique_ptr<LLMSettingsView> view;
    std::shared_ptr<RecordingRelaunchOffer> offer;
    QList<QUrl> opened;
};

TEST(LLMSettingsViewHeight, FollowsTheVisibleScreenWithinBounds)
{
    // The height is the visible height less 120, held between 560 and 900: 1000 gives 880, 679
    // would give 559 and becomes 560, 1200 stops at 900. With no known screen it is 880, as for a
    // visible height of 1000.
    const std::pair<std::optional<int>, int> cases[] = {{600, 560}, {679, 560}, {1000, 880}, {1020, 900},
                                                        {1200, 900}, {std::nullopt, 880}};
    for (const auto& [visible, height] : cases) EXPECT_EQ(LLMSettingsView::windowHeight(visible), height);
}

TEST_F(LLMSettingsViewTest, ASheetThatOpensOnGeneralWithTestOnlyOnTheAITab)
{
    LLMSettingsView& v = open();
    EXPECT_EQ(v.width(), 540);
    EXPECT_EQ(v.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(v.saveButton()->isDefault());
    EXPECT_EQ(v.tabPicker()->items(), (QStringList{u("General"), u("Tags"), u("AI Engine")}));
    EXPECT_EQ(v.tab(), Tab::general);
    EXPECT_EQ(v.tabPicker()->currentIndex(), 0);
    EXPECT_EQ(v.cancelButton()->text(), u("Cancel"));

    // The window already stands on General, so the steps begin with another tab and come back to
    // General last; that way each click is a real change.
    const std::tuple<int, Tab, bool> steps[] = {{1, Tab::tags, false}, {2, Tab::ai, true}, {0, Tab::general, false}};
    for (const auto& [index, tab, test] : steps) {
        click(v.tabPicker(), index);
        EXPECT_EQ(v.tab(), tab);
        EXPECT_EQ(shown(v.testButton()), test);
        EXPECT_EQ(shown(v.generalTab()), tab == Tab::general);
        EXPECT_EQ(shown(v.tagsTab()), tab == Tab::tags);
        EXPECT_EQ(shown(v.aiTab()), tab == Tab::ai);
    }

    // Every opening is a fresh window on General.
    v.setTab(Tab::ai);
    v.reject();
    // From here on v refers to a destroyed window, since open() replaces it.
    EXPECT_EQ(open().tab(), Tab::general);
}

TEST_F(LLMSettingsViewTest, TheDensityRowCountsTheTagsShown)
{
    struct Case {
        int tags;
        double ratio;
        const char* total;
        const char* value;
    };
    // The count is tags times ratio, rounded, and at least one when there are tags: 5 * 0.5 = 2.5
    // shows 3, 3 * 0.05 = 0.15 is raised to 1, 40 * 0.35 shows 14, and no tags show 0.
    const Case cases[] = {{0, 0.5, "0 tag kinds", "50% · 0 shown"},
                          {5, 0.5, "5 tag kinds", "50% · 3 shown"},
                          {3, 0.05, "3 tag kinds", "5% · 1 shown"},
                          {40, 0.35, "40 tag kinds", "35% · 14 shown"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        CanvasDensityStore::shared().setRatio(c.ratio);
        GeneralSettingsTab* general = open(c.tags).generalTab();
        EXPECT_EQ(general->densityTotal()->text(), u(c.total));
        EXPECT_EQ(general->densityValue()->text(), u(c.value));
        EXPECT_EQ(general->densitySlider()->value(), qRound(c.ratio * GeneralSettingsTab::kDensitySteps));
    }

    // A step of the slider stores the ratio and the row follows.
    GeneralSettingsTab* general = view->generalTab();
    EXPECT_EQ(general->densitySlider()->width(), 190);
    // The last case left 40 tags at 0.35. One step adds 0.05, so the ratio becomes 0.4 and 40 *
    // 0.4 = 16 tags are shown.
    general->densitySlider()->triggerAction(QSlider::SliderSingleStepAdd);
    // The fallback of -1 makes a missing entry fail the comparison.
    EXPECT_DOUBLE_EQ(Defaults::shared().number(u("canvas.tagRatio")).value_or(-1), 0.4);
    EXPECT_EQ(general->densityValue()->text(), u("40% · 16 shown"));
}

TEST_F(LLMSettingsViewTest, AppearanceSkinAndLanguageGoToTheirStores)
{
    GeneralSettingsTab* general = open().generalTab();
    click(general->themePicker(), 1);
    EXPECT_EQ(ThemeStore::shared().mode(), ThemeMode::dark);
    EXPECT_EQ(Defaults::shared().string(u("plivet.themeMode")), u("dark"));
    // The theme store is shared with other tests, so the dark mode is not left in place.
    click(general->themePicker(), 0);

    // The skin already chosen stores nothing; another one is stored.
    ASSERT_EQ(CanvasSkinStore::shared().effective(), CanvasSkinKind::bubble);
    click(general->skinPicker(), 0);
    // The stored string is optional; false means that no entry was written, not that it is empty.
    EXPECT_FALSE(Defaults::shared().string(u("canvas.skin")));
    click(general->skinPicker(), 1);
    EXPECT_EQ(Defaults::shared().string(u("canvas.skin")), u("marquee"));
    EXPECT_EQ(general->skinPicker()->currentIndex(), 1);

    // The system entry, then the nine languages by their own names.
    QComboBox* picker = general->languagePicker();
    ASSERT_EQ(picker->count(), 10);
    EXPECT_EQ(picker->itemText(0), LanguageStore::shared().systemEntryTitle());
    EXPECT_EQ(picker->itemData(0).toString(), u("system"));
    EXPECT_EQ(picker->itemText(2), u("日本語"));
    EXPECT_EQ(picker->itemData(9).toString(), u("ko"));
    const QString inUse = GeneralSettingsTab::languageSelection(LanguageStore::shared());
    EXPECT_EQ(picker->currentData().toString(), inUse);

    // What is in effect already asks nothing.
    const int current = picker->currentIndex();
    // Emits the signal that a user's choice sends. Setting the index from code would not send it,
    // and emitting the signal does not itself move the index.
    picker->activated(current);
    EXPECT_TRUE(offer->asked.isEmpty());
    EXPECT_FALSE(Defaults::shared().string(u("appLanguagePending")));

    // Another language is kept for the next start and offers the relaunch; the picker keeps
    // showing the language in use.
    const int other = LanguageStore::shared().language() == AppLanguage::fr ? 8 : 7;
    // The entry must differ from the language in use, or nothing would be asked; that is why
    // French moves the choice from entry 7 to entry 8.
    picker->activated(other);
    EXPECT_EQ(offer->asked.size(), 1);
    EXPECT_EQ(Defaults::shared().string(u("appLanguagePending")), picker->itemData(other).toString());
    EXPECT_EQ(picker->currentData().toString(), inUse);

    // A tag that names no language is ignored.
    GeneralSettingsTab::selectLanguage(LanguageStore::shared(), u("klingon"));
    // Still the one question from the choice above.
    EXPECT_EQ(offer->asked.size(), 1);
}

TEST_F(LLMSettingsViewTest, TheEngineChoiceIsStoredAtOnceAndPicksTheBlocks)
{
    open();
    AIEngineTab& tab = ai();
    // Nothing has been stored yet, so this is the default choice.
    EXPECT_EQ(tab.engineRaw(), u("cloud"));
    EXPECT_EQ(tab.enginePicker()->items(), (QStringList{u("Cloud API"), u("Local offline")}));
    EXPECT_TRUE(shown(tab.cloudBlocks()));
    EXPECT_TRUE(shown(tab.hintText()));
    EXPECT_FALSE(shown(tab.localSection()));

    click(tab.enginePicker(), 1);
    EXPECT_EQ(AIEngineTypes::storedChoiceRaw(), u("local"));
    EXPECT_TRUE(shown(tab.localSection()));
    EXPECT_TRUE(tab.localSection()->model()->isShown());
    EXPECT_FALSE(shown(tab.cloudBlocks()));
    EXPECT_FALSE(shown(tab.hintText()));
    EXPECT_TRUE(shown(view->testButton()));  // the test stays, for the cloud draft
    // The local section is not probing while another tab is shown.
    view->setTab(Tab::general);
    EXPECT_FALSE(tab.localSection()->model()->isShown());

    // A stored value that is neither shows neither.
    view.reset();
    // The stored word is matched with its case, so "Local" is not "local". No segment is then
    // selected, which the picker reports as index -1.
    AIEngineTypes::setStoredChoiceRaw(u("Local"));
    open();
    AIEngineTab& other = ai();
    EXPECT_EQ(other.enginePicker()->currentIndex(), -1);
    EXPECT_FALSE(shown(other.cloudBlocks()));
    EXPECT_FALSE(shown(other.localSection()));
}

TEST_F(LLMSettingsViewTest, ChipsKeyLinkAndTheFourModelForms)
{
    // This address belongs to a preset, and that is how the window knows which chip to mark as
    // selected.
    storeCloud(u("https://api.openai.com/v1"), u("sk-openai-12345"), u("gpt-4o"));
    open();
    AIEngineTab& tab = ai();

    // Fourteen chips in table order, in equal columns of at least 118 pixels.
    QStringList titles;
    for (CapsuleButton* c : tab.chips()) titles.append(c->text());
    ASSERT_EQ(titles.size(), 14);
    EXPECT_EQ(titles.first(), u("Groq Free"));
    EXPECT_EQ(titles.at(12), u("Local Ollama"));
    EXPECT_EQ(titles.last(), u("Custom"));
    QWidget* grid = tab.chips().first()->parentWidget();
    const int columns = AdaptiveGridLayout::columnCount(grid->width(), 118, 8);
    EXPECT_GE(columns, 3);
    // With the chips laid out row by row, the one at index columns starts the second row, at the
    // left edge.
    EXPECT_EQ(tab.chips().at(columns)->x(), 0);
    // A column is what the gaps leave, divided evenly in whole pixels. A grid 500 wide with 4
    // columns gives (500 - 24) / 4 = 119, so the second chip starts at 119 + 8 = 127.
    EXPECT_EQ(tab.chips().at(1)->x(), (grid->width() - 8 * (columns - 1)) / columns + 8);
    // As high as its rows once laid out: no empty band under the chips, none cut off.
    QTest::qWait(50);
    // Division rounded up, so a last row that is only partly filled counts too: 14 chips in 4
    // columns give 17 / 4 = 4 rows.
    const int rows = (14 + columns - 1) / columns;
    // QRect::bottom() is the last row of pixels inside the rectangle, so the height is one more.
    EXPECT_EQ(grid->height(), tab.chips().last()->geometry().bottom() + 1);
    EXPECT_EQ(tab.chips().last()->y(), (rows - 1) * (tab.chips().first()->height() + 8));
    // The body scrolls only as far as the tab reaches: the narrow grid's height holds nothing open.
    QWidget* content = view->body()->widget();
    // The content ends 24 pixels below the tab, but is at least as high as the viewport, so a
    // short tab still fills it.
    EXPECT_EQ(content->height(), qMax(tab.geometry().bottom() + 1 + 24, view->body()->viewport()->height()));
    EXPECT_TRUE(chip(u("openai"))->property("selected").toBool());
    EXPECT_FALSE(chip(u("groq"))->property("selected").toBool());

    EXPECT_EQ(tab.keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(tab.keyField()->text(), u("sk-openai-12345"));
    ASSERT_TRUE(shown(tab.keyPageLink()));
    QTest::mouseClick(tab.keyPageLink(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u("https://platform.openai.com/api-keys"))});

    // Nothing listed yet (the vendor is out of reach here): the picker offers the suggestions,
    // the current model first.
    ASSERT_TRUE(shown(tab.modelPicker()));
    EXPECT_EQ(tab.modelPicker()->currentText(), u("gpt-4o"));
    EXPECT_EQ(tab.modelPicker()->itemText(0), u("gpt-4o-mini"));
    tab.modelPicker()->activated(3);
    EXPECT_EQ(view->draft()->draft().model, u("gpt-4.1"));

    // Custom: a typed model, no refresh, no link, its own hint and status.
    QTest::mouseClick(chip(u("custom")), Qt::LeftButton);
    EXPECT_TRUE(chip(u("custom"))->property("selected").toBool());
    EXPECT_TRUE(shown(tab.customModelField()));
    EXPECT_FALSE(shown(tab.modelPicker()));
    EXPECT_FALSE(shown(tab.refreshButton()));
    EXPECT_FALSE(shown(tab.keyPageLink()));
    EXPECT_EQ(tab.urlField()->placeholderText(), t("llm.placeholderURLCustom"));
    EXPECT_EQ(tab.addressHint()->text(), t("llm.customHint"));
    EXPECT_EQ(tab.statusText()->text(), t("llm.customHint"));
    // The key of the preset left behind is not carried over to the custom endpoint.
    EXPECT_TRUE(tab.keyField()->text().isEmpty());

    QTest::keyClicks(tab.customModelField(), u("m1"));
    EXPECT_EQ(view->draft()->draft().model, u("m1"));

    // Groq with nothing stashed asks for its key.
    QTest::mouseClick(chip(u("groq")), Qt::LeftButton);
    EXPECT_EQ(tab.statusText()->text(), t("llm.needGroqKey"));
    EXPECT_EQ(tab.urlField()->text(), u("https://api.groq.com/openai/v1"));

    // An address of no preset, no model and nothing listed: a free field with its hint.
    tab.urlField()->selectAll();
    // With the old address selected, the first typed character replaces it. The characters arrive
    // one by one, so the draft passes through unfinished addresses.
    QTest::keyClicks(tab.urlField(), u("https://models.example.org/v1"));
    // The model has to be cleared as well, since the free field is for a draft that has neither a
    // model nor a list.
    view->draft()->setModel(QString());
    EXPECT_TRUE(shown(tab.freeModelBlock()));
    EXPECT_EQ(tab.freeModelField()->placeholderText(), t("llm.placeholderModel"));
    EXPECT_FALSE(shown(tab.keyPageLink()));
    EXPECT_FALSE(shown(tab.addressHint()));

    // A loopback address lists through the local server's stand-in key; while it runs, the
    // waiting row shows.
    server.on("GET", "/v1/models", [](const FakeModelServer::Request&) {
        Response r = modelList({"llama3.2", "qwen2.5:7b"});
        // Holds the answer back long enough for the loading row to be seen before the list
        // replaces it.
        r.delayMs = 300;
        return r;
    });
    tab.urlField()->selectAll();
    QTest::keyClicks(tab.urlField(), server.url("/v1"));
    EXPECT_EQ(tab.addressHint()->text(), t("llm.ollamaHint"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(tab.loadingRow()); }, 2000));
    EXPECT_TRUE(tab.loadingRow()->findChild<BusySpinner*>()->isSpinning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(tab.modelPicker()); }, 3000));
    // The address was typed character by character, yet the server sees a single listing request.
    EXPECT_EQ(server.requests("/v1/models").size(), 1);
    EXPECT_EQ(server.requests("/v1/models").first().header("Authorization"), "Bearer ollama");
    // The draft's model was cleared above, so the picker settles on the first model listed.
    EXPECT_EQ(tab.modelPicker()->currentText(), u("llama3.2"));
}

TEST_F(LLMSettingsViewTest, TestConnectionShowsTheReplyAsPlainTextAndSaveCloses)
{
    server.on("GET", "/v1/models", modelList({"m-a"}));
    // The reply contains markup so that the check below can tell plain text from rich text: the
    // tags must appear as typed.
    server.on("POST", "/v1/chat/completions", chatReply(u("<b>pong</b>")));
    storeCloud(cloudBase(server), u("sk-local-test-1"), u("m-a"), true);
    open();
    AIEngineTab& tab = ai();
    ASSERT_TRUE(view->testButton()->isEnabled());
    QTest::mouseClick(view->testButton(), Qt::LeftButton);
    // Checked right after the click, before the event loop runs again, so the test state has to be
    // entered inside the click itself.
    EXPECT_TRUE(shown(view->testSpinner()));
    EXPECT_FALSE(view->testButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->draft()->testing(); }, 5000));
    EXPECT_FALSE(shown(view->testSpinner()));
    EXPECT_EQ(tab.statusText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(tab.statusText()->text(), t("llm.testOk", {u("<b>pong</b>")}));

    // A placeholder key on a cloud address cannot be tested.
    tab.keyField()->selectAll();
    // The blanks around the word must not make it pass for a key.
    QTest::keyClicks(tab.keyField(), u(" None "));
    EXPECT_FALSE(view->testButton()->isEnabled());

    tab.keyField()->selectAll();
    QTest::keyClicks(tab.keyField(), u("sk-saved-key-2"));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(view->result(), QDialog::Accepted);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(LLMSettingsStore::shared().settings().apiKey, u("sk-saved-key-2"));
    // The key is filed under the custom entry because the settings were stored with a custom
    // endpoint.
    EXPECT_EQ(secrets().items().value(u("plivet.llm.apiKey.custom")), u("sk-saved-key-2"));

    // Return in a field is Save.
    open();
    // A new dialog starts with result 0, so the Accepted below can come only from the Return key
    // and not from the earlier save.
    QLineEdit* key = ai().keyField();
    key->selectAll();
    QTest::keyClicks(key, u("sk-returned-key-3"));
    // The line edit leaves Return unhandled, and QDialog then presses its default button, which is
    // Save.
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(view->result(), QDialog::Accepted);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(LLMSettingsStore::shared().settings().apiKey, u("sk-returned-key-3"));
}

TEST_F(LLMSettingsViewTest, ARefusedKeyKeepsTheWindowOpen)
{
    open();
    view->draft()->setApiKey(u("sk-would-be-lost"));
    // Turned on after the draft has the key, so the failure comes when Save tries to store it.
    secrets().setFailWrites(true);
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(view->isVisible());
    EXPECT_NE(view->result(), QDialog::Accepted);
    // The window was opened on General; the failed save moves it to the AI tab, where the status
    // line carries the message.
    EXPECT_EQ(view->tab(), Tab::ai);
    EXPECT_TRUE(shown(view->aiTab()->statusText()));
    // The message has a variable part. The expected text is built with an empty one and cut at the
    // first "(", so just the fixed beginning is compared.
    EXPECT_TRUE(view->aiTab()->statusText()->text().startsWith(t("llm.keySaveFailed", {u("")}).section(u("("), 0, 0)));

    // The key is kept nowhere else.
    EXPECT_TRUE(secrets().items().isEmpty());
    // Reads the raw file, so the key would be found under whatever name it had been stored.
    QFile defaults(Defaults::shared().filePath());
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_FALSE(defaults.readAll().contains("sk-would-be-lost"));

    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(LLMSettingsViewTest, OverAWindowTheHeightComesFromItsScreen)
{
    // Shown over a window, the sheet takes its height from that window's screen.
    QWidget window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Declared after its parent and so destroyed before it; in the other order the parent would
    // try to delete an object on the stack. The sheet is not shown, so its height must be set by
    // the constructor.
    LLMSettingsView sheet(3, &window);
    EXPECT_EQ(sheet.height(), LLMSettingsView::windowHeight(window.screen()->availableGeometry().height()));
    EXPECT_EQ(sheet.tagCount(), 3);
}

TEST_F(LLMSettingsViewTest, Screenshots)
{
    // The three tabs in English, Japanese and the dark appearance; the AI tab under each engine.
    server.on("GET", "/v1/models", modelList({"bge-m3:latest", "qwen2.5:7b", "llama3.2"}));
    saveLocalSettings(server.url("/v1"), u("openai"));
    storeCloud(u("https://api.groq.com/openai/v1"), QString(), u("openai/gpt-oss-20b"));
    // Without this variable no picture is written, but the rendering, the width check and the wait
    // for the local models still run.
    const QString dir = qEnvironmentVariable("PLIVET_SCREENSHOT_DIR");
    const std::pair<AppLanguage, bool> passes[] = {{AppLanguage::en, false}, {AppLanguage::ja, false}, {AppLanguage::en, true}};
    for (const auto& [lang, dark] : passes) {
        // The store holds the chosen mode and AppAppearance applies the palette. No application
        // shell connects the two here, so both are set.
        ThemeStore::shared().setMode(dark ? ThemeMode::dark : ThemeMode::light);
        AppAppearance::apply(dark);
        const QString suffix = dark ? u("dark") : AppLanguages::rawValue(lang);
        for (const char* engine : {"cloud", "local"}) {
            AIEngineTypes::setStoredChoiceRaw(QString::fromLatin1(engine));
            view.reset();
            open(37, lang);
            for (Tab tab : {Tab::general, Tab::tags, Tab::ai}) {
                // General and Tags are captured in the cloud round; the local round adds only its
                // AI tab.
                if (tab != Tab::ai && QLatin1String(engine) == QLatin1String("local")) continue;
                view->setTab(tab);
                if (tab == Tab::ai && QLatin1String(engine) == QLatin1String("local")) {
                    // A picture taken before the local models have been probed would show the
                    // section half filled.
                    EXPECT_TRUE(QTest::qWaitFor(
                        [&] { return view->aiTab()->localSection()->model()->state().localModelsProbed; }, 5000));
                }
                QTest::qWait(600);
                // Indexed by the value of the tab, so the order must follow the enum. The AI tab
                // also gets the engine in its name, for example "settings-ai-local-dark.png".
                const char* names[] = {"general", "tags", "ai"};
                QString name = u("settings-") + QString::fromLatin1(names[static_cast<int>(tab)]);
                if (tab == Tab::ai) name += u("-") + QString::fromLatin1(engine);
                const QImage sheet = view->grab().toImage();
                QWidget* content = view->body()->widget();
                // Grabbing the scrolled widget itself also captures what lies outside the visible
                // part of the window.
                const QImage whole = content->grab().toImage();
                EXPECT_EQ(sheet.width(), 540);
                if (!dir.isEmpty()) {
                    sheet.save(dir + u("/") + name + u("-") + suffix + u(".png"));
                    whole.save(dir + u("/") + name + u("-") + suffix + u("-content.png"));
                }
            }
            if (QLatin1String(engine) == QLatin1String("cloud")) {
                // A custom endpoint, with its hint and the status line.
                view->draft()->applyCustom();
                QTest::qWait(100);
                const QImage custom = view->body()->widget()->grab().toImage();
                if (!dir.isEmpty()) custom.save(dir + u("/settings-ai-custom-") + suffix + u("-content.png"));
            }
        }
    }
    // Switched to dark from inside the open window: it follows (the application shell applies the
    // palette on the same change).
    ThemeStore::shared().setMode(ThemeMode::light);
    AppAppearance::apply(false);
    // Closes the old window first, so that the new one opens in the light state just set.
    view.reset();
    open(37);
    click(view->generalTab()->themePicker(), 1);
    AppAppearance::apply(true);
    QTest::qWait(100);
    const QImage switched = view->grab().toImage();
    if (!dir.isEmpty()) switched.save(dir + u("/settings-general-switched-dark.png"));
    // The mode and the palette apply to the whole process, so later tests would otherwise start in
    // dark.
    ThemeStore::shared().setMode(ThemeMode::light);
    AppAppearance::apply(false);
}

}  // namespace
