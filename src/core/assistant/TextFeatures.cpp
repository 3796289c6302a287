#include "assistant/TextFeatures.h"

#include "foundation/Text.h"
#include "vault/SearchParser.h"

#include <QTextBoundaryFinder>

namespace TextFeatures {

namespace {

bool isIdeographUnit(char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

void appendIdeographRuns(const QString& lower, QStringList& out)
{
    bool any = false;
    for (QChar c : lower) {
        if (isIdeographUnit(c.unicode())) {
            any = true;
            break;
        }
    }
    if (!any) return;

    // Character boundaries of the current run: run[0] is its start, run[k] the end of its k-th
    // character. A character counts by its first scalar, so an ideograph with a variation
    // selector still belongs to the run.
    QList<qsizetype> run;
    auto flush = [&] {
        if (run.size() >= 3) {  // two characters or more
            out.append(lower.mid(run.first(), run.last() - run.first()));
            for (qsizetype k = 0; k + 2 < run.size(); ++k) out.append(lower.mid(run[k], run[k + 2] - run[k]));
        }
        run.clear();
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lower);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (isIdeographUnit(lower[start].unicode())) {
            if (run.isEmpty()) run.append(start);
            run.append(end);
        } else {
            flush();
        }
        start = end;
    }
    flush();
}

}  // namespace

bool hasTwoCharacters(QStringView text)
{
    if (text.size() < 2) return false;
    // Below U+0300 every code unit is a character of its own (line breaks are never inside a
    // token): count without segmenting.
    bool simple = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x300) {
            simple = false;
            break;
        }
    }
    if (simple) return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    int boundaries = 0;
    while (finder.toNextBoundary() != -1) {
        if (++boundaries == 2) return true;
    }
    return false;
}

QStringList list(const QString& text)
{
    const QString lower = Text::lowercased(text);
    QStringList out;
    for (const QString& token : SearchParser::tokenize(lower)) {
        if (hasTwoCharacters(token)) out.append(token);
    }
    appendIdeographRuns(lower, out);
    return out;
}

quint64 charMask(QStringView text)
{
    quint64 mask = 0;
    for (QChar c : text) mask |= quint64(1) << ((static_cast<quint32>(c.unicode()) * 0x9E3779B1u) >> 26);
    return mask;
}

}  // namespace TextFeatures
