// What lies over the window's content, over a real state, workspace store, batch importer and
// dream engine: drops and their banner, the dream reader, the delete alert and the first-run
// guide with its key notice.
#include "../../core/window/WindowTesting.h"
#include "../../core/dreams/DreamTesting.h"

#include "main/ContentViewOverlays.h"
#include "main/OnboardingView.h"

#include "dreams/CapsuleButton.h"
#include "dreams/DreamEngine.h"
#include "dreams/DreamReaderView.h"
#include "dreams/DreamStore.h"
#include "MemorySecretStore.h"
#include "widgets/StyleKit.h"
#include "window/WindowDreamsAdapter.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

namespace {

// Builds the overlays over a bare host widget and sends them synthetic drags, clicks and keys,
// then reads the result from the overlays, the shared state and the stores behind it. The
// fixture's open() makes the state, the host, its child and the overlays in that order, and a test
// calls it before it touches any of them. Sheets and alerts follow flags in the state: raising a
// flag makes the widget, and ending the widget lowers the flag, so the tests check both sides.
// Data that should be there from the start, such as dreams, tags or defaults, is written before
// open().
QString u(const char* s) { return QString::fromUtf8(s); }

class ContentViewOverlaysTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The base comes first because root() is asked for right after it. The engine is given the
        // same folder that twoDreams() writes to, so a reload finds those files.
        WindowTest::SetUp();
        QDir().mkpath(root());
        engine.setRoot(root());
    }
    void TearDown() override
    {
        // Deletes the child widget with its host, before the base tears down what open() built on.
        host.reset();
        WindowTest::TearDown();
    }
    // The overlays over a plain content with one child that takes no drops of its own.
    void open()
    {
        // The adapter stands between the state and the real engine, so what the state asks about
        // dreams ends in the engine that the overlays are given directly.
        state = std::make_unique<ContentViewState>(ContentViewState::Stores{
            *vault, adapter, *menu, *language, LLMSettingsStore::shared(), *batch, ThemeStore::shared(), notices});
        state->setChat(&chat);
        state->setTimings({std::chrono::milliseconds(10), std::chrono::milliseconds(1580), 15});
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        child = new QWidget(host.get());
        child->setGeometry(0, 0, 1000, 700);
        overlays = new ContentViewOverlays(*state, engine, host.get());
        host->show();
        // ASSERT_ returns from the enclosing function without a value, which is why open() and
        // twoDreams() have to stay void.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        // The host is a plain QWidget that tells the state nothing when it appears, so the call is
        // made by hand here.
        state->windowShown();
        settle();
    }
    // A drag of `urls` (or of text alone) into the child, moved over it, then left or dropped.
    struct Drag {
        bool entered = false;
        // True only if the banner and the state's flag were both up between the move and the end
        // of the drag.
        bool bannerWhileHovering = false;
        bool dropped = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };
    // An empty `urls` stands for a drag that carries text alone. A drag refused on entering ends
    // there, so the other fields keep their defaults: not dropped, Qt::IgnoreAction. With `drop`
    // false the drag leaves instead, and those two keep their defaults as well.
    Drag drag(const QList<QUrl>& urls, bool drop = true)
    {
        // The events hold only a pointer to the mime data, so it has to live until the last of
        // them is sent.
        QMimeData mime;
        if (urls.isEmpty()) mime.setText(u("just words"));
        else mime.setUrls(urls);
        Drag d;
        QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &mime, Qt::LeftButton, {});
        // Qt offers an enter event to the widget and then to its parents until one that takes
        // drops accepts it; the later move, leave and drop go to that one. The child takes none
        // itself, so the enter must come first and finds its target further up.
        QApplication::sendEvent(child, &enter);
        d.entered = enter.isAccepted();
        if (!d.entered) return d;
        QDragMoveEvent move(QPoint(520, 320), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(child, &move);
        d.bannerWhileHovering = overlays->dropBanner()->isVisible() && state->dropTargeted();
        if (drop) {
            QDropEvent event(QPointF(520, 320), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(child, &event);
            d.dropped = event.isAccepted();
            d.action = event.dropAction();
        } else {
            QDragLeaveEvent leave;
            QApplication::sendEvent(child, &leave);
        }
        return d;
    }
    // Waits for the store to hold `count` files.
    bool waitForFiles(int count)
    {
        // The ingest and the batch import finish on their own time, so the store is polled for up
        // to 15 seconds. The loop waits for exactly `count`: with 3 files where 2 are expected it
        // runs to the deadline and the answer is false.
        QDeadlineTimer deadline(15000);
        while (vault->files().size() != count && !deadline.hasExpired()) settle(20);
        return vault->files().size() == count;
    }
    // Two unread dreams, newest first, in the workspace's dream files.
    void twoDreams()
    {
        // The files are written through DreamStore, past the engine, so nothing shows until
        // reload(). The list goes in newest first, and latest() then has to be dream_b.
        DreamRecord newer = sampleDream(u("dream_b"));
        newer.dreamTitle = u("The second night");
        DreamStore::saveDreams({newer, sampleDream(u("dream_a"))}, root());
        engine.reload();
        ASSERT_EQ(engine.latest()->id, u("dream_b"));
    }
    // Works only while the delete alert is open, since deleteAlert() is null once it has closed.
    // Returns null when no button has the role.
    QAbstractButton* alertButton(QMessageBox::ButtonRole role) const
    {
        for (QAbstractButton* b : overlays->deleteAlert()->buttons())
            if (overlays->deleteAlert()->buttonRole(b) == role) return b;
        return nullptr;
    }
    // The cast is unchecked: it holds only as long as the shared store is a MemorySecretStore.
    static MemorySecretStore& secrets() { return static_cast<MemorySecretStore&>(SecretStore::shared()); }

    DreamEngine engine;
    // Takes the engine in its initialiser, so it must stay declared after it; members are made in
    // the order of their declaration.
    WindowDreamsAdapter<DreamEngine, DreamTrigger> adapter{engine};
    std::unique_ptr<QWidget> host;
    // Owned by the host: null before open(), and not to be used after TearDown() has reset the
    // host.
    QWidget* child = nullptr;
    ContentViewOverlays* overlays = nullptr;
};

TEST_F(ContentViewOverlaysTest, AMixedDropIsTakenWholeAndTheBannerGoesWithTheDrag)
{
    open();
    const QString note = dropped(u("note.txt"), "a note about cats");
    const QString folder = home.file(u("drop/folder"));
    dropped(u("folder/inner.txt"), "inside the folder");

    // Hovering shows the banner at the top centre; leaving takes it away.
    const Drag left = drag({QUrl::fromLocalFile(note)}, /*drop=*/false);
    EXPECT_TRUE(left.entered);
    EXPECT_TRUE(left.bannerWhileHovering);
    EXPECT_FALSE(overlays->dropBanner()->isVisible());
    EXPECT_FALSE(state->dropTargeted());
    EXPECT_EQ(overlays->dropBanner()->text(), u("Drop to copy into PlivetWorkspace"));

    // Three addresses, two files expected: note.txt itself and inner.txt out of the folder. The
    // web address adds nothing and does not spoil the rest of the drop.
    const Drag taken = drag({QUrl::fromLocalFile(note), QUrl::fromLocalFile(folder), QUrl(u("https://example.com/a.pdf"))});
    EXPECT_TRUE(taken.bannerWhileHovering);
    EXPECT_TRUE(taken.dropped);
    // A copy tells the source of the drag to keep its files; after a move it could delete them.
    EXPECT_EQ(taken.action, Qt::CopyAction);
    EXPECT_FALSE(overlays->dropBanner()->isVisible());
    EXPECT_FALSE(state->dropTargeted());
    // The file through the ingest, the folder through the batch import.
    ASSERT_TRUE(waitForFiles(2));
    QStringList names;
    for (const VaultFile& f : vault->files()) names.append(ContentViewState::displayName(f.filename));
    // The two files come in by different routes, so the names are sorted and nothing rests on
    // which arrived first.
    names.sort();
    EXPECT_EQ(names, (QStringList{u("inner.txt"), u("note.txt")}));
}

// The refusal comes at two different moments. The web address and the missing file are let in on
// entering and turned down only at the drop; text alone is turned down on entering, so no drop is
// sent.
TEST_F(ContentViewOverlaysTest, ADropTheWindowTakesNothingFromIsRefused)
{
    open();
    const struct {
        const char* name;
        QList<QUrl> urls;
        bool entered;
    } cases[] = {
        {"a web address only", {QUrl(u("https://example.com/a.pdf"))}, true},
        {"a file that is gone", {QUrl::fromLocalFile(home.file(u("drop/gone.txt")))}, true},
        {"text without addresses", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Drag d = drag(c.urls);
        EXPECT_EQ(d.entered, c.entered);
        EXPECT_FALSE(d.dropped);
        EXPECT_FALSE(overlays->dropBanner()->isVisible());
        EXPECT_FALSE(state->dropTargeted());
    }
    // An import started by mistake would add its file a little later, so it gets time to show
    // before the store is checked.
    settle(50);
    EXPECT_TRUE(vault->files().isEmpty());
    EXPECT_FALSE(batch->isImporting());
}

TEST_F(ContentViewOverlaysTest, TheReaderWithoutADreamIsAnEmptySheet)
{
    open();
    state->setDreamOpen(true);
    QDialog* sheet = overlays->dreamReaderSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(overlays->dreamReader(), nullptr);
    // No settle() follows: the flag and the sheet have to be gone as soon as the key has been
    // handled.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(state->dreamOpen());
    EXPECT_EQ(overlays->dreamReaderSheet(), nullptr);
}

TEST_F(ContentViewOverlaysTest, ArchivingStaysOnTheNextUnreadDreamAndClosesAfterTheLast)
{
    twoDreams();
    open();
    state->setDreamOpen(true);
    DreamReaderView* reader = overlays->dreamReader();
    ASSERT_NE(reader, nullptr);
    // Night whatever the window's appearance.
    EXPECT_TRUE(StyleKit::isDarkPalette(overlays->dreamReaderSheet()->palette()));
    EXPECT_EQ(reader->dream().id, u("dream_b"));

    QTest::mouseClick(reader->archiveButton(), Qt::LeftButton, {}, reader->archiveButton()->rect().center());
    settle();
    EXPECT_TRUE(state->dreamOpen());
    ASSERT_NE(overlays->dreamReader(), nullptr);
    EXPECT_EQ(overlays->dreamReader()->dream().id, u("dream_a"));

    // Fetched anew, because the reader held from before need not be the one that shows the next
    // dream.
    reader = overlays->dreamReader();
    QTest::mouseClick(reader->archiveButton(), Qt::LeftButton, {}, reader->archiveButton()->rect().center());
    settle();
    EXPECT_FALSE(state->dreamOpen());
    EXPECT_EQ(overlays->dreamReaderSheet(), nullptr);
    // latest() passes over archived dreams, so it is empty here while both files are still on
    // disk: archiving deletes nothing.
    EXPECT_FALSE(engine.latest().has_value());
    EXPECT_EQ(QDir(root() + u("/dreams")).entryList({u("*.md")}, QDir::Files).size(), 2);
}

TEST_F(ContentViewOverlaysTest, TheReadersCloseTagAndPopEachEndIt)
{
    vault->setFiles({record(1, {u("Tokyo")}), record(2, {u("Paris")})});
    twoDreams();
    open();
    // Each way of closing takes the sheet down, so every round raises the flag again and gets the
    // reader anew. The lambda returns a value, so it can use EXPECT_ but not ASSERT_.
    const auto reopen = [this] {
        state->setDreamOpen(true);
        DreamReaderView* reader = overlays->dreamReader();
        EXPECT_NE(reader, nullptr);
        return reader;
    };

    DreamReaderView* reader = reopen();
    QTest::mouseClick(reader->closeButton(), Qt::LeftButton, {}, reader->closeButton()->rect().center());
    settle();
    EXPECT_FALSE(state->dreamOpen());
    EXPECT_EQ(overlays->dreamReaderSheet(), nullptr);

    reader = reopen();
    ASSERT_FALSE(reader->tagChips().isEmpty());
    CapsuleButton* tokyo = reader->tagChips().first();
    QTest::mouseClick(tokyo, Qt::LeftButton, {}, tokyo->rect().center());
    settle();
    EXPECT_FALSE(state->dreamOpen());
    EXPECT_EQ(state->selectedTagNames(), QStringList{u("Tokyo")});
    EXPECT_EQ(engine.latest()->id, u("dream_b"));  // read, not archived

    reader = reopen();
    QTest::mouseClick(reader->popButton(), Qt::LeftButton, {}, reader->popButton()->rect().center());
    settle();
    EXPECT_FALSE(state->dreamOpen());
    EXPECT_TRUE(state->bursting());
    EXPECT_EQ(state->burstTitle(), u("The second night"));
}

TEST_F(ContentViewOverlaysTest, TheDeleteAlertRemovesOrLeavesTheTagAndAlwaysClearsIt)
{
    vault->setFiles({record(1, {u("Cat"), u("Dog")}), record(2, {u("Cat")}), record(3, {u("solo")})});
    open();
    // A name that no tag has gives an empty TagStat, not a failure. The counts come from the files
    // set above: Cat 2, Dog 1, solo 1.
    const auto statOf = [this](const char* name) {
        for (const TagStat& t : vault->tagStats())
            if (t.name == u(name)) return t;
        return TagStat{};
    };
    const auto tagsOf = [this] {
        QList<QStringList> out;
        for (const VaultFile& f : vault->files()) out.append(f.tags);
        return out;
    };
    const QList<QStringList> before = tagsOf();

    // Close and Escape leave every file as it was.
    for (const bool escape : {false, true}) {
        state->setTagPendingDelete(statOf("Cat"));
        QMessageBox* alert = overlays->deleteAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert->text(), u("Delete Tag"));
        EXPECT_EQ(alert->informativeText(),
                  u("Remove 「Cat」 from 2 files? Only the tag will be removed; files will not be deleted."));
        EXPECT_EQ(alertButton(QMessageBox::RejectRole)->text(), u("Close"));
        if (escape) QTest::keyClick(alert, Qt::Key_Escape);
        else QTest::mouseClick(alertButton(QMessageBox::RejectRole), Qt::LeftButton);
        settle();
        EXPECT_FALSE(state->tagPendingDelete().has_value());
        EXPECT_EQ(overlays->deleteAlert(), nullptr);
        EXPECT_EQ(tagsOf(), before);
    }

    // One file: the same wording with the count 1.
    state->setTagPendingDelete(statOf("solo"));
    EXPECT_EQ(overlays->deleteAlert()->informativeText(),
              u("Remove 「solo」 from 1 files? Only the tag will be removed; files will not be deleted."));
    state->setTagPendingDelete(statOf("Cat"));  // another tag while open: the alert names it
    EXPECT_TRUE(overlays->deleteAlert()->informativeText().contains(u("「Cat」 from 2")));
    QTest::mouseClick(alertButton(QMessageBox::DestructiveRole), Qt::LeftButton);
    settle();
    EXPECT_FALSE(state->tagPendingDelete().has_value());
    // Only Cat goes: the first file keeps Dog, the second stays in the store with no tags at all,
    // and the third is untouched.
    EXPECT_EQ(tagsOf(), (QList<QStringList>{{u("Dog")}, {}, {u("solo")}}));
}

TEST_F(ContentViewOverlaysTest, TheFirstRunGuideShowsItselfAndARefusedKeyBecomesTheWindowsNotice)
{
    // Both are set before open(): the flag so that the guide comes up by itself, the failing
    // writes so that the key typed later is refused.
    Defaults::shared().setBool(QString::fromLatin1(ContentViewState::kOnboardingDoneKey), false);
    secrets().setFailWrites(true);
    open();
    settle(60);
    OnboardingView* guide = overlays->onboardingSheet();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->windowModality(), Qt::WindowModal);

    // Closed half way without finishing: not done, and the menu opens a new guide on step 0.
    QTest::mouseClick(guide->nextButton(), Qt::LeftButton);
    QTest::keyClick(guide, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(state->showOnboarding());
    EXPECT_FALSE(state->onboardingDone());
    menu->setOnboardingRequested(true);
    guide = overlays->onboardingSheet();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->step(), OnboardingView::languageStep);

    QTest::mouseClick(guide->nextButton(), Qt::LeftButton);
    QTest::mouseClick(guide->nextButton(), Qt::LeftButton);
    QTest::keyClicks(guide->keyField(), u("sk-refused"));
    QTest::mouseClick(guide->nextButton(), Qt::LeftButton);
    // A copy, since the guide is gone by the time its text is compared with the window's notice.
    const std::optional<QString> error = guide->keySaveError();
    ASSERT_TRUE(error.has_value());
    // While the guide is open it carries the error itself; the window's notice takes it over only
    // when the guide is finished.
    EXPECT_FALSE(notices.notice().has_value());
    QTest::mouseClick(guide->nextButton(), Qt::LeftButton);  // Get started
    settle();
    EXPECT_TRUE(state->onboardingDone());
    EXPECT_FALSE(state->showOnboarding());
    EXPECT_EQ(overlays->onboardingSheet(), nullptr);
    ASSERT_TRUE(notices.notice().has_value());
    EXPECT_EQ(notices.notice()->text, *error);
}

}  // namespace
