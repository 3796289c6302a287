/*
 * Builds a prompt from the ingredients and a drawn style, sends it to the local model and makes a
 * dream record of the reply. weave() runs the whole path: readiness check, style draw,
 * systemPrompt() and userPrompt(), model call, parseSections(), then a record begun by
 * DreamWeaver::newRecord(). Failures it detects itself are thrown as DreamLLMError, so a caller
 * gets a finished record or an exception. The random source and the interface language come from
 * the context.
 */
#include "dreams/DreamLLMWeaver.h"

#include "dreams/ChaosTables.h"
#include "dreams/DreamRandom.h"
#include "dreams/DreamWeaver.h"
#include "engines/LocalInferenceProvider.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

namespace DreamLLMWeaver {

namespace {

// These lengths count graphemes, not UTF-16 units, so a cut does not split a combined character or
// an emoji. The two FromStory lengths are below their limits, so a title or spark taken from the
// story is not cut again in weave().
constexpr qsizetype kTitleLength = 42;
constexpr qsizetype kSparkLength = 120;
constexpr qsizetype kTitleFromStory = 24;
constexpr qsizetype kSparkFromStory = 60;
// One length serves all three markers because each has five letters and a colon; a marker of
// another length needs its own cut in parseSections().
constexpr qsizetype kMarkerLength = 6;  // "TITLE:", "STORY:", "SPARK:"
// Not applied by the local runtimes; enough for 250 words or characters and the markers.
constexpr int kMaxTokens = 1024;
constexpr double kTemperature = 1.0;

}  // namespace

QString DreamLLMError::localizedDescription(AppLanguage lang) const
{
    if (m_kind == Kind::engineOffline) return L10n::t(QStringLiteral("settings.localOffline"), lang);
    return L10n::t(QStringLiteral("settings.mlx.error"), {QStringLiteral("dream output malformed")}, lang);
}

std::optional<Sections> parseSections(const QString& reply)
{
    enum class Section { none, title, story, spark };
    Section current = Section::none;
    Sections s;
    for (const QString& raw : reply.split(u'\n')) {
        const QString line = Text::trimmedWhitespace(raw);
        const QString upper = Text::uppercased(line);
        // The marker is looked for in the upper-cased copy but the text is cut from the line
        // itself, so "Title: Sea" gives "Sea" with its case kept. A marker that comes twice adds
        // to its section and does not start it afresh.
        const auto marker = [&](const char* name, Section section, QString& into) {
            if (!upper.startsWith(QLatin1String(name))) return false;
            into += Text::trimmedWhitespace(line.mid(kMarkerLength));
            current = section;
            return true;
        };
        // The tests stop at the first match, so a marker line feeds one section and never reaches
        // the switch below.
        if (marker("TITLE:", Section::title, s.title) || marker("STORY:", Section::story, s.story) ||
            marker("SPARK:", Section::spark, s.spark))
            continue;
        if (line.isEmpty()) continue;
        switch (current) {
        case Section::none: break;
        // Title and spark run on with a space, the story with a line break. A bare "TITLE:"
        // followed by a line "Sea" gives " Sea" here, and the trim after the loop removes the
        // leading space.
        case Section::title: s.title += u' ' + line; break;
        case Section::spark: s.spark += u' ' + line; break;
        case Section::story:
            if (!s.story.isEmpty()) s.story += u'\n';
            s.story += line;
            break;
        }
    }
    s.story = Text::trimmedWhitespaceAndNewlines(s.story);
    // This has to come before the two fallbacks, which both take their text from the trimmed
    // story.
    if (s.story.isEmpty()) return std::nullopt;
    s.title = Text::trimmedWhitespaceAndNewlines(s.title);
    s.spark = Text::trimmedWhitespaceAndNewlines(s.spark);
    if (s.title.isEmpty()) s.title = Text::graphemePrefix(s.story, kTitleFromStory);
    if (s.spark.isEmpty()) s.spark = Text::graphemeSuffix(s.story, kSparkFromStory);
    return s;
}

QString systemPrompt()
{
    return QStringLiteral(
        "You are the night keeper of a personal knowledge library. While the user sleeps, you dream about what they "
        "fed you. Dreams must be surreal but meaningful: images bend, time misbehaves, causality leaks \u2014 yet every "
        "image grows out of the seed concepts given below. Write with literary quality: concrete, surprising imagery; "
        "no clich\u00E9s; no moralizing; never explain that this is a dream about files.");
}

QString userPrompt(const QList<DreamSourceTag>& tags, const ChaosMatrix& matrix, AppLanguage lang, AppLanguage ui)
{
    QStringList names;
    // The text below speaks of three seeds, so further ingredients are left out; mid() also
    // accepts a shorter list.
    for (const DreamSourceTag& tag : tags.mid(0, 3)) names.append(tag.name);
    return QStringLiteral("Seed concepts (tags from the user's own library): ") + names.join(QStringLiteral(", ")) +
           QStringLiteral("\n\nDream shape \u2014 obey all four constraints:\n- Genre: ") +
           ChaosTables::label(ChaosTables::genres(), matrix.genre.id, ui) + QStringLiteral("\n- Tone: ") +
           ChaosTables::label(ChaosTables::tones(), matrix.tone.id, ui) + QStringLiteral("\n- Dream rule: ") +
           ChaosTables::label(ChaosTables::rules(), matrix.rule.id, ui) +
           QStringLiteral(" \u2014 apply it literally inside the story.\n- Ending: ") +
           ChaosTables::label(ChaosTables::endings(), matrix.ending.id, ui) +
           QStringLiteral("\n\nHard requirements:\n- Write everything in ") + AppLanguages::nativeName(lang) +
           QStringLiteral(
               ".\n- The dream must connect the three seeds in an unexpected but meaningful way.\n- Length: 150-250 "
               "words (for CJK, 150-250 characters).\n- After the story, the final requirement: reveal what this dream "
               "suggests worth trying when awake \u2014 the spark must mention at least two of the three seeds.\n\n"
               "Output format \u2014 exactly these three markers, nothing before or after:\nTITLE: <one line, no "
               "quotes>\nSTORY: <the dream, may span several paragraphs>\nSPARK: <one or two sentences>");
}

// The parameters are taken by value because the coroutine is suspended at each co_await, when a
// reference to a caller's list could already be dangling.
QCoro::Task<DreamRecord> weave(QList<DreamSourceTag> tags, DreamTrigger trigger, AppLanguage lang, DreamContext context)
{
    // Per runtime: the on-device model available, the in-process model downloaded, or the server
    // answering; only the last sends anything.
    if (!co_await LocalInferenceProvider::isAvailable()) throw DreamLLMError(DreamLLMError::Kind::engineOffline);
    const ChaosMatrix matrix = ChaosTables::sample(*context.random);
    // Tested before the model is called, so a list that is too short costs no generation.
    if (tags.size() < 3) throw DreamLLMError(DreamLLMError::Kind::badOutput);

    const QString reply = co_await LocalInferenceProvider::completeOnce(
        systemPrompt(), userPrompt(tags, matrix, lang, context.ui()), kMaxTokens, kTemperature);
    const auto sections = parseSections(reply);
    if (!sections) throw DreamLLMError(DreamLLMError::Kind::badOutput);

    QStringList names;
    for (const DreamSourceTag& tag : tags) names.append(tag.name);
    DreamRecord r = DreamWeaver::newRecord(matrix, trigger, context);
    r.dreamTitle = Text::graphemePrefix(sections->title, kTitleLength);
    // The names of all ingredients go in here, not only the three that the prompt named.
    r.storyContent = DreamWeaver::ensureMentions(sections->story, names, lang);
    r.sourceTags = tags;
    r.inspirationSpark = Text::graphemePrefix(sections->spark, kSparkLength);
    // Marks the record as the model's work; it is stored as "llm".
    r.source = DreamSourceKind::llm;
    co_return r;
}

}  // namespace DreamLLMWeaver
