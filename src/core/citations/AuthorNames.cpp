#include "citations/AuthorNames.h"

#include "citations/ReferenceDetection.h"
#include "foundation/Text.h"

#include <algorithm>

namespace AuthorNames {

namespace {

bool isHan(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }
bool isHangul(QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }

QStringList wordsOf(const QString& s) { return s.split(u' ', Qt::SkipEmptyParts); }

// Split at every one of the separator characters, empty pieces kept.
QStringList splitOnAny(const QString& s, QStringView separators)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (!separators.contains(s[i])) continue;
        out.append(s.mid(start, i - start));
        start = i + 1;
    }
    out.append(s.mid(start));
    return out;
}

bool isListWord(const QString& word)
{
    const QString lower = Text::lowercased(word);
    return lower == QLatin1String("and") || word == QLatin1String("&") || lower == QLatin1String("und") ||
           lower == QLatin1String("et") || word == QStringLiteral("및");
}

// "y" and "e" join the two surnames of one Spanish or Portuguese name as well ("Ortega y
// Gasset"): they part people only between names of two words or more.
bool isSurnameJoiner(const QString& word)
{
    const QString lower = Text::lowercased(word);
    return lower == QLatin1String("y") || lower == QLatin1String("e");
}

// A word that ends in the Korean particle "와" or "과" after a name of two syllables or more.
bool endsInKoreanAnd(const QString& word)
{
    if (word.size() < 3 || (!word.endsWith(u'와') && !word.endsWith(u'과'))) return false;
    return std::all_of(word.begin(), word.end(), isHangul);
}

// The line cut at its spaced list words, the words of each piece joined by single spaces.
QStringList atListWords(const QString& line)
{
    QString spaced = line;
    spaced.replace(u'&', QStringLiteral(" & "));  // "&" may stand without spaces
    const QStringList words = wordsOf(spaced);
    QStringList pieces{QString()};
    const auto append = [&](const QString& word) {
        QString& piece = pieces.last();
        if (!piece.isEmpty()) piece += u' ';
        piece += word;
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (isListWord(word)) {
            pieces.append(QString());
            continue;
        }
        if (isSurnameJoiner(word) && !pieces.last().isEmpty()) {
            // The name before it runs from the last comma; the one after it to the next comma or
            // list word.
            const qsizetype before = wordsOf(pieces.last().section(u',', -1)).size();
            qsizetype after = 0;
            for (qsizetype j = i + 1; j < words.size() && !isListWord(words[j]) && !isSurnameJoiner(words[j]); ++j) {
                ++after;
                if (words[j].endsWith(u',')) break;
            }
            if (before >= 2 && after >= 2) {
                pieces.append(QString());
                continue;
            }
        }
        if (endsInKoreanAnd(word) && i + 1 < words.size()) {
            append(word.chopped(1));
            pieces.append(QString());
            continue;
        }
        append(word);
    }
    return pieces;
}

// A piece of a CJK line cut at "和", "与", "與", "及" or "と" standing between Han characters with
// at least two characters on either side, so that a name holding one ("李和平") stays whole.
QStringList atHanListWords(const QString& piece)
{
    static const QString joiners = QStringLiteral("和与與及と");
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 1; i + 1 < piece.size(); ++i) {
        if (!joiners.contains(piece[i]) || !isHan(piece[i - 1]) || !isHan(piece[i + 1])) continue;
        const qsizetype before = Text::trimmedWhitespace(piece.mid(start, i - start)).size();
        const qsizetype after = Text::trimmedWhitespace(piece.mid(i + 1)).size();
        if (before < 2 || after < 2) continue;
        out.append(piece.mid(start, i - start));
        start = i + 1;
    }
    out.append(piece.mid(start));
    return out;
}

// The comma-separated parts of a piece, trimmed, empty ones dropped.
QStringList commaParts(const QString& piece)
{
    QStringList out;
    for (const QString& part : piece.split(u',')) {
        const QString trimmed = Text::trimmedWhitespace(part);
        if (!trimmed.isEmpty()) out.append(trimmed);
    }
    return out;
}

// A surname as written before a comma: one word, after lower-case particles ("van der Berg").
bool isSurname(const QString& part)
{
    const QStringList words = wordsOf(part);
    if (words.isEmpty()) return false;
    return std::all_of(words.begin(), words.end() - 1, [](const QString& w) { return w == Text::lowercased(w); });
}

// Initials only: "J.", "J. A.", "JA".
bool isInitials(const QString& part)
{
    const QStringList words = wordsOf(part);
    return !words.isEmpty() && std::all_of(words.begin(), words.end(), [](QString w) {
        w.remove(u'.');
        return !w.isEmpty() && w.size() <= 3 && w == Text::uppercased(w) && w != Text::lowercased(w);
    });
}

// Comma parts taken two by two as surname and given names, when every other one is a surname.
std::optional<QStringList> surnamePairs(const QStringList& parts)
{
    if (parts.isEmpty() || parts.size() % 2 != 0) return std::nullopt;
    QStringList out;
    for (qsizetype k = 0; k < parts.size(); k += 2) {
        if (!isSurname(parts[k])) return std::nullopt;
        out.append(parts[k] + QStringLiteral(", ") + parts[k + 1]);
    }
    return out;
}

}  // namespace

QStringList split(const QString& line)
{
    QStringList out;
    // Semicolons part people, the form the citation card asks for: a comma inside is the
    // person's own.
    if (line.contains(u';') || line.contains(u'；')) {
        for (const QString& piece : splitOnAny(line, u";；")) out += atListWords(piece);
        return out;
    }
    if (ReferenceDetection::containsCJK(line)) {
        for (const QString& piece : splitOnAny(line, u"，,、")) out += atHanListWords(piece);
        return out;
    }
    const QStringList pieces = atListWords(line);
    if (pieces.size() == 1) {
        if (!line.contains(u',')) return {line};
        const QStringList parts = commaParts(line);
        // "Smith, John": one name written surname first.
        const auto multiWord = [](const QString& p) { return wordsOf(p).size() >= 2; };
        if (parts.size() == 2 && wordsOf(parts[0]).size() == 1 && multiWord(parts[0]) + multiWord(parts[1]) <= 1)
            return {line};
        // "Smith, J., Doe, J.": surnames and initials in turn.
        if (parts.size() >= 4) {
            bool initials = true;
            for (qsizetype k = 1; k < parts.size(); k += 2) initials = initials && isInitials(parts[k]);
            if (const auto pairs = surnamePairs(parts); pairs && initials) return *pairs;
        }
        return parts;
    }
    // A comma in the last person's part ("…and Doe, Jane") marks names written surname first;
    // otherwise the commas list people ("A, B and C", "A, B, and C").
    const bool surnameFirst = pieces.constLast().contains(u',');
    for (const QString& piece : pieces) {
        const QStringList parts = commaParts(piece);
        const auto pairs = surnameFirst ? surnamePairs(parts) : std::nullopt;
        out += pairs ? *pairs : parts;
    }
    return out;
}

}  // namespace AuthorNames
