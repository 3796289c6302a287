// The text and EPUB previews: their panels, fonts and the truncation note.
#include "PreviewTesting.h"

#include "main/EPUBTextPreview.h"
#include "main/PreviewNoticePanel.h"
#include "main/PreviewTask.h"
#include "main/PreviewTextPanel.h"
#include "main/TextFilePreview.h"

#include "widgets/StyleKit.h"

#include <QPlainTextEdit>
#include <QThreadPool>
#include <QScrollBar>

#include <memory>

namespace {

using PreviewTesting::waitUntil;

// Loads real files into the text and EPUB previews and inspects the panel each one ends up with. A
// preview starts in its loading state, reads in the background and swaps its panel when the result
// arrives on the event loop, so the tests wait for the state to leave loading before casting the
// panel. The cast doubles as a check, since a notice and a text panel are different classes. The
// last tests cover what happens to a load when the path is set again or the owner is destroyed.
class TextPreviewsTest : public TempHomeTest {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(Fixtures::writeFile(path, bytes));
        return path;
    }
    std::unique_ptr<TextFilePreview> settledText(const QString& path, bool treatAsText)
    {
        auto preview = std::make_unique<TextFilePreview>(path, AppLanguage::en, treatAsText);
        preview->resize(400, 300);
        preview->show();
        // The state is polled rather than the signal awaited, so a load that has already settled
        // is accepted too. Failure and emptiness also end the wait; callers check which state was
        // reached.
        EXPECT_TRUE(waitUntil([&] { return preview->state() != TextFilePreview::State::loading; }));
        return preview;
    }
};

TEST_F(TextPreviewsTest, NoticePanelsByState)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool treatAsText;
        TextFilePreview::State state;
        const char* text;
        const char* symbol;
    };
    // Control bytes that do not read as text. Passing false for treatAsText leaves the decision to
    // the content, which gives the failed state.
    QByteArray binary(600, '\x03');
    const QList<Case> cases = {
        {"empty.txt", {}, true, TextFilePreview::State::empty, "This file is empty", "doc"},
        {"blob.bin", binary, false, TextFilePreview::State::failed, "This file cannot be previewed", "doc"},
    };
    for (const Case& c : cases) {
        auto preview = settledText(write(QString::fromLatin1(c.name), c.bytes), c.treatAsText);
        EXPECT_EQ(preview->state(), c.state) << c.name;
        auto* panel = qobject_cast<PreviewNoticePanel*>(preview->panel());
        ASSERT_TRUE(panel) << c.name;
        EXPECT_EQ(panel->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(panel->symbolName(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(panel->height(), PreviewNoticePanel::kHeight);
        PreviewTesting::screenshot(preview.get(), QStringLiteral("text-") + QString::fromLatin1(c.name));
    }
    // A text file that cannot be read.
    auto missing = settledText(home.file("gone.txt"), true);
    // Loading a path that was never written still settles, with a message and symbol of its own,
    // different from those of the binary file.
    auto* panel = qobject_cast<PreviewNoticePanel*>(missing->panel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->text(), QStringLiteral("Cannot read this text"));
    EXPECT_EQ(panel->symbolName(), QStringLiteral("doc.text"));
}

TEST_F(TextPreviewsTest, LoadingPanelUntilTheLoadEnds)
{
    TextFilePreview preview(write("a.txt", "words"), AppLanguage::en, true);
    auto* panel = qobject_cast<PreviewNoticePanel*>(preview.panel());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isLoading());
    // The spy is attached before the event loop runs again, so the signal cannot slip past between
    // construction and the wait.
    QSignalSpy settled(&preview, &TextFilePreview::settled);
    ASSERT_TRUE(settled.wait(20000));
    EXPECT_EQ(preview.state(), TextFilePreview::State::text);
}

TEST_F(TextPreviewsTest, FontsByExtension)
{
    // The same content goes into every file, so the name alone decides the font. DATA.JSON shows
    // that the case of the extension does not matter.
    const QList<std::pair<const char*, bool>> cases = {{"data.json", true}, {"DATA.JSON", true}, {"conf.toml", true},
                                                        {"notes.md", false}, {"plain.txt", false}};
    for (const auto& [name, monospaced] : cases) {
        auto preview = settledText(write(QString::fromLatin1(name), "{\"key\": 1}\n"), true);
        auto* panel = qobject_cast<PreviewTextPanel*>(preview->panel());
        ASSERT_TRUE(panel) << name;
        EXPECT_EQ(panel->textFont() == StyleKit::fixedFont(12), monospaced) << name;
        EXPECT_EQ(panel->textFont() == StyleKit::body(), !monospaced) << name;
        EXPECT_TRUE(panel->note().isEmpty());
    }
}

TEST_F(TextPreviewsTest, LongFileShowsItsHeadWithTheNote)
{
    const QByteArray line = "a line of the long file\n";
    // The line is 24 bytes long, so 500000 / 24 + 1 gives 20834 lines, or 500016 bytes, just past
    // 500000.
    auto preview = settledText(write("long.txt", line.repeated(500000 / line.size() + 1)), true);
    auto* panel = qobject_cast<PreviewTextPanel*>(preview->panel());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(preview->isTruncated());
    // A newline at the end means the cut fell between lines. Within 400000 characters at most
    // 16666 whole lines fit, which is 399984 characters.
    EXPECT_TRUE(panel->text().endsWith(QLatin1Char('\n')));
    EXPECT_LE(panel->text().size(), 400000);
    EXPECT_EQ(panel->note(), QStringLiteral("File is long, showing only the beginning"));
    // As tall as its text: no scrolling of its own.
    EXPECT_GT(panel->textView()->height(), 10000);
    // A maximum of 0 means the whole text fits in the view's height, leaving the scrolling to
    // whatever contains the panel.
    EXPECT_EQ(panel->textView()->verticalScrollBar()->maximum(), 0);
}

TEST_F(TextPreviewsTest, EpubNoteFromTwentyThousandCharacters)
{
    // The limit itself counts as truncated: at 20000 the panel still holds all 20000 characters,
    // yet the note appears, while 19999 stays without one.
    for (const auto& [length, truncated] : QList<std::pair<int, bool>>{{19999, false}, {20000, true}}) {
        const QString path = home.file(QStringLiteral("book%1.epub").arg(length));
        ASSERT_TRUE(PreviewTesting::makeEpub(path, QString(length, QLatin1Char('x'))));
        EPUBTextPreview preview(path, AppLanguage::en);
        ASSERT_TRUE(waitUntil([&] { return preview.state() != EPUBTextPreview::State::loading; }));
        ASSERT_EQ(preview.state(), EPUBTextPreview::State::text);
        EXPECT_EQ(preview.isTruncated(), truncated) << length;
        auto* panel = qobject_cast<PreviewTextPanel*>(preview.panel());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->text().size(), length);
        EXPECT_EQ(panel->note().isEmpty(), !truncated);
    }
    // A damaged book has no text: empty, never a failure.
    EPUBTextPreview damaged(write("broken.epub", "PK\x03\x04 not really"), AppLanguage::en);
    ASSERT_TRUE(waitUntil([&] { return damaged.state() != EPUBTextPreview::State::loading; }));
    EXPECT_EQ(damaged.state(), EPUBTextPreview::State::empty);
}

TEST_F(TextPreviewsTest, SamePathDoesNotReload)
{
    const QString path = write("same.txt", "first");
    auto preview = settledText(path, true);
    QWidget* panel = preview->panel();
    // The test never creates the folder sub, so the two paths match by cleaning the text of the
    // path, not by resolving it on disk. An unchanged panel pointer shows that no new load
    // replaced it.
    preview->setUrl(home.path() + QStringLiteral("/./sub/../same.txt"));
    EXPECT_EQ(preview->panel(), panel);
    preview->setUrl(write("other.txt", "second"));
    EXPECT_NE(preview->panel(), panel);
    // This wait relies on setUrl having left the text state already; otherwise it would end at
    // once with the first file's panel.
    ASSERT_TRUE(waitUntil([&] { return preview->state() == TextFilePreview::State::text; }));
    EXPECT_EQ(qobject_cast<PreviewTextPanel*>(preview->panel())->text(), QStringLiteral("second"));
}

// A view's loads run on the shared pool; a result reaches its view only while the view is there.
TEST_F(TextPreviewsTest, ResultOfAViewThatWentAwayIsDropped)
{
    // 200000 bytes give the load some work, so the view is likely to be deleted while its file is
    // still being read.
    const QString path = write("gone.log", QByteArray("x\n").repeated(100000));
    auto preview = std::make_unique<TextFilePreview>(path, AppLanguage::en, true);
    preview.reset();

    // The same hand-over, for an owner that goes and one that stays.
    QStringList applied;
    // The list is declared before both owners and so outlives them, as the callbacks hold a
    // reference to it.
    auto gone = std::make_unique<QObject>();
    QObject kept;
    PreviewTask::run(gone.get(), [] { return QStringLiteral("gone"); }, [&](const QString& r) { applied.append(r); });
    PreviewTask::run(&kept, [] { return QStringLiteral("kept"); }, [&](const QString& r) { applied.append(r); });
    // Destroyed on this thread before the event loop runs again, so the result of its task finds
    // no owner at hand-over.
    gone.reset();
    // Every load ended on its thread, the deleted view's too; the results are handed over.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    // Waiting for the pool covers the work but not the delivery, which needs this thread's event
    // loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !applied.isEmpty(); }, 10000));
    // Flushes whatever is still queued after the first result, so a wrongly delivered "gone" would
    // be in the list before the comparison.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, QStringList{QStringLiteral("kept")});
}

}  // namespace
