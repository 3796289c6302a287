#pragma once

// Helpers of the preview tests: waiting for a background load, and small real documents.
#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace PreviewTesting {

// Spins the event loop until `done` holds, at most 20 seconds.
inline bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

// A one-chapter EPUB whose text is `body`.
inline bool makeEpub(const QString& path, const QString& body)
{
    const QByteArray container =
        "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
    const QByteArray opf =
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/>"
        "<manifest><item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine><itemref idref=\"c1\"/></spine></package>";
    const QByteArray chapter = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>" + body.toUtf8() +
                               "</p></body></html>";
    return Fixtures::makeZip(path, {{QStringLiteral("mimetype"), "application/epub+zip"},
                                    {QStringLiteral("META-INF/container.xml"), container},
                                    {QStringLiteral("OEBPS/content.opf"), opf},
                                    {QStringLiteral("OEBPS/c1.xhtml"), chapter}});
}

inline QByteArray png(const QColor& colour, int size = 40)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// How many pixels of the widget's rendering are close to `colour`.
inline int pixelsNear(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24 && std::abs(c.blue() - colour.blue()) < 24)
                ++count;
        }
    return count;
}

// Saves the widget's rendering under $PLIVET_SCREENSHOTS when that is set, to look at by hand.
inline void screenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("PLIVET_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace PreviewTesting
