// The archive file of a dream: its name and its Markdown text.
#include "dreams/DreamWeaver.h"

#include "dreams/ChaosTables.h"
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"

namespace DreamWeaver {

namespace {

QString quoted(const QString& text) { return u'"' + text + u'"'; }

QString sourceLabel(DreamSourceKind source, AppLanguage lang)
{
    // Any source other than llm gets the local label.
    return L10n::t(source == DreamSourceKind::llm ? QStringLiteral("reader.sourceLLM") : QStringLiteral("reader.sourceLocal"),
                   lang);
}

QString triggerLabel(DreamTrigger trigger, AppLanguage lang)
{
    switch (trigger) {
    case DreamTrigger::manual: return L10n::t(QStringLiteral("reader.triggerManual"), lang);
    case DreamTrigger::tagThreshold: return L10n::t(QStringLiteral("reader.triggerTag"), lang);
    case DreamTrigger::quietHours: return L10n::t(QStringLiteral("reader.triggerQuiet"), lang);
    }
    // Reached only by a value outside the enum, which then gets an empty label.
    return QString();
}

}  // namespace

QString filename(const QString& title, AppLanguage lang)
{
    static const IcuRegex whiteRun(QStringLiteral("\\s+"));
    QString cleaned = title;
    for (const QChar c : QStringLiteral("/\\:*?\"<>|")) cleaned.replace(c, u' ');
    cleaned = Text::trimmedWhitespaceAndNewlines(whiteRun.replaceAll(cleaned, QStringLiteral(" ")));
    if (cleaned.isEmpty()) cleaned = L10n::t(QStringLiteral("dream.file.untitled"), lang);
    // The name pattern is applied last, so its own text does not go through the cleaning.
    return L10n::t(QStringLiteral("dream.file.name"), {cleaned}, lang);
}

QString markdown(const DreamRecord& dream, AppLanguage lang, AppLanguage ui)
{
    // The record holds style ids; the labels are looked up at export, so the same dream can be
    // written out under another interface language.
    const QString genre = ChaosTables::label(ChaosTables::genres(), dream.genre, ui);
    const QString tone = ChaosTables::label(ChaosTables::tones(), dream.tone, ui);
    const QString rule = ChaosTables::label(ChaosTables::rules(), dream.dreamRule, ui);
    const QString ending = ChaosTables::label(ChaosTables::endings(), dream.endingStyle, ui);

    QStringList tagItems;
    QStringList hashtags;
    for (const DreamSourceTag& tag : dream.sourceTags) {
        // A bare double quote would end the quoted YAML value early, so it is written with a
        // backslash. The replacement works in place and therefore on a copy; the hashtag keeps the
        // name as it is.
        tagItems.append(quoted(QString(tag.name).replace(u'"', QStringLiteral("\\\""))));
        hashtags.append(u'#' + tag.name);
    }
    const QString style = QStringList{genre, tone, rule, ending, sourceLabel(dream.source, lang),
                                      triggerLabel(dream.trigger, lang)}
                              .join(QStringLiteral(" \u00B7 "));

    // The opening "---" must be the very first line for front matter to be recognised, and the
    // second one closes it. Source and trigger are written as raw values, so these two fields read
    // the same in every language, while the style line shows their labels. Empty entries become
    // blank lines once joined. Without source tags the list reads "tags: []" and the last line is
    // empty.
    const QStringList lines{
        QStringLiteral("---"),
        QStringLiteral("title: ") + quoted(dream.dreamTitle),
        QStringLiteral("genre: ") + quoted(genre),
        QStringLiteral("tone: ") + quoted(tone),
        QStringLiteral("dream_rule: ") + quoted(rule),
        QStringLiteral("ending: ") + quoted(ending),
        QStringLiteral("source: ") + DreamSourceKinds::rawValue(dream.source),
        QStringLiteral("trigger: ") + DreamTriggers::rawValue(dream.trigger),
        QStringLiteral("created: ") + dream.createdAt,
        QStringLiteral("tags: [") + tagItems.join(QStringLiteral(", ")) + u']',
        QStringLiteral("---"),
        QString(),
        QStringLiteral("# ") + dream.dreamTitle,
        QString(),
        style,
        QString(),
        dream.storyContent,
        QString(),
        L10n::t(QStringLiteral("dream.md.inspiration"), {dream.inspirationSpark}, lang),
        QString(),
        hashtags.join(u' '),
    };
    return lines.join(u'\n');
}

QString markdown(const DreamRecord& dream, AppLanguage lang)
{
    // The interface language is read at the time of the call, so a later change does not alter
    // text already produced.
    return markdown(dream, lang, LanguageStore::shared().language());
}

}  // namespace DreamWeaver
