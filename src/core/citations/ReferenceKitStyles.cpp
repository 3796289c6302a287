/*
 * Turns one Reference into a bibliography entry in any of six styles. The four text styles first
 * format the author list, each with its own joiner built on nameParts, and then append the other
 * fields, with placeholders for some missing ones. BibTeX and RIS collect lines instead, pass
 * values through an escaping or line-joining step and skip empty fields. Names that containsCJK
 * accepts are never split or inverted. The author joiners need at least one name, so the renderers
 * test for an empty list before calling them. Apart from constants nothing is shared between
 * calls.
 */
#include "citations/ReferenceKit.h"

#include "citations/ReferenceDetection.h"
#include "foundation/Text.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace ReferenceKit {

namespace {

using ReferenceDetection::containsCJK;

// The last two text placeholders carry their own punctuation: kNoSource ends the entry's body and
// kNoPages brings its leading space, so neither gets a period or blank where it is used.
const QString kNoAuthors = QStringLiteral("[作者?]");
const QString kNoTitle = QStringLiteral("[题名?]");
const QString kNoYear = QStringLiteral("[年份?]");
const QString kNoSource = QStringLiteral("[出处?].");
const QString kNoPages = QStringLiteral(" [页码?].");
const QString kDoiResolver = QStringLiteral("https://doi.org/");

// Judges a whole grapheme by its first code point, so an accented letter stored as base plus mark
// counts through its base. Going through UCS-4 keeps a surrogate pair together.
bool isLetter(const QString& character)
{
    const QList<uint> ucs = character.toUcs4();
    return !ucs.isEmpty() && u_isUAlphabetic(static_cast<UChar32>(ucs.first()));
}

bool containsLetter(const QString& s)
{
    const QList<uint> ucs = s.toUcs4();
    return std::any_of(ucs.begin(), ucs.end(), [](uint c) { return u_isUAlphabetic(static_cast<UChar32>(c)); });
}

// An empty given part means the name could not be divided; the formatters then print the surname
// alone, without a separator.
struct NameParts {
    QString surname;
    QString given;
};

// "Surname, Given" as written with a comma; otherwise split at spaces: a last word of at most
// three capitals once its periods are gone ("J", "JA", "J.A.") marks a name written surname
// first, else the last word is the surname.
NameParts nameParts(const QString& name)
{
    // A comma at the very start, or one with only blanks before it, gives no surname, and the name
    // falls through to the split at spaces.
    if (const qsizetype comma = name.indexOf(u','); comma > 0) {
        const QString surname = Text::trimmedWhitespace(name.left(comma));
        const QString given = name.mid(comma + 1).split(u' ', Qt::SkipEmptyParts).join(u' ');
        if (!surname.isEmpty()) return {surname, given};
    }
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    // A single word is returned whole as the surname, which is how one-word names pass through
    // every style unchanged.
    if (words.size() < 2) return {name, QString()};
    QString last = words.constLast();
    last.remove(u'.');
    // "Smith J." leaves "J", equal to its own upper case, so Smith is the surname; in "John Smith"
    // the last word differs from "SMITH" and is itself the surname. The letter test is needed
    // because digits also equal their upper case. Periods are removed for this test only, and the
    // given part keeps them.
    if (Text::graphemeCount(last) <= 3 && last == Text::uppercased(last) && containsLetter(last))
        return {words.constFirst(), words.mid(1).join(u' ')};
    return {words.constLast(), words.first(words.size() - 1).join(u' ')};
}

// One initial per word or hyphen piece that holds a letter: "Jean-Paul" gives "J. P." dotted
// and "JP" undotted.
QString initials(const QString& given, bool dotted)
{
    QStringList out;
    for (const QString& word : given.split(u' ', Qt::SkipEmptyParts)) {
        for (const QString& piece : word.split(u'-', Qt::SkipEmptyParts)) {
            for (const QString& character : Text::graphemes(piece)) {
                // Skips leading marks such as an opening bracket or quote, so the initial is the
                // first real letter; a piece with no letter adds nothing.
                if (!isLetter(character)) continue;
                out.append(Text::uppercased(character) + (dotted ? QStringLiteral(".") : QString()));
                break;
            }
        }
    }
    return out.join(dotted ? QStringLiteral(" ") : QString());
}

// Inverts a name with the given names in full: "John Smith" and "Smith, John" both give "Smith,
// John".
QString mlaName(const QString& name)
{
    if (containsCJK(name)) return name;
    const NameParts parts = nameParts(name);
    return parts.given.isEmpty() ? parts.surname : parts.surname + QStringLiteral(", ") + parts.given;
}

// Surname and initials; CJK names and single words unchanged.
QString withInitials(const QString& name, const QString& between, bool dotted)
{
    if (containsCJK(name)) return name;
    const NameParts parts = nameParts(name);
    return parts.given.isEmpty() ? parts.surname : parts.surname + between + initials(parts.given, dotted);
}

// Given names first: a name written "Surname, Given" turned round, any other as written.
QString givenFirst(const QString& name)
{
    if (containsCJK(name) || !name.contains(u',')) return name;
    const NameParts parts = nameParts(name);
    return parts.given.isEmpty() ? parts.surname : parts.given + u' ' + parts.surname;
}

// The first name decides the punctuation for the whole list, full-width or ASCII. Four names or
// more are cut to three plus the closing phrase, while exactly three are listed in full.
QString gbAuthors(const QStringList& names)
{
    QStringList formatted;
    for (const QString& name : names) formatted.append(withInitials(name, QStringLiteral(" "), false));
    const bool cjk = containsCJK(formatted.constFirst());
    const QString separator = cjk ? QStringLiteral("，") : QStringLiteral(", ");
    if (formatted.size() > 3) return formatted.first(3).join(separator) + (cjk ? QStringLiteral("，等") : QStringLiteral(", et al"));
    return formatted.join(separator);
}

// Two names give "Smith, J., & Doe, A.". Up to 20 are all listed; with 21 the first 19 are
// followed by an ellipsis and the last, so the twentieth is dropped. An empty list would ask for a
// negative count of names.
QString apaAuthors(const QStringList& names)
{
    QStringList formatted;
    for (const QString& name : names) formatted.append(withInitials(name, QStringLiteral(", "), true));
    const qsizetype n = formatted.size();
    if (n == 1) return formatted.constFirst();
    if (n <= 20) return formatted.first(n - 1).join(QStringLiteral(", ")) + QStringLiteral(", & ") + formatted.constLast();
    return formatted.first(19).join(QStringLiteral(", ")) + QStringLiteral(", … ") + formatted.constLast();
}

// The single-name case must return first, since the join below would otherwise put a bare ", and "
// before the only name.
QString mlaAuthors(const QStringList& names)
{
    QStringList formatted;
    for (const QString& name : names) formatted.append(mlaName(name));
    const qsizetype n = formatted.size();
    if (n == 1) return formatted.constFirst();
    return formatted.first(n - 1).join(QStringLiteral(", ")) + QStringLiteral(", and ") + formatted.constLast();
}

// The first author inverted, the others given names first.
QString chicagoAuthors(const QStringList& names)
{
    // Three names give "Smith, John, Jane Doe, and Ann Lee"; the case of one other author is
    // separate because no middle names remain to be joined.
    const QString first = mlaName(names.constFirst());
    QStringList others;
    for (qsizetype i = 1; i < names.size(); ++i) others.append(givenFirst(names[i]));
    if (others.isEmpty()) return first;
    if (others.size() == 1) return first + QStringLiteral(", and ") + others.constFirst();
    return first + QStringLiteral(", ") + others.first(others.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", and ") +
           others.constLast();
}

QString orPlaceholder(const QString& value, const QString& placeholder) { return value.isEmpty() ? placeholder : value; }

// A CJK name as written, any other through mlaName: the names of BibTeX and RIS.
QString listedName(const QString& name) { return containsCJK(name) ? name : mlaName(name); }

// ", 12(3)", ", 12", ", (3)" or nothing: the volume part of the journal styles.
QString volumeAndIssue(const Reference& r)
{
    if (r.volume.isEmpty() && r.issue.isEmpty()) return {};
    return QStringLiteral(", ") + r.volume + (r.issue.isEmpty() ? QString() : u'(' + r.issue + u')');
}

// Strips periods at both ends and leaves inner ones. Text made of periods alone gives an empty
// string, because the first loop already reaches the end.
QString trimmedPeriods(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == u'.') ++begin;
    while (end > begin && s[end - 1] == u'.') --end;
    return s.mid(begin, end - begin);
}

// For each brace of the text, whether it has its partner: braces that pair up stay (BibTeX reads
// them as a group and keeps its capitals); a lone one would end the value early or never.
QList<bool> pairedBraces(const QString& s)
{
    // Indexed by position in the text, so callers look up a brace by its own index; other
    // characters stay false.
    QList<bool> paired(s.size(), false);
    QList<qsizetype> open;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'{') {
            open.append(i);
        } else if (s[i] == u'}' && !open.isEmpty()) {
            // Each closing brace takes the nearest open one. In "{a{b}" the braces at 2 and 4 pair
            // up, and the one at 0 stays in the list and therefore false.
            paired[open.takeLast()] = true;
            paired[i] = true;
        }
    }
    return paired;
}

// A BibTeX field value that LaTeX prints as written: its special characters escaped, a lone
// brace as a brace command.
QString bibtexValue(const QString& s)
{
    // Pairing is worked out on the original text before anything is written, so the braces of the
    // inserted commands are not counted. Those come in balanced pairs, which keeps the whole value
    // balanced.
    const QList<bool> paired = pairedBraces(s);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        switch (c.unicode()) {
        // The empty group ends the command name; without it the letters that follow would be read
        // as part of the command.
        case u'\\': out += QStringLiteral("\\textbackslash{}"); break;
        case u'$':
        case u'%':
        case u'&':
        case u'#':
        case u'_':
            out += u'\\';
            out += c;
            break;
        case u'~': out += QStringLiteral("\\textasciitilde{}"); break;
        case u'^': out += QStringLiteral("\\textasciicircum{}"); break;
        case u'{': out += paired[i] ? QStringLiteral("{") : QStringLiteral("\\textbraceleft{}"); break;
        case u'}': out += paired[i] ? QStringLiteral("}") : QStringLiteral("\\textbraceright{}"); break;
        default: out += c;
        }
    }
    return out;
}

// A DOI as BibTeX styles want it, verbatim: only a lone brace, which would break the entry, is
// written as the percent form a resolver reads back.
QString bibtexDoi(const QString& doi)
{
    // Characters such as the underscore stay unescaped here, unlike in bibtexValue:
    // "10.1000/a_b{c" becomes "10.1000/a_b%7Bc".
    const QList<bool> paired = pairedBraces(doi);
    QString out;
    for (qsizetype i = 0; i < doi.size(); ++i) {
        if (doi[i] == u'{' && !paired[i]) out += QStringLiteral("%7B");
        else if (doi[i] == u'}' && !paired[i]) out += QStringLiteral("%7D");
        else out += doi[i];
    }
    return out;
}

// An RIS value on one line: every run of line breaks, with the blanks around it, as one space.
QString risValue(const QString& s)
{
    // RIS is read line by line, so a break inside a value could start what looks like a new tag.
    // "A", blank, break, two blanks, "B" gives "A B"; blanks that touch no break are kept.
    QString out;
    out.reserve(s.size());
    bool pendingBreak = false;
    for (const QChar c : s) {
        if (Text::isNewline(c.unicode())) {
            while (!out.isEmpty() && Text::isWhitespace(out.back().unicode())) out.chop(1);
            pendingBreak = true;
            continue;
        }
        if (pendingBreak && Text::isWhitespace(c.unicode())) continue;
        // The space is written only once a further character arrives and something precedes it, so
        // breaks at either end of the value leave no blank.
        if (pendingBreak && !out.isEmpty()) out += u' ';
        pendingBreak = false;
        out += c;
    }
    return out;
}

}  // namespace

const QList<Style>& allStyles()
{
    // styleFromRawValue searches this list, so a new style must be added here as well as to the
    // switches.
    static const QList<Style> all{Style::gb7714, Style::apa, Style::mla, Style::chicago, Style::bibtex, Style::ris};
    return all;
}

QString rawValue(Style style)
{
    switch (style) {
    case Style::gb7714: return QStringLiteral("gb7714");
    case Style::apa: return QStringLiteral("apa");
    case Style::mla: return QStringLiteral("mla");
    case Style::chicago: return QStringLiteral("chicago");
    case Style::bibtex: return QStringLiteral("bibtex");
    case Style::ris: return QStringLiteral("ris");
    }
    return QStringLiteral("gb7714");
}

std::optional<Style> styleFromRawValue(const QString& raw)
{
    for (const Style style : allStyles()) {
        if (rawValue(style) == raw) return style;
    }
    return std::nullopt;
}

QString label(Style style)
{
    switch (style) {
    case Style::gb7714: return QStringLiteral("GB/T 7714");
    case Style::apa: return QStringLiteral("APA 7");
    case Style::mla: return QStringLiteral("MLA 9");
    case Style::chicago: return QStringLiteral("Chicago");
    case Style::bibtex: return QStringLiteral("BibTeX");
    case Style::ris: return QStringLiteral("RIS");
    }
    return {};
}

QString renderGB7714(const Reference& r, int index)
{
    const QString authors = r.authors.isEmpty() ? kNoAuthors : gbAuthors(r.authors);
    QString type;
    QString body;
    // The filled fields choose the type mark: a venue makes "J" even if there is a publisher, a
    // publisher alone makes "M", and neither gives "?".
    if (!r.venue.isEmpty()) {
        type = QStringLiteral("J");
        body = r.venue;
        // A missing year is simply left out of the journal form, whereas the publisher form shows
        // a placeholder. A full journal body reads "Venue, 2020, 12(3): 45-50."
        if (!r.year.isEmpty()) body += QStringLiteral(", ") + r.year;
        body += volumeAndIssue(r);
        if (!r.pages.isEmpty()) body += QStringLiteral(": ") + r.pages;
        body += u'.';
    } else if (!r.publisher.isEmpty()) {
        type = QStringLiteral("M");
        body = r.publisher + QStringLiteral(", ") + orPlaceholder(r.year, kNoYear) + u'.';
    } else {
        type = QStringLiteral("?");
        // Without venue or publisher a known year stands alone as the body; the source placeholder
        // appears only when the year is missing too.
        body = r.year.isEmpty() ? kNoSource : r.year + u'.';
    }
    QString out = u'[' + QString::number(index) + QStringLiteral("] ") + authors + QStringLiteral(". ") +
                  orPlaceholder(r.title, kNoTitle) + u'[' + type + QStringLiteral("]. ") + body;
    if (!r.doi.isEmpty()) out += QStringLiteral(" DOI:") + r.doi + u'.';
    return out;
}

QString renderAPA(const Reference& r)
{
    QString out = (r.authors.isEmpty() ? kNoAuthors : apaAuthors(r.authors)) + QStringLiteral(" (") +
                  orPlaceholder(r.year, kNoYear) + QStringLiteral("). ") + orPlaceholder(r.title, kNoTitle) + u'.';
    // Volume, issue and pages are printed only along with a venue; an entry that falls to its
    // publisher leaves them out.
    if (!r.venue.isEmpty()) {
        out += u' ' + r.venue;
        out += volumeAndIssue(r);
        if (!r.pages.isEmpty()) out += QStringLiteral(", ") + r.pages;
        out += u'.';
    } else if (!r.publisher.isEmpty()) {
        out += u' ' + r.publisher + u'.';
    }
    // No period follows the DOI link, where it could be taken for part of the address.
    if (!r.doi.isEmpty()) out += u' ' + kDoiResolver + r.doi;
    return out;
}

QString renderMLA(const Reference& r)
{
    QString out = (r.authors.isEmpty() ? kNoAuthors : mlaAuthors(r.authors)) + QStringLiteral(". ") +
                  (r.title.isEmpty() ? kNoTitle : u'"' + r.title + QStringLiteral(".\""));
    // Each optional piece brings its leading space and trailing comma, so any of them can be
    // absent. The year is always written, as value or placeholder, and the pages part always
    // closes with the period: "Venue, vol. 12, no. 3, 2020, pp. 45-50."
    if (!r.venue.isEmpty()) out += u' ' + r.venue + u',';
    if (!r.volume.isEmpty()) out += QStringLiteral(" vol. ") + r.volume + u',';
    if (!r.issue.isEmpty()) out += QStringLiteral(" no. ") + r.issue + u',';
    out += u' ' + orPlaceholder(r.year, kNoYear) + u',';
    out += r.pages.isEmpty() ? kNoPages : QStringLiteral(" pp. ") + r.pages + u'.';
    if (!r.doi.isEmpty()) out += QStringLiteral(" doi:") + r.doi + u'.';
    return out;
}

// The title between straight quotation marks with the period of the author-date form inside
// them (none after a title that ends in a question or exclamation mark).
QString renderChicago(const Reference& r)
{
    QString out = (r.authors.isEmpty() ? kNoAuthors : chicagoAuthors(r.authors)) + QStringLiteral(". ") +
                  orPlaceholder(r.year, kNoYear) + QStringLiteral(". ");
    if (r.title.isEmpty()) {
        out += kNoTitle;
    } else {
        // Periods the title already has are removed first, so the one added inside the quotation
        // marks is never doubled.
        const QString title = trimmedPeriods(r.title);
        const bool ownMark = title.endsWith(u'?') || title.endsWith(u'!');
        out += u'"' + title + (ownMark ? QString() : QStringLiteral(".")) + u'"';
    }
    // Remembering the length here shows later whether any source detail was appended after the
    // title.
    const qsizetype afterTitle = out.size();
    if (!r.venue.isEmpty()) out += u' ' + r.venue;
    if (!r.volume.isEmpty()) out += u' ' + r.volume;
    if (!r.issue.isEmpty()) out += QStringLiteral(" (") + r.issue + u')';
    if (!r.pages.isEmpty()) out += QStringLiteral(": ") + r.pages;
    // An entry that ends with its quoted title has its final mark inside the quotation marks.
    const bool endsWithQuotedTitle = out.size() == afterTitle && !r.title.isEmpty();
    // With a source the entry gets its own final period, unless the last piece, such as an
    // abbreviated venue, already ends in one. A placeholder title is unquoted and so still needs
    // the period.
    if (!endsWithQuotedTitle && !out.endsWith(u'.')) out += u'.';
    if (!r.doi.isEmpty()) out += u' ' + kDoiResolver + r.doi;
    return out;
}

QString renderBibTeX(const Reference& r)
{
    // A venue outranks a publisher, as in the GB/T form. With neither, the entry is an article,
    // and the empty journal field is skipped.
    const bool book = r.venue.isEmpty() && !r.publisher.isEmpty();
    QStringList lines{u'@' + (book ? QStringLiteral("book") : QStringLiteral("article")) + u'{' + bibKey(r) + u','};
    // Writes the value exactly as given; field adds the empty test and the LaTeX escaping. The DOI
    // goes through this one directly because bibtexDoi has already prepared it.
    const auto line = [&](const QString& name, const QString& value) {
        lines.append(QStringLiteral("  ") + name + QStringLiteral(" = {") + value + QStringLiteral("},"));
    };
    const auto field = [&](const QString& name, const QString& value) {
        if (!value.isEmpty()) line(name, bibtexValue(value));
    };
    QStringList names;
    for (const QString& name : r.authors) names.append(listedName(name));
    // BibTeX separates names by the word "and", not by commas, which belong to the inverted names.
    // No authors join to an empty string, so the field is left out.
    field(QStringLiteral("author"), names.join(QStringLiteral(" and ")));
    field(QStringLiteral("title"), r.title);
    if (book)
        field(QStringLiteral("publisher"), r.publisher);
    else
        field(QStringLiteral("journal"), r.venue);
    field(QStringLiteral("year"), r.year);
    field(QStringLiteral("volume"), r.volume);
    field(QStringLiteral("number"), r.issue);
    // Works on a copy because replace changes its string in place and the record is const. An en
    // dash becomes the LaTeX range mark: "45–50" gives "45--50".
    field(QStringLiteral("pages"), QString(r.pages).replace(u'–', QStringLiteral("--")));
    if (!r.doi.isEmpty()) line(QStringLiteral("doi"), bibtexDoi(r.doi));
    lines.append(QStringLiteral("}"));
    return lines.join(u'\n');
}

QString renderRIS(const Reference& r)
{
    // A RIS record has to open with its type line and close with ER, so the other tags must stay
    // between the two.
    QStringList lines{QStringLiteral("TY  - JOUR")};
    const auto tag = [&](const char* name, const QString& value) {
        lines.append(QLatin1String(name) + QStringLiteral("  - ") + risValue(value));
    };
    const auto present = [&](const char* name, const QString& value) {
        if (!value.isEmpty()) tag(name, value);
    };
    for (const QString& name : r.authors) tag("AU", listedName(name));
    present("TI", r.title);
    present("JO", r.venue);
    present("PY", r.year);
    present("VL", r.volume);
    present("IS", r.issue);
    // Starts with one empty piece, so the first and last pieces exist even for empty pages.
    // "45–50" gives "45" for SP and "50" for EP; "45" alone has no second piece and writes no EP.
    QStringList pieces{QString()};
    for (const QChar c : r.pages) {
        if (c == u'–' || c == u'—' || c == u'-')
            pieces.append(QString());
        else
            pieces.last().append(c);
    }
    present("SP", pieces.constFirst());
    if (pieces.size() >= 2) tag("EP", pieces[1]);
    present("DO", r.doi);
    present("PB", r.publisher);
    lines.append(QStringLiteral("ER  - "));
    return lines.join(u'\n');
}

QString bibKey(const Reference& r)
{
    // mlaName puts the surname before the comma, so the first section is the surname; a name it
    // leaves unsplit is used whole.
    const QString surname = r.authors.isEmpty() ? QStringLiteral("ref") : mlaName(r.authors.constFirst()).section(u',', 0, 0);
    const QStringList titleWords = r.title.split(u' ', Qt::SkipEmptyParts);
    const QString titleWord = titleWords.isEmpty() ? QStringLiteral("untitled") : titleWords.constFirst();
    // Lower-cased, decomposed and stripped of its marks, so "Müller" keys as "muller".
    const QString decomposed =
        Text::lowercased(surname + titleWord + r.year).normalized(QString::NormalizationForm_D);
    QString key;
    for (const QChar c : decomposed) {
        // Counts characters already kept, so dropped marks, hyphens and non-Latin letters do not
        // use up the limit. "Müller", "Über Schlaf" and 2020 give "mulleruber2020".
        if (key.size() == 32) break;
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) key.append(c);
    }
    // Missing authors and title still give "refuntitled"; the fallback applies when the text holds
    // no usable character, as with an all-Chinese name and title without a year.
    return key.isEmpty() ? QStringLiteral("plivet_ref") : key;
}

}  // namespace ReferenceKit
