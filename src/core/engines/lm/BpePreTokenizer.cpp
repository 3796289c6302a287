/*
 * Turns the normalizer and pre-tokenizer descriptions of a tokenizer into two ordered lists,
 * Unicode normal forms and split steps, and runs text through them. The constructor does the
 * parsing and refuses what it cannot carry out, so normalized() and split() merely walk the lists.
 * split() starts with the whole text as one piece and gives each step the pieces left by the step
 * before, which makes the order of the steps part of the result. It does not normalize by itself:
 * the caller passes its text through normalized() first.
 */
#include "engines/lm/BpePreTokenizer.h"

#include "engines/lm/LmError.h"

#include <QJsonArray>
#include <QJsonObject>

#include <unicode/regex.h>

namespace {

// The split of byte-level tokenizers that leave it to their ByteLevel step.
const QString kByteLevelPattern =
    QStringLiteral("'s|'t|'re|'ve|'m|'ll|'d| ?\\p{L}+| ?\\p{N}+| ?[^\\s\\p{L}\\p{N}]+|\\s+(?!\\S)|\\s+");
// In steps of the match engine (about a millisecond each): a pattern that backtracks without
// end on some text fails instead of hanging the generation.
constexpr int32_t kMatchTimeLimit = 2000;

[[noreturn]] void fail(const QString& what) { throw LmError(QStringLiteral("tokenizer.json: ") + what); }

}  // namespace

BpePreTokenizer::BpePreTokenizer(const QJsonValue& normalizer, const QJsonValue& preTokenizer)
{
    // Nested sequences are flattened with a work list. Members go to its front, last one first, so
    // they keep their order and run before whatever followed the sequence: [[NFD, NFC], NFKC] is
    // applied as NFD, NFC, NFKC.
    QList<QJsonValue> normalizers{normalizer};
    while (!normalizers.isEmpty()) {
        const QJsonValue n = normalizers.takeFirst();
        // A tokenizer without a normalizer has null here or lacks the member; both leave the list
        // of forms as it is.
        if (n.isNull() || n.isUndefined()) continue;
        const QString type = n.toObject().value(QLatin1String("type")).toString();
        if (type == QLatin1String("Sequence")) {
            const QJsonArray list = n.toObject().value(QLatin1String("normalizers")).toArray();
            for (qsizetype i = list.size() - 1; i >= 0; --i) normalizers.prepend(list[i]);
        } else if (type == QLatin1String("NFC")) {
            m_normalizations.push_back(QString::NormalizationForm_C);
        } else if (type == QLatin1String("NFD")) {
            m_normalizations.push_back(QString::NormalizationForm_D);
        } else if (type == QLatin1String("NFKC")) {
            m_normalizations.push_back(QString::NormalizationForm_KC);
        } else if (type == QLatin1String("NFKD")) {
            m_normalizations.push_back(QString::NormalizationForm_KD);
        } else {
            fail(QStringLiteral("normalizer \"%1\" is not supported").arg(type));
        }
    }
    addPreTokenizer(preTokenizer);
    // Can be judged only after the whole walk, since the ByteLevel step may sit anywhere inside
    // nested sequences.
    if (!m_byteLevel) fail(QStringLiteral("not a byte-level tokenizer"));
}

BpePreTokenizer::~BpePreTokenizer() = default;

void BpePreTokenizer::addPreTokenizer(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined()) return;
    const QJsonObject step = value.toObject();
    const QString type = step.value(QLatin1String("type")).toString();
    if (type == QLatin1String("Sequence")) {
        for (const QJsonValue& inner : step.value(QLatin1String("pretokenizers")).toArray()) addPreTokenizer(inner);
    } else if (type == QLatin1String("ByteLevel")) {
        m_byteLevel = true;
        // Must come before the split, so that the added space is there when the pattern runs and
        // joins the first word: "Hi you" becomes " Hi" and " you".
        if (step.value(QLatin1String("add_prefix_space")).toBool(false)) m_steps.push_back({Step::Kind::prefixSpace, nullptr});
        // The pattern is applied unless the description turns it off. It leaves the last space of
        // a run to the following word: "a", two spaces and "b" split into "a", " " and " b".
        if (step.value(QLatin1String("use_regex")).toBool(true)) addSplit(kByteLevelPattern, false, Step::Kind::isolate);
    } else if (type == QLatin1String("Split")) {
        if (step.value(QLatin1String("invert")).toBool(false)) fail(QStringLiteral("an inverted split is not supported"));
        const QString behavior = step.value(QLatin1String("behavior")).toString();
        // Isolated keeps the matches as pieces, Removed drops them: "a-b" split at "-" gives "a",
        // "-", "b" or just "a", "b".
        Step::Kind kind = Step::Kind::isolate;
        if (behavior == QLatin1String("Removed"))
            kind = Step::Kind::remove;
        else if (behavior != QLatin1String("Isolated"))
            fail(QStringLiteral("split behavior \"%1\" is not supported").arg(behavior));
        const QJsonObject pattern = step.value(QLatin1String("pattern")).toObject();
        if (pattern.value(QLatin1String("Regex")).isString())
            addSplit(pattern.value(QLatin1String("Regex")).toString(), false, kind);
        else if (pattern.value(QLatin1String("String")).isString())
            addSplit(pattern.value(QLatin1String("String")).toString(), true, kind);
        else
            fail(QStringLiteral("a split without a pattern"));
    } else {
        fail(QStringLiteral("pre-tokenizer \"%1\" is not supported").arg(type));
    }
}

void BpePreTokenizer::addSplit(const QString& pattern, bool literal, Step::Kind kind)
{
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(pattern.utf16()), static_cast<int32_t>(pattern.size()));
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    // The literal flag takes the pattern's characters as they are, so a "." matches a full stop
    // and not any character.
    icu::RegexPattern* compiled = icu::RegexPattern::compile(source, literal ? UREGEX_LITERAL : 0, where, status);
    if (U_FAILURE(status) || !compiled) {
        // fail() throws, and no smart pointer owns the pattern yet, so it is released first.
        delete compiled;
        fail(QStringLiteral("the split pattern does not compile (%1)").arg(QLatin1String(u_errorName(status))));
    }
    m_steps.push_back({kind, std::shared_ptr<const icu::RegexPattern>(compiled)});
}

QString BpePreTokenizer::normalized(const QString& text) const
{
    QString out = text;
    // The forms are applied one after the other in the order of the description.
    for (QString::NormalizationForm form : m_normalizations) out = out.normalized(form);
    return out;
}

QStringList BpePreTokenizer::split(const QString& text) const
{
    QStringList pieces{text};
    for (const Step& step : m_steps) {
        QStringList next;
        for (const QString& piece : std::as_const(pieces)) {
            if (step.kind == Step::Kind::prefixSpace) {
                // The space goes to each piece present at this step, not only to the start of the
                // text, and an empty piece becomes a single space.
                next.append(piece.startsWith(QLatin1Char(' ')) ? piece : QLatin1Char(' ') + piece);
                continue;
            }
            // This constructor refers to the piece's own UTF-16 buffer without copying it, and the
            // matcher refers to `input`. Both must stay alive and unchanged until the matching
            // below is done.
            const icu::UnicodeString input(false, reinterpret_cast<const UChar*>(piece.utf16()), static_cast<int32_t>(piece.size()));
            UErrorCode status = U_ZERO_ERROR;
            // The compiled pattern is shared and stays constant; the position of the search lives
            // in the matcher, so every piece gets a new one.
            std::unique_ptr<icu::RegexMatcher> m(step.pattern->matcher(input, status));
            if (U_FAILURE(status)) fail(QStringLiteral("the split pattern cannot run"));
            m->setTimeLimit(kMatchTimeLimit, status);
            qsizetype last = 0;
            while (m->find(status) && U_SUCCESS(status)) {
                const qsizetype start = m->start(status);
                const qsizetype end = m->end(status);
                // `last` stays where it is, so the text around an empty match remains in one
                // piece; find() moves on by itself.
                if (end == start) continue;  // an empty match splits nothing
                // Text between two matches is kept as a piece of its own, whatever the kind of
                // step.
                if (start > last) next.append(piece.mid(last, start - last));
                if (step.kind == Step::Kind::isolate) next.append(piece.mid(start, end - start));
                last = end;
            }
            // A time-out also ends the loop above, so the status is checked before the rest is
            // added; otherwise a half-split text would pass as a complete result.
            if (U_FAILURE(status)) fail(QStringLiteral("the split pattern ran out of time"));
            // An empty piece adds nothing here, so it vanishes at the first split step.
            if (last < piece.size()) next.append(piece.mid(last));
        }
        pieces = std::move(next);
    }
    return pieces;
}
