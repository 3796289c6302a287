// The HTML view: nothing live, pictures only from the page's own folder, no network, no navigation.
#include "PreviewTesting.h"

#include "main/HTMLPreviewView.h"

#include <QTcpServer>

namespace {

using PreviewTesting::pixelsNear;
using PreviewTesting::waitUntil;

// The folder "site" holds the page and what it may show, "outside" holds what it must not reach.
// Red stands for a permitted picture and blue for a forbidden one, so counting coloured pixels in
// the rendered page tells which of them was loaded.
class HTMLPreviewViewTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        QDir().mkpath(home.file("site/pics"));
        QDir().mkpath(home.file("outside"));
        ASSERT_TRUE(Fixtures::writeFile(home.file("site/pics/red.png"), PreviewTesting::png(Qt::red)));
        ASSERT_TRUE(Fixtures::writeFile(home.file("outside/blue.png"), PreviewTesting::png(Qt::blue)));
        // The link itself lies in the page's folder while its target does not, so a check of the
        // unresolved path would let it through.
        ASSERT_TRUE(QFile::link(home.file("outside/blue.png"), home.file("site/linked.png")));
    }
    std::unique_ptr<HTMLPreviewView> show(const QByteArray& html)
    {
        const QString path = home.file("site/page.html");
        EXPECT_TRUE(Fixtures::writeFile(path, html));
        auto view = std::make_unique<HTMLPreviewView>(path);
        // The spy is attached before the view is shown, so the signal cannot slip by before the
        // wait begins.
        QSignalSpy settled(view.get(), &HTMLPreviewView::settled);
        view->resize(400, 300);
        view->show();
        EXPECT_TRUE(settled.wait(20000));
        QTest::qWait(20);
        return view;
    }
};

TEST_F(HTMLPreviewViewTest, ScriptsDoNotRun)
{
    // The word stands in the script's source too, so the check also fails if the script is left
    // unexecuted but printed as text.
    auto view = show("<html><body><p>Visible</p><script>document.write('MARKER')</script>"
                     "<p onload=\"this.innerText='MARKER'\">after</p></body></html>");
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Visible")));
    EXPECT_FALSE(view->toPlainText().contains(QStringLiteral("MARKER")));
}

TEST_F(HTMLPreviewViewTest, PicturesOnlyFromInsideThePagesFolder)
{
    auto inside = show("<p>In</p><img src=\"pics/red.png\">");
    // Proves that permitted pictures are drawn at all; without it, finding no blue below would say
    // nothing.
    EXPECT_GT(pixelsNear(inside->viewport(), Qt::red), 1000);
    PreviewTesting::screenshot(inside.get(), QStringLiteral("html-inside"));

    // Four ways out of the folder: a parent path, a symbolic link, an absolute file URL, and a
    // path that starts in a permitted subfolder and climbs out again.
    for (const QByteArray& src : {QByteArray("../outside/blue.png"), QByteArray("linked.png"),
                                  QUrl::fromLocalFile(home.file("outside/blue.png")).toEncoded(),
                                  QByteArray("pics/../../outside/blue.png")}) {
        auto outside = show("<p>Out</p><img src=\"" + src + "\">");
        EXPECT_EQ(pixelsNear(outside->viewport(), Qt::blue), 0) << src.constData();
    }
    EXPECT_FALSE(HTMLPreviewView::permittedResource(QUrl(QStringLiteral("linked.png")), home.file("site")));
    // The permitted answer is a canonical path, so the expected one is made canonical as well, in
    // case the temporary home is itself reached through a link.
    EXPECT_EQ(HTMLPreviewView::permittedResource(QUrl(QStringLiteral("pics/red.png")), home.file("site")),
              QFileInfo(home.file("site/pics/red.png")).canonicalFilePath());
}

TEST_F(HTMLPreviewViewTest, RemotePicturesMakeNoConnection)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(server.serverPort());
    // Covers two kinds of request, a style sheet and a picture, both aimed at a server that would
    // notice either.
    auto view = show("<link rel=\"stylesheet\" href=\"" + url + "/style.css\"><img src=\"" + url + "/red.png\"><p>Remote</p>");
    // A late connection is reported through the event loop, so it gets time to arrive before the
    // count is read.
    QTest::qWait(300);
    EXPECT_EQ(connections, 0);
    EXPECT_FALSE(server.hasPendingConnections());
}

TEST_F(HTMLPreviewViewTest, ClickedLinkDoesNotNavigate)
{
    ASSERT_TRUE(Fixtures::writeFile(home.file("site/next.html"), "<p>NEXT PAGE</p>"));
    auto view = show("<p style=\"font-size:40px\"><a href=\"next.html\">FOLLOW ME FOLLOW ME</a></p>");
    QSignalSpy clicked(view.get(), &QTextBrowser::anchorClicked);
    // A fresh cursor stands at the start of the text, so its rectangle marks the left edge of the
    // link; 40 pixels further right is still well inside the large lettering.
    const QRect link = view->cursorRect(view->textCursor());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(link.x() + 40, link.center().y()));
    QTest::qWait(50);
    EXPECT_EQ(clicked.count(), 1) << "the click must hit the link";
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("FOLLOW ME")));
    EXPECT_FALSE(view->toPlainText().contains(QStringLiteral("NEXT PAGE")));
    // The source would name next.html if the browser had followed the link by itself.
    EXPECT_TRUE(view->source().isEmpty());
}

}  // namespace
