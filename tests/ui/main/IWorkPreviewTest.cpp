// The iWork preview: which embedded rendering is shown, and where its copies go.
#include "PreviewTesting.h"

#include "main/IWorkPreview.h"
#include "main/PDFPreviewView.h"
#include "main/QuickLookPreview.h"
#include "main/ScaledPictureView.h"

#include "extract/PrivateTempFolder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <iostream>

namespace {

// The PDF is written to a real file first and read back, so that the same bytes can be packed into
// an archive and later compared with the copy a search makes.
QByteArray pdfBytes(const QString& path, const QString& text)
{
    EXPECT_TRUE(Fixtures::makeTextPdf(path, {text}));
    return Fixtures::readFile(path);
}

// The fixed size of 64 by 48 is what a test later recognises the found thumbnail by.
QByteArray jpeg(const QColor& colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The fixture makes two PDFs with different text, so comparing bytes shows which embedded
// rendering a search took. The tests call search directly for the order of choice, or go through
// the view for the panel that results. Documents are folders or zip archives holding only the
// entries that matter.
class IWorkPreviewTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        first = pdfBytes(home.file("first.pdf"), QStringLiteral("Quick Look preview"));
        second = pdfBytes(home.file("second.pdf"), QStringLiteral("Top-level preview"));
    }
    QString zipped(const QString& name, const QList<Fixtures::ZipEntry>& entries)
    {
        const QString path = home.file(name);
        EXPECT_TRUE(Fixtures::makeZip(path, entries));
        return path;
    }
    QByteArray first, second;
};

TEST_F(IWorkPreviewTest, EmbeddedRenderingInItsOrder)
{
    // This document is a folder and not an archive, and it holds both PDFs; the one under
    // QuickLook has to win over the top-level one.
    const QString package = home.file("Letter.pages");
    QDir().mkpath(package + QStringLiteral("/QuickLook"));
    ASSERT_TRUE(Fixtures::writeFile(package + QStringLiteral("/QuickLook/Preview.pdf"), first));
    ASSERT_TRUE(Fixtures::writeFile(package + QStringLiteral("/Preview.pdf"), second));
    // The picture stands before the PDF in the archive, so a search that took the first match in
    // entry order would return the wrong kind.
    const QString both = zipped("Both.numbers", {{QStringLiteral("Index/Document.iwa"), "iwa"},
                                                 {QStringLiteral("preview.jpg"), jpeg(Qt::green)},
                                                 {QStringLiteral("QuickLook/Preview.pdf"), first}});
    const QString thumbnail = zipped("Thumb.key", {{QStringLiteral("Index/Document.iwa"), "iwa"},
                                                   {QStringLiteral("QuickLook/Thumbnail.jpg"), jpeg(Qt::red)}});
    const QString bare = zipped("Bare.pages", {{QStringLiteral("Index/Document.iwa"), "iwa"}});

    PrivateTempFolder folder;
    auto found = IWorkPreview::search(package, folder);
    ASSERT_TRUE(found.pdfPath);
    EXPECT_EQ(Fixtures::readFile(*found.pdfPath), first);
    // The copy's name is a fixed prefix and an upper-case UUID in groups of 8, 4, 4, 4 and 12
    // digits, which lets several copies share one folder.
    EXPECT_TRUE(QFileInfo(*found.pdfPath).fileName().contains(QRegularExpression(
        QStringLiteral("^plivet-iwork-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.pdf$"))));
    EXPECT_FALSE(found.fellBack);
    // Every search writes its own copy.
    const auto again = IWorkPreview::search(package, folder);
    ASSERT_TRUE(again.pdfPath);
    EXPECT_NE(*again.pdfPath, *found.pdfPath);

    found = IWorkPreview::search(both, folder);
    EXPECT_TRUE(found.pdfPath);
    // Once a PDF is found the picture is left null, so a caller sees one result and not two.
    EXPECT_TRUE(found.image.isNull());

    found = IWorkPreview::search(thumbnail, folder);
    EXPECT_FALSE(found.pdfPath);
    EXPECT_EQ(found.image.size(), QSize(64, 48));
    EXPECT_FALSE(found.fellBack);

    found = IWorkPreview::search(bare, folder);
    EXPECT_FALSE(found.pdfPath);
    EXPECT_TRUE(found.image.isNull());
    EXPECT_TRUE(found.fellBack);
    // A document that does not exist is no special error; it ends in the same fallback as one
    // without a rendering.
    EXPECT_TRUE(IWorkPreview::search(home.file("missing.pages"), folder).fellBack);
}

TEST_F(IWorkPreviewTest, UnwritableTemporaryFolderShowsThePicture)
{
    const QString both = zipped("Both.pages", {{QStringLiteral("QuickLook/Preview.pdf"), first},
                                               {QStringLiteral("preview.jpg"), jpeg(Qt::green)}});
    // A file where the folder should be: not even root can create anything inside.
    ASSERT_TRUE(Fixtures::writeFile(home.file("not-a-folder"), "x"));
    // qgetenv gives a null array for a variable that is not set, and the restoring line below
    // relies on that to tell "unset" from "set to nothing".
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", home.file("not-a-folder").toUtf8());
    // The folder is made and the search run while TMPDIR is unusable, so there is nowhere to put a
    // copy of the PDF.
    PrivateTempFolder folder;
    const auto found = IWorkPreview::search(both, folder);
    // Restored before the checks, because the environment belongs to the whole process and later
    // tests need a working temporary folder.
    saved.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", saved);
    EXPECT_FALSE(folder.isValid());
    // The PDF would normally be preferred, but without a copy of it there is no path to hand out,
    // so the search goes on to preview.jpg.
    EXPECT_FALSE(found.pdfPath);
    EXPECT_FALSE(found.image.isNull());
}

TEST_F(IWorkPreviewTest, ViewPassesFromSearchingToOnePresentation)
{
    const QString withPdf = zipped("Doc.pages", {{QStringLiteral("QuickLook/Preview.pdf"), first}});
    const QString withPicture = zipped("Pic.key", {{QStringLiteral("preview.jpg"), jpeg(Qt::green)}});
    const QString bare = zipped("Bare.numbers", {{QStringLiteral("Index/Document.iwa"), "iwa"}});
    struct Case {
        QString path;
        IWorkPreview::State state;
    };
    for (const Case& c : QList<Case>{{withPdf, IWorkPreview::State::pdf},
                                     {withPicture, IWorkPreview::State::picture},
                                     {bare, IWorkPreview::State::fellBack}}) {
        IWorkPreview view(c.path, AppLanguage::en);
        view.resize(500, 480);
        view.show();
        // The search must not finish within the constructor or show. This check also makes it
        // sound to attach the spy only afterwards: the signal is still to come.
        EXPECT_EQ(view.state(), IWorkPreview::State::searching);
        QSignalSpy settled(&view, &IWorkPreview::settled);
        ASSERT_TRUE(settled.wait(20000));
        EXPECT_EQ(view.state(), c.state) << c.path.toStdString();
        // Each outcome has its own kind of panel; the default branch stands for fellBack, which is
        // handed on to the general document preview.
        switch (c.state) {
        case IWorkPreview::State::pdf: EXPECT_TRUE(qobject_cast<PDFPreviewView*>(view.panel())); break;
        case IWorkPreview::State::picture: EXPECT_TRUE(qobject_cast<ScaledPictureView*>(view.panel())); break;
        default: EXPECT_TRUE(qobject_cast<QuickLookPreview*>(view.panel())); break;
        }
        QTest::qWait(50);
        PreviewTesting::screenshot(&view, QStringLiteral("iwork-") + QFileInfo(c.path).fileName());
    }
}

// Run by the test below in a child process: writes one copy into the run's folder and says where.
TEST(IWorkPreviewExit, ChildWritesACopy)
{
    // In an ordinary run the variable is unset and the test skips itself; only the parent test
    // sets it, to the document to be searched.
    const QString document = qEnvironmentVariable("PLIVET_IWORK_CHILD");
    if (document.isEmpty()) GTEST_SKIP() << "only as a child of CopiesGoWithTheProcess";
    const auto found = IWorkPreview::search(document);
    ASSERT_TRUE(found.pdfPath);
    // The folder around the copy is checked, not the copy: its owner may write, and none of the
    // six permissions for group and others may be set.
    const QFileDevice::Permissions folder = QFileInfo(QFileInfo(*found.pdfPath).absolutePath()).permissions();
    EXPECT_TRUE(folder.testFlag(QFileDevice::WriteOwner));
    EXPECT_FALSE(folder & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                           QFileDevice::WriteOther | QFileDevice::ExeOther));
    // The prefix lets the parent find this line among the output of the test framework, and endl
    // flushes it.
    std::cout << "COPY:" << found.pdfPath->toStdString() << std::endl;
}

// Removal happens when the process ends, which a test cannot watch from inside. So this one starts
// its own executable again, filtered to the child test above, and looks at the disk once the child
// has exited.
TEST_F(IWorkPreviewTest, CopiesGoWithTheProcess)
{
    const QString document = zipped("Exit.pages", {{QStringLiteral("QuickLook/Preview.pdf"), first}});
    QDir().mkpath(home.file("tmp"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PLIVET_IWORK_CHILD"), document);
    // A temporary folder of its own means that whatever remains there with the prefix was left by
    // this child.
    environment.insert(QStringLiteral("TMPDIR"), home.file("tmp"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=IWorkPreviewExit.ChildWritesACopy")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    const qsizetype at = out.indexOf(QStringLiteral("COPY:"));
    ASSERT_GE(at, 0) << out.toStdString();
    // Skips the five characters of "COPY:" and keeps the rest of that line, so "COPY:/t/a.pdf"
    // followed by other output gives "/t/a.pdf".
    const QString copy = out.mid(at + 5).section(QLatin1Char('\n'), 0, 0).trimmed();
    // Shows that the reported path really lay in the child's temporary folder; otherwise its
    // absence, checked next, would prove nothing.
    EXPECT_TRUE(copy.startsWith(home.file("tmp/plivet-")));
    EXPECT_FALSE(QFileInfo::exists(copy));
    // (Qt leaves its own runtime folder there.)
    EXPECT_EQ(QDir(home.file("tmp")).entryList({QStringLiteral("plivet-*")}, QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

}  // namespace
