#pragma once

#include <QCache>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class QPainter;
class QRect;
class QTextLayout;

// What the strip's cells draw over and over, kept so that a repaint costs little: the card
// backgrounds per size and tint, and each name as broken into lines and shaped for its width.
// Each of them puts down exactly the pixels drawing it anew would. Where that cannot be promised
// (a pixel ratio that is not a power of two, a transform off the pixel grid, right-to-left
// painting, a name with line breaks or tabs), it draws anew.
class FileStripCache {
public:
    FileStripCache();
    ~FileStripCache();
    FileStripCache(const FileStripCache&) = delete;
    FileStripCache& operator=(const FileStripCache&) = delete;

    // Off, everything is drawn anew: the reference the kept drawing is compared with.
    void setEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    void clear();
    int keptBackgrounds() const { return int(m_backgrounds.size()); }
    int keptNames() const { return int(m_names.size()); }

    // An antialiased rounded rectangle filled with `fill`, without an outline.
    void fillRoundedRect(QPainter& p, const QRect& rect, qreal radius, const QColor& fill);
    // Up to `lines` lines of `text` wrapped within `box` in the painter's font and pen, each
    // line `linePitch` apart, the last one elided.
    void drawWrapped(QPainter& p, const QRect& box, const QString& text, int lines);

    // The lines `drawWrapped` draws: broken between words, or inside a word (a file name) that
    // is wider than the line; the last one elided when text is left over.
    static QStringList wrappedLines(const QFont& font, int width, const QString& text, int lines);
    // How far apart lines of `font` stand: the whole height a line's glyphs may take, so that
    // nothing below the baseline (an underscore, a descender) is cut off.
    static int linePitch(const QFont& font);

private:
    struct Background {
        int width = 0;
        int height = 0;
        qreal radius = 0;
        QRgba64 fill;
        int ratio = 1;
        QImage image;
    };
    struct Line;
    struct Name {
        QList<std::shared_ptr<Line>> lines;
    };
    static void drawWrappedAnew(QPainter& p, const QRect& box, const QString& text, int lines);
    const Name& name(QPainter& p, const QRect& box, const QString& text, int lines);

    bool m_enabled = true;
    QList<Background> m_backgrounds;
    QFont m_font;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    // Least recently drawn out first, one at a time: a long scroll frees no heap of them at once.
    QCache<QString, Name> m_names{1000};
};
