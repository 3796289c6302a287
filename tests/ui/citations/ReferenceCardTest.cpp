/*
 * Tests the citation card and the model behind it: loading a record, editing and saving it,
 * writing it into the file's note, copying it, and laying it out. Setting a file starts a load on
 * a worker thread whose result arrives through the event loop, so tests wait with `loaded` before
 * they read the record. A record saved in the shared store is found by later loads; otherwise the
 * model shows what detection gives. The fixture builds a workspace under a temporary home and
 * clears the store after each test.
 */
#include "citations/ReferenceCard.h"

#include "citations/ReferenceCardModel.h"
#include "citations/ReferenceStore.h"
#include "Fixtures.h"
#include "TempHome.h"
#include "../widgets/WholeLabels.h"
#include "l10n/L10n.h"
#include "vault/VaultFile.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QThreadPool>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ReferenceCardTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        root = home.file(u"ws"_s);
        ASSERT_TRUE(QDir().mkpath(root + u"/workplace"_s));
        ASSERT_TRUE(QDir().mkpath(root + u"/vault/2024/05"_s));
        file = fileNumbered(1);
    }
    void TearDown() override
    {
        // The store is one object for the whole process, so it outlives the fixture. 1 and 2 are
        // the ids these tests use.
        for (const qint64 id : {1, 2}) ReferenceStore::shared().forget(id, root);
    }
    // Builds the record only. Neither the PDF nor the note is put on disk, so a test that needs a
    // note writes it at notePath.
    VaultFile fileNumbered(qint64 id) const
    {
        const QString relative = u"vault/2024/05/0a1b2c3d_paper%1.pdf"_s.arg(id);
        VaultFile f = VaultFile::located(id, root + u'/' + relative, relative, u"workplace/file_%1.md"_s.arg(id));
        f.filename = u"0a1b2c3d_paper%1.pdf"_s.arg(id);
        return f;
    }
    QString notePath(const VaultFile& f) const { return root + u'/' + f.markdownPath; }
    // The card's record has landed.
    static void loaded(ReferenceCardModel& model)
    {
        // The macro runs the event loop while it waits, which lets the worker's result be
        // delivered.
        QTRY_VERIFY_WITH_TIMEOUT(model.reference().has_value() && !model.isLoading(), 10000);
    }

    QString root;
    VaultFile file;
};

TEST_F(ReferenceCardTest, TheNoteSectionIsAppendedOrReplaced)
{
    ReferenceCardModel model;
    model.setFile(file, root, AppLanguage::en);
    loaded(model);
    const QString r = model.rendering();
    ASSERT_TRUE(r.startsWith(u"[1] "_s));  // GB/T 7714, numbered 1
    const QString h = u"## Citation\n"_s;

    // A missing note and an empty one end up the same. Appending first completes the last line,
    // then leaves a blank one, so "Body" and "Body\n" give equal results. An existing section is
    // replaced up to the next heading, or to the end of the note when none follows. The heading is
    // also matched in the middle of a line, as the last case shows: "x " stays and " inline" goes.
    const struct {
        std::optional<QString> before;
        QString after;
    } cases[] = {
        {u"Body"_s, u"Body\n\n"_s + h + r + u'\n'},
        {u"Body\n"_s, u"Body\n\n"_s + h + r + u'\n'},
        {std::nullopt, u"\n"_s + h + r + u'\n'},
        {QString(), u"\n"_s + h + r + u'\n'},
        {u"Intro\n"_s + h + u"old\nlines\n\n## Next\nkeep\n"_s, u"Intro\n"_s + h + r + u"\n\n## Next\nkeep\n"_s},
        {u"Intro\n"_s + h + u"old at the end"_s, u"Intro\n"_s + h + r + u'\n'},
        {u"x ## Citation inline"_s, u"x "_s + h + r + u'\n'},
    };
    for (const auto& c : cases) {
        // Clears the previous case's note, or the case without one would find it.
        QFile::remove(notePath(file));
        if (c.before) {
            ASSERT_TRUE(Fixtures::writeFile(notePath(file), c.before->toUtf8()));
        }
        model.writeNote();
        EXPECT_EQ(QString::fromUtf8(Fixtures::readFile(notePath(file))), c.after) << c.before.value_or(u"(missing)"_s).toStdString();
        EXPECT_EQ(model.noteMessage(), u"Written to workplace/file_1.md"_s);
        model.writeNote();  // a second write changes nothing
        EXPECT_EQ(QString::fromUtf8(Fixtures::readFile(notePath(file))), c.after);
    }

    // Japanese heading: the English section is not found, so a second one is appended.
    model.setFile(file, root, AppLanguage::ja);
    // The note still holds the last case's English section, so the result is that section, a blank
    // line and the Japanese one. The citation text is the same under both headings.
    model.writeNote();
    EXPECT_TRUE(QString::fromUtf8(Fixtures::readFile(notePath(file))).endsWith(h + r + u"\n\n## 文献情報\n"_s + r + u'\n'));
}

TEST_F(ReferenceCardTest, ANoteThatIsNotUtf8OrLiesOutsideIsLeftAlone)
{
    ReferenceCardModel model;
    model.setFile(file, root, AppLanguage::en);
    loaded(model);

    // Byte E9 is an accented e in Latin-1, but followed by a space it is not valid UTF-8. The
    // comparison is made on raw bytes, since decoding would replace the bad byte and could hide a
    // change.
    const QByteArray latin("Caf\xE9 notes\n");
    ASSERT_TRUE(Fixtures::writeFile(notePath(file), latin));
    model.writeNote();
    EXPECT_EQ(Fixtures::readFile(notePath(file)), latin);
    EXPECT_EQ(model.noteMessage(), L10n::t(u"cite.noteNotText"_s, {file.markdownPath}, AppLanguage::en));

    const QString outside = home.file(u"outside.md"_s);
    ASSERT_TRUE(Fixtures::writeFile(outside, "mine\n"));
    // The old note has to go first, because QFile::link does not replace an existing file.
    QFile::remove(notePath(file));
    // The note's own path lies inside the workspace and only the link's target is outside, so
    // checking the path as text would not be enough. A write that followed the link would change
    // outside.md.
    ASSERT_TRUE(QFile::link(outside, notePath(file)));
    model.writeNote();
    EXPECT_EQ(Fixtures::readFile(outside), QByteArray("mine\n"));
    EXPECT_EQ(model.noteMessage(), L10n::t(u"cite.noteOutside"_s, {file.markdownPath}, AppLanguage::en));

    // A folder that does not exist: the write fails and says why.
    VaultFile lost = file;
    lost.markdownPath = u"workplace/gone/file_1.md"_s;
    model.setFile(lost, root, AppLanguage::en);
    model.writeNote();
    ASSERT_TRUE(model.noteMessage());
    EXPECT_FALSE(model.noteMessage()->isEmpty());
    // The reason's wording is left open; it only must not read like the message of a successful
    // write.
    EXPECT_FALSE(model.noteMessage()->startsWith(u"Written"_s));
}

TEST_F(ReferenceCardTest, EditsSaveAndReextract)
{
    ReferenceCardModel model;
    model.setFile(file, root, AppLanguage::en);
    loaded(model);
    // A copy, as the edits below change the model's record.
    const Reference detected = *model.reference();

    // Fills every field so that no gap is left, whatever detection found. The authors then get a
    // proper name.
    for (const ReferenceField field : ReferenceFields::allCases()) model.setFieldText(field, u"x"_s);
    model.setFieldText(ReferenceField::authors, u"Ann Lee"_s);
    EXPECT_EQ(model.gapsText(), u"All fields found"_s);
    model.setFieldText(ReferenceField::year, QString());
    model.setFieldText(ReferenceField::authors, u"Ann Lee; Bo Chen"_s);
    model.setFieldText(ReferenceField::authors, QString());
    // Authors comes before Year although Year was emptied first: gaps follow the order of the
    // fields, not of the edits. The label carries its own hint in brackets.
    EXPECT_EQ(model.gapsText(), L10n::t(u"cite.gaps"_s, {u"Authors (separate with ;)、Year"_s}, AppLanguage::en));

    model.setFieldText(ReferenceField::authors, u"Ann Lee; Bo Chen"_s);
    model.setFieldText(ReferenceField::title, u" Kept as typed "_s);
    // Authors are split at the semicolon and lose the space after it, while a title keeps its
    // outer spaces.
    EXPECT_EQ(model.reference()->authors, (QStringList{u"Ann Lee"_s, u"Bo Chen"_s}));
    EXPECT_EQ(model.reference()->title, u" Kept as typed "_s);
    EXPECT_TRUE(model.rendering().contains(u"Chen"_s, Qt::CaseInsensitive)) << model.rendering().toStdString();
    EXPECT_FALSE(ReferenceStore::shared().reference(file, root));  // nothing stored before the save

    model.save();
    EXPECT_EQ(model.savedTick(), 1);
    EXPECT_EQ(ReferenceStore::shared().reference(file, root), model.reference());

    // A new card finds the saved record; re-extract drops it and shows detection again.
    ReferenceCardModel again;
    again.setFile(file, root, AppLanguage::en);
    loaded(again);
    EXPECT_EQ(again.reference(), model.reference());
    again.redetect();
    // Extraction runs in the background like a first load, so it needs the same wait.
    loaded(again);
    EXPECT_EQ(*again.reference(), detected);
    EXPECT_FALSE(ReferenceStore::shared().reference(file, root));
}

TEST_F(ReferenceCardTest, AStaleLoadIsDiscarded)
{
    // Starts with no permits, so the loader for file 1 blocks until the test releases one. That
    // fixes the order: the result for file 1 is ready only after file 2's has been shown.
    QSemaphore release;
    ReferenceCardModel model;
    model.setLoader([&release](const VaultFile& f, const QString&) {
        if (f.id == 1) release.acquire();  // file 1's detection is slow
        Reference r;
        r.title = u"record of %1"_s.arg(f.id);
        return r;
    });
    model.setFile(file, root, AppLanguage::en);
    const VaultFile second = fileNumbered(2);
    model.setFile(second, root, AppLanguage::en);
    loaded(model);
    EXPECT_EQ(model.reference()->title, u"record of 2"_s);

    release.release();
    // The worker being done is not enough, since its result still has to pass through this
    // thread's event loop; the wait after it gives it that chance.
    QThreadPool::globalInstance()->waitForDone(5000);
    QTest::qWait(50);  // the stale result's delivery
    EXPECT_EQ(model.reference()->title, u"record of 2"_s);
    // A save goes under the current file. Nothing may appear for file 1, and file 2 must hold its
    // own record.
    model.save();
    EXPECT_FALSE(ReferenceStore::shared().reference(file, root));
    EXPECT_EQ(ReferenceStore::shared().reference(second, root)->title, u"record of 2"_s);
}

// The first copy's timer is not restarted by the second. With copies at 0 and about 1000 ms, the
// mark goes at kCopiedMs and not at 1000 + kCopiedMs. The pause must be shorter than kCopiedMs, or
// the mark would already be gone at the second copy.
TEST_F(ReferenceCardTest, CopiedHidesAfterTheFirstOfTwoCopies)
{
    ReferenceCardModel model;
    model.setFile(file, root, AppLanguage::en);
    loaded(model);
    QElapsedTimer clock;
    clock.start();
    model.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), model.rendering());
    EXPECT_TRUE(model.copied());
    QTest::qWait(1000);
    model.copy();
    ASSERT_TRUE(model.copied());
    QTRY_VERIFY_WITH_TIMEOUT(!model.copied(), 5000);
    EXPECT_GE(clock.elapsed(), ReferenceCardModel::kCopiedMs);
    EXPECT_LT(clock.elapsed(), 1000 + ReferenceCardModel::kCopiedMs);  // not the second copy's delay
}

TEST_F(ReferenceCardTest, TheAuthorsEditorKeepsWhatIsTyped)
{
    QWidget window;
    auto* card = new ReferenceCard(&window);
    window.resize(420, 700);
    card->resize(420, 700);
    window.show();
    // Widgets receive keyboard focus only in the active window, and this test depends on focus
    // coming and going.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    card->setFile(file, root, AppLanguage::en);
    loaded(card->model());
    card->model().setShowEditor(true);

    auto* authors = card->findChild<QLineEdit*>(u"field.authors"_s);
    auto* title = card->findChild<QLineEdit*>(u"field.title"_s);
    ASSERT_TRUE(authors && title);
    authors->setFocus();
    authors->selectAll();
    // The half-typed list must stay as it is. Were the field rewritten from the parsed names at
    // each key, "; " would vanish and the next name would run into "Ann Lee".
    QTest::keyClicks(authors, u"Ann Lee; "_s);
    EXPECT_EQ(authors->text(), u"Ann Lee; "_s);
    QTest::keyClicks(authors, u"Bo Chen"_s);
    EXPECT_EQ(card->model().reference()->authors, (QStringList{u"Ann Lee"_s, u"Bo Chen"_s}));
    EXPECT_EQ(card->findChild<QLabel*>(u"renderedBlock"_s)->text(), card->model().rendering());

    // A separator with nothing after it adds no name, so it disappears once the field is filled
    // again from the two names.
    QTest::keyClicks(authors, u";"_s);
    title->setFocus();
    EXPECT_EQ(authors->text(), u"Ann Lee; Bo Chen"_s);  // refreshed from the names on leaving
}

// Saved for a look when PLIVET_SCREENSHOT_DIR is set.
TEST_F(ReferenceCardTest, TheWholeCitationAndEveryButtonAreLaidOutOnFirstShowAndAtEveryWidth)
{
    Reference long_;
    long_.authors = {u"Okafor, Adaeze M. B."_s, u"Li, Chen"_s, u"Moreau, Alice"_s, u"Lindqvist-Hernández, Ben"_s};
    long_.title = u"Tidal patterns and sediment transport in small harbours of the northern coast"_s;
    long_.venue = u"Journal of Coastal Notes"_s;
    long_.year = u"2019"_s;
    long_.pages = u"45-67"_s;
    // Saved before the card gets its file, so the load finds this long record and the text has to
    // wrap.
    ReferenceStore::shared().save(long_, file.id, root);
    for (const AppLanguage lang : AppLanguages::allCases()) {
        // As the detail column holds it: in a scrolling column whose content takes the column's width.
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* content = new QWidget;
        content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(content);
        auto* card = new ReferenceCard(content);
        column->addWidget(card);
        column->addStretch(1);
        area.setWidget(content);
        area.resize(280, 900);
        card->setFile(file, root, lang);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        loaded(card->model());
        // Going from 600 down to 250 makes the text wrap into more lines, which shows up a height
        // kept from the wider layout. The return to 280 checks that the first width still works
        // after the others.
        for (const int width : {280, 600, 250, 280}) {
            area.resize(width, 900);
            QTest::qWait(20);
            const QString at = AppLanguages::rawValue(lang) + u' ' + QString::number(width);
            QLabel* rendered = card->renderedBlock();
            // A label lower than its height for its width would lose its last lines.
            EXPECT_GE(rendered->height(), rendered->heightForWidth(rendered->width())) << at.toStdString();
            EXPECT_GE(card->height(), card->heightForWidth(card->width())) << at.toStdString();
            const QStringList cut = WholeLabels::cut(card);
            EXPECT_TRUE(cut.isEmpty()) << at.toStdString() << ":\n" << WholeLabels::report(cut);
        }
    }
}

// Goes through two languages with the editor open and closed, four cards in all. Without the
// environment variable no image is saved, but each card must still be drawn.
TEST_F(ReferenceCardTest, Screenshots)
{
    ASSERT_TRUE(Fixtures::writeFile(notePath(file), "---\ntitle: x\n---\nAlice Moreau, Ben Okafor\nTidal patterns in small harbours\nJournal of Coastal Notes, 12(3), 45-67, 2019\n"));
    for (const AppLanguage lang : {AppLanguage::en, AppLanguage::ja}) {
        for (const bool editor : {false, true}) {
            ReferenceCard card;
            card.resize(440, editor ? 720 : 420);
            card.setFile(file, root, lang);
            loaded(card.model());
            card.model().setShowEditor(editor);
            // Saving and writing come before the card is shown, so the picture includes the
            // results of both.
            card.model().save();
            card.model().writeNote();
            card.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
            const QImage shot = card.grab().toImage();
            EXPECT_FALSE(shot.isNull());
            const QString dir = qEnvironmentVariable("PLIVET_SCREENSHOT_DIR");
            if (!dir.isEmpty())
                shot.save(dir + u"/reference-card-%1-%2.png"_s.arg(AppLanguages::rawValue(lang), editor ? u"editor"_s : u"closed"_s));
            // Otherwise the next card would load this saved record instead of detecting one.
            ReferenceStore::shared().forget(file.id, root);
        }
    }
}

}  // namespace
