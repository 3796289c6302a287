/*
 * Tests the dream panel on top of a real engine, plus the colour arithmetic that keeps its texts
 * legible. A test first puts dreams, state or settings on disk, then calls `open`, which loads
 * them into a new engine and shows a panel over it. From there it clicks, types or changes the
 * engine directly, and compares the panel's labels with the engine and with the stored files.
 * Files written after `open` are not seen until the next reload, so the preparation has to come
 * first.
 */
#include "dreams/DreamPanelView.h"
#include "widgets/SpinnerButton.h"
#include "../widgets/WholeLabels.h"

#include "app/AppAppearance.h"
#include "main/ContentView.h"
#include "widgets/StyleKit.h"

#include "dreams/DreamEngine.h"
#include "dreams/DreamStore.h"
#include "dreams/DreamTime.h"
#include "l10n/L10n.h"
#include "widgets/BusySpinner.h"
#include "widgets/ToggleSwitch.h"

#include "../../core/dreams/DreamTesting.h"
#include "Fixtures.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>

namespace {

// Reads the literal as UTF-8, which the expected texts with corner brackets need.
QString u(const char* s) { return QString::fromUtf8(s); }

// The members are public because the case tables hold lambdas that reach them through a
// DreamPanelTest reference; protected access would not allow that from a derived test class.
class DreamPanelTest : public DreamTest {
protected:
    void SetUp() override
    {
        DreamTest::SetUp();
        root = workspace();
    }

public:

    // The engine over `root` as its files stand, then the panel over it, shown.
    void open(AppLanguage lang = AppLanguage::en)
    {
        // The old panel was built on the old engine, so it must go before that engine is replaced
        // below.
        panel.reset();
        ui = lang;
        engine = std::make_unique<DreamEngine>(context());
        engine->setRoot(root);
        engine->reload();
        // Only the first callback acts on the engine, with three fixed tags. The other two just
        // count, so opening or popping from the panel leaves the dreams as they are.
        panel = std::make_unique<DreamPanelView>(
            *engine, lang, [this] { engine->weave(DreamTrigger::manual, tagStats({u("Tokyo"), u("Paris"), u("Kyoto")}), {}); },
            [this] { ++opened; }, [this] { ++popped; });
        panel->resize(320, panel->sizeHint().height());
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    // The last dream was woven `minutesAgo` before the test's clock.
    void lastDreamMinutesAgo(int minutesAgo)
    {
        // Goes to the state file, so it counts for an engine opened afterwards. 10 minutes ago is
        // the clock's time less 600 seconds.
        DreamStore::saveState(DreamStateFile{3, DreamTime::format(clock->now().addSecs(-60 * minutesAgo)), {}}, root);
    }
    void quietWindow(const char* start, const char* end)
    {
        DreamConfig c;
        c.quietStart = u(start);
        c.quietEnd = u(end);
        DreamStore::saveConfig(c, root);
    }
    // Replaces the whole text and commits it with Return.
    static void type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Asks whether the row itself is hidden within the panel, regardless of whether the panel's
    // window is on screen.
    bool rowShown() const { return panel->latestRow()->isVisibleTo(panel.get()); }

    QString root;
    std::unique_ptr<DreamEngine> engine;
    std::unique_ptr<DreamPanelView> panel;
    int opened = 0;
    int popped = 0;
};

TEST_F(DreamPanelTest, TheStatusLineNamesTheUnreadDreamElseTheCoolDownElseTheQuietWindow)
{
    // The cool-down is 360 minutes here. A dream 270 minutes ago leaves 90, told as 2 hours; one
    // 340 minutes ago leaves 20, told as 1 and not 0; after 361 it is over and the quiet window
    // decides. The first case is still cooling down, with 350 minutes to go, yet the unread dream
    // is named instead.
    const struct {
        const char* name;
        std::function<void(DreamPanelTest&)> arrange;
        AppLanguage lang;
        QString status;
        bool buttons;
    } cases[] = {
        {"unread dream during the cool-down",
         [](DreamPanelTest& t) {
             DreamStore::saveDreams({sampleDream()}, t.root);
             t.lastDreamMinutesAgo(10);
         },
         AppLanguage::en, u("There is a dream on canvas: 「Tokyo behind the access gate」"), true},
        {"90 minutes left", [](DreamPanelTest& t) { t.lastDreamMinutesAgo(270); }, AppLanguage::en,
         u("Next dream in about 2 hours"), false},
        {"20 minutes left", [](DreamPanelTest& t) { t.lastDreamMinutesAgo(340); }, AppLanguage::en,
         u("Next dream in about 1 hours"), false},
        {"cool-down over, inside the quiet window",
         [](DreamPanelTest& t) {
             t.lastDreamMinutesAgo(361);
             t.quietWindow("11:00", "13:00");
         },
         AppLanguage::en, u("Quiet hours. Will auto-sleep if enough tags."), false},
        {"outside the quiet window", [](DreamPanelTest&) {}, AppLanguage::en, u("Waiting for new tags or manual weave"),
         false},
        {"outside the quiet window, in Japanese", [](DreamPanelTest&) {}, AppLanguage::ja,
         L10n::t(u("dream.wait"), AppLanguage::ja), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A workspace of its own for each case, so that no dream, state or window is carried over.
        // It must be set before `arrange`, which writes into it.
        root = workspace(QString::fromLatin1(c.name));
        c.arrange(*this);
        open(c.lang);
        EXPECT_EQ(panel->statusLabel()->text(), c.status);
        EXPECT_EQ(rowShown(), c.buttons);
    }
}

TEST_F(DreamPanelTest, TheUnreadDreamsButtonsReachTheHostOrArchiveAndGoWithTheDream)
{
    DreamRecord second = sampleDream(u("dream_2"));
    second.dreamTitle = u("Second");
    DreamStore::saveDreams({sampleDream(), second}, root);
    open();
    QTest::mouseClick(panel->readButton(), Qt::LeftButton);
    QTest::mouseClick(panel->popButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(popped, 1);
    // The dream saved first is the latest one.
    EXPECT_EQ(engine->latest()->id, sampleDream().id);  // popping is the host's, after its burst

    // Archiving takes the first dream off the list, so the second moves up and the buttons stay.
    QTest::mouseClick(panel->archiveButton(), Qt::LeftButton);
    EXPECT_EQ(panel->statusLabel()->text(), u("There is a dream on canvas: 「Second」"));
    EXPECT_TRUE(rowShown());
    EXPECT_TRUE(panel->messageLabel()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->messageLabel()->text().startsWith(u("Written to dreams/")));
    EXPECT_EQ(QDir(root + u("/dreams")).entryList(QDir::Files).size(), 1);

    // Called on the engine and not through the panel: the panel follows the change without being
    // opened again.
    engine->popLatest();
    EXPECT_FALSE(rowShown());
    EXPECT_EQ(panel->statusLabel()->text(), u("Waiting for new tags or manual weave"));
}

TEST_F(DreamPanelTest, AFailedArchiveShowsItsErrorInTheErrorLine)
{
    DreamStore::saveDreams({sampleDream()}, root);
    // An ordinary file under this name makes it impossible to create the folder or anything in it,
    // whoever runs the test.
    Fixtures::writeFile(root + u("/dreams"), "a file where the folder belongs");
    open();
    EXPECT_FALSE(panel->errorLabel()->isVisibleTo(panel.get()));
    QTest::mouseClick(panel->archiveButton(), Qt::LeftButton);
    ASSERT_TRUE(engine->lastError().has_value());
    EXPECT_TRUE(panel->errorLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->errorLabel()->text(), *engine->lastError());
    // A dream that could not be archived is kept, and its buttons with it.
    EXPECT_TRUE(rowShown());
}

TEST_F(DreamPanelTest, ReturnInANumberFieldStoresTheClampedValue)
{
    // The threshold has a lower limit of 3 and the interval an upper limit of 168. The order of
    // the cases matters: "many" leaves the 12 stored by the case before it. The last number does
    // not fit a 32-bit int and must still end at the limit instead of wrapping round.
    const struct {
        QLineEdit* (DreamPanelView::*field)() const;
        const char* typed;
        const char* shown;
        int DreamConfig::*member;
        int stored;
    } cases[] = {
        {&DreamPanelView::thresholdField, "2", "3", &DreamConfig::tagThreshold, 3},
        {&DreamPanelView::intervalField, "500", "168", &DreamConfig::bubbleIntervalHours, 168},
        {&DreamPanelView::thresholdField, "12", "12", &DreamConfig::tagThreshold, 12},
        {&DreamPanelView::thresholdField, "many", "12", &DreamConfig::tagThreshold, 12},  // not a number: kept
        {&DreamPanelView::intervalField, "99999999999", "168", &DreamConfig::bubbleIntervalHours, 168},
    };
    open();
    EXPECT_EQ(panel->thresholdField()->text(), u("6"));
    EXPECT_EQ(panel->thresholdField()->placeholderText(), u("6"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // With the old file and message gone, what is read below can only come from this Return.
        // Even the text that is no number writes the settings again.
        QFile::remove(DreamStore::configPath(root));
        engine->setLastMessage(std::nullopt);
        // A call binds tighter than a member pointer, hence the outer brackets; unique_ptr has no
        // arrow form for member pointers, hence the star.
        QLineEdit* field = ((*panel).*c.field)();
        type(field, u(c.typed));
        EXPECT_EQ(field->text(), u(c.shown));
        EXPECT_EQ(engine->config().*c.member, c.stored);
        EXPECT_EQ(DreamStore::loadConfig(root).*c.member, c.stored);
        EXPECT_EQ(panel->messageLabel()->text(), u("Dream settings saved"));
    }
}

TEST_F(DreamPanelTest, QuietTimesChangeTheSettingsAsTypedAndAreStoredOnReturn)
{
    open();
    // Nothing is selected first, so the letter lands after the existing 00:00. Each key changes
    // the engine's settings in memory, and only Return writes them to disk.
    QTest::keyClicks(panel->quietStartField(), u("x"));  // "00:00x": no check of the form
    EXPECT_EQ(engine->config().quietStart, u("00:00x"));
    EXPECT_FALSE(QFileInfo::exists(DreamStore::configPath(root)));
    QTest::keyClick(panel->quietStartField(), Qt::Key_Return);
    EXPECT_EQ(DreamStore::loadConfig(root).quietStart, u("00:00x"));
    EXPECT_EQ(panel->messageLabel()->text(), u("Dream settings saved"));
}

TEST_F(DreamPanelTest, OnlyTheUsersToggleSaves)
{
    open();
    EXPECT_TRUE(panel->enableSwitch()->isChecked());
    EXPECT_FALSE(QFileInfo::exists(DreamStore::configPath(root)));  // showing the panel saved nothing
    EXPECT_FALSE(panel->messageLabel()->isVisibleTo(panel.get()));

    DreamConfig off = engine->config();
    off.enabled = false;
    // The switch has to follow the engine without taking its own change for a click, which would
    // write the file.
    engine->setConfig(off);  // a reload of another workspace, say
    EXPECT_FALSE(panel->enableSwitch()->isChecked());
    EXPECT_FALSE(QFileInfo::exists(DreamStore::configPath(root)));

    QTest::mouseClick(panel->enableSwitch(), Qt::LeftButton);
    EXPECT_TRUE(DreamStore::loadConfig(root).enabled);
    // The second click is the stronger check: settings are enabled by default, so a missing file
    // would also have passed the first one, but not this one.
    QTest::mouseClick(panel->enableSwitch(), Qt::LeftButton);
    EXPECT_FALSE(DreamStore::loadConfig(root).enabled);
    EXPECT_EQ(panel->messageLabel()->text(), u("Dream settings saved"));
}

TEST_F(DreamPanelTest, TheWeaveButtonSpinsAndIsDisabledWhileTheModelIsAtWork)
{
    FakeModelServer server;
    // The server has to be set before `open`, which makes the engine from the test's context.
    configure(server.url(u("/v1")), u("openai"));
    server.on("GET", "/v1/models", modelList({u("qwen3:8b")}));
    FakeModelServer::Response slow = nativeReply(u("TITLE: Salt\nSTORY: Tokyo met Paris in Kyoto.\nSPARK: Try."));
    // Keeps the weave running long enough to look at the button while it is busy.
    slow.delayMs = 800;
    server.on("POST", "/api/chat", slow);
    open();
    EXPECT_EQ(panel->weaveButton()->text(), u("Weave Dream Now"));
    EXPECT_FALSE(panel->weaveSpinner()->isVisibleTo(panel.get()));

    QTest::mouseClick(panel->weaveButton(), Qt::LeftButton);
    // The engine counts as weaving as soon as the click returns, before any answer has come.
    ASSERT_TRUE(engine->weaving());
    EXPECT_FALSE(panel->weaveButton()->isEnabled());
    EXPECT_TRUE(panel->weaveButton()->text().isEmpty());
    EXPECT_TRUE(panel->weaveSpinner()->isVisible());
    EXPECT_TRUE(panel->weaveSpinner()->isSpinning());
    QTest::mouseClick(panel->weaveButton(), Qt::LeftButton);  // held: no second weave

    ASSERT_TRUE(QTest::qWaitFor([this] { return !engine->weaving(); }, 10000));
    // One request shows that the click on the disabled button had no effect.
    EXPECT_EQ(server.requests(u("/api/chat")).size(), 1);
    EXPECT_TRUE(panel->weaveButton()->isEnabled());
    EXPECT_EQ(panel->weaveButton()->text(), u("Weave Dream Now"));
    EXPECT_FALSE(panel->weaveSpinner()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->messageLabel()->text(), u("Woven: Salt"));
    EXPECT_EQ(panel->statusLabel()->text(), u("There is a dream on canvas: 「Salt」"));
    EXPECT_TRUE(rowShown());
}

TEST_F(DreamPanelTest, EveryLabelIsWholeAtTheColumnsDefaultWidthInEveryLanguage)
{
    DreamStore::saveDreams({sampleDream()}, root);
    // The Dreams tab's room at the detail column's default width: less its padding and scroll bar.
    const int width = ContentView::kDefaultDetailWidth - 2 * 20 - QScrollBar(Qt::Vertical).sizeHint().width();
    for (const AppLanguage lang : AppLanguages::allCases()) {
        open(lang);
        // The row must be up, or its buttons would not be measured.
        ASSERT_TRUE(rowShown());
        // The panel gets all the height it asks for at this width, so a cut text can only be
        // blamed on the layout.
        panel->resize(width, panel->heightForWidth(width));
        QTest::qWait(10);
        const QStringList cut = WholeLabels::cut(panel.get());
        EXPECT_TRUE(cut.isEmpty()) << AppLanguages::rawValue(lang).toStdString() << ":\n" << WholeLabels::report(cut);
    }
}

TEST_F(DreamPanelTest, ItsTextsStandOutFromTheCardInBothAppearances)
{
    DreamStore::saveDreams({sampleDream()}, root);
    open();
    engine->archiveLatest();  // a message line
    // As the detail column holds it: on the window colour when dark, on what lies behind when light.
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(20, 20, 20, 20);
    // The layout makes the column the panel's parent, although the fixture still owns the panel.
    layout->addWidget(panel.get());
    column.resize(280, 700);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    // The second light pass shows that the colours are worked out anew on the way back from dark.
    for (const bool dark : {false, true, false}) {
        AppAppearance::apply(dark);
        const QPalette palette = AppAppearance::palette(dark);
        StyleKit::setBackground(&column, dark ? palette.color(QPalette::Window) : QColor(Qt::transparent));
        QTest::qWait(10);
        const QColor card = panel->cardColor();
        for (QLabel* text : panel->texts()) {
            const QColor ink = text->palette().color(QPalette::WindowText);
            // The ratio below is taken from the plain colour, so it only describes what is seen if
            // the ink is opaque.
            EXPECT_EQ(ink.alpha(), 255) << text->text().toStdString();
            // 4.5 to 1 is the usual WCAG minimum for text of normal size.
            EXPECT_GE(StyleKit::contrastRatio(ink, card), 4.5) << text->text().toStdString() << (dark ? " dark" : " light");
        }
    }
    // The panel has to leave the column before the end of the test. Otherwise the column would
    // delete it as a child, and the fixture would delete it a second time.
    layout->removeWidget(panel.get());
    panel->setParent(nullptr);
    // The appearance belongs to the whole application, so it is put back to light for the tests
    // that follow.
    AppAppearance::apply(false);
}

TEST(StyleKitContrast, RatiosAndTheLeastMoveToLegible)
{
    // The highest ratio there is: (1 + 0.05) / (0 + 0.05) = 21. The grey below falls just short of
    // 4.5.
    EXPECT_NEAR(StyleKit::contrastRatio(Qt::black, Qt::white), 21, 0.01);
    EXPECT_NEAR(StyleKit::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_EQ(StyleKit::over(QColor(0, 0, 0, 0), QColor(10, 20, 30)), QColor(10, 20, 30));
    // Both directions are covered. Black at alpha 90 on the light grey is seen as a grey of about
    // 160, roughly 2.4 to 1, and must get darker; the texts on dark grounds must get lighter.
    const struct {
        QColor text;
        QColor background;
    } cases[] = {{QColor(0, 0, 0, 90), QColor(0xf7, 0xf7, 0xf7)},
                 {QColor(0xe8, 0xe8, 0xea, 100), QColor(0x19, 0x19, 0x1b)},
                 {QColor(0x40, 0x40, 0x40), QColor(0x20, 0x20, 0x20)},
                 {QColor(0xb0, 0x20, 0x20), QColor(0x1e, 0x1e, 0x20)}};
    for (const auto& c : cases) {
        // A translucent colour is blended with its ground first, since the contrast is that of the
        // blend.
        ASSERT_LT(StyleKit::contrastRatio(StyleKit::over(c.text, c.background), c.background), 4.5);
        const QColor shown = StyleKit::legible(c.text, c.background);
        EXPECT_GE(StyleKit::contrastRatio(shown, c.background), 4.5) << shown.name().toStdString();
        // Colours move in whole steps of a channel, so the result may pass 4.5 slightly; the band
        // up to 4.7 allows for that.
        EXPECT_LT(StyleKit::contrastRatio(shown, c.background), 4.7) << shown.name().toStdString();  // no further than needed
    }
    // Already legible: as seen, unchanged.
    EXPECT_EQ(StyleKit::legible(QColor(Qt::black), QColor(Qt::white)), QColor(Qt::black));
}

TEST_F(DreamPanelTest, TheEnginesTextsAreNeverReadAsMarkup)
{
    // Left to its automatic format, a QLabel would take this for rich text, drop the tags and try
    // to load the image.
    const QString markup = u("<b>x</b><img src=\"file:///etc/hostname\">");
    DreamRecord d = sampleDream();
    d.dreamTitle = markup;
    DreamStore::saveDreams({d}, root);
    open();
    engine->setLastMessage(markup);
    engine->setLastError(markup);
    // The title reaches the status line, the other two texts their own lines. Each must show the
    // tags as typed characters.
    for (QLabel* label : {panel->statusLabel(), panel->messageLabel(), panel->errorLabel()}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->text().contains(markup));
    }
}

}  // namespace
