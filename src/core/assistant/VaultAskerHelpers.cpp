// The question road's helpers: messages, question tests, prompt blocks, tag statistics, answers
// without a model, the number check and the too-large test of the selection summaries.
#include "assistant/VaultAsker.h"

#include "assistant/ChatTurn.h"
#include "assistant/GroundingVerifier.h"
#include "assistant/MoneyParser.h"
#include "assistant/PlivetSkills.h"
#include "assistant/WorkplaceMemory.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "tagging/AutoTagger.h"
#include "tagging/PlivetLexicon.h"
#include "vault/TagStat.h"
#include "vault/VaultFile.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>

namespace VaultAsker {

using namespace Qt::StringLiterals;

namespace {

// Counts single turns and not pairs, so 20 turns are about ten questions with their answers.
constexpr int kHistoryTurns = 20;
constexpr int kListedFiles = 12;
constexpr int kListedAmounts = 12;
constexpr int kCountedTags = 20;
constexpr int kSummaryTags = 16;
constexpr int kExcerptNotes = 3;
constexpr int kExcerptCharacters = 180;

// Lowers the question but not the words, so the lists below must be in lower case. It looks for
// substrings: "Invoices" matches "invoice".
bool containsAny(const QString& question, const QStringList& words)
{
    const QString lower = Text::lowercased(question);
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return lower.contains(w); });
}

// The workspace a stored file lies in, from its absolute and its relative location.
QString rootOf(const VaultFile& file)
{
    // For "a/b.pdf" stored at "/ws/a/b.pdf" the tail "/a/b.pdf" is cut off and "/ws" remains. If
    // the two locations do not fit together, the result is empty.
    const QString tail = u'/' + file.filePath;
    return !file.filePath.isEmpty() && file.physicalURL.endsWith(tail) ? file.physicalURL.chopped(tail.size())
                                                                       : QString();
}

}  // namespace

// Puts the system text first, then the newest turns in their order, then the new question as the
// last message.
QList<ChatMessage> buildMessages(const QString& system, const QList<ChatTurn>& history, const QString& user)
{
    QList<ChatMessage> out{ChatMessage{u"system"_s, system}};
    // Of 25 turns the first 5 are skipped; with 8 turns the difference is -12 and is raised to 0,
    // so the whole history is kept.
    for (const ChatTurn& turn : history.mid(std::max<qsizetype>(0, history.size() - kHistoryTurns)))
        out.append(ChatMessage{turn.role == ChatRole::user ? u"user"_s : u"assistant"_s, turn.content});
    out.append(ChatMessage{u"user"_s, user});
    return out;
}

// A yes sends the question to the model even with weak hits, adds the money rule to the prompt and
// lets localAnswer list amounts.
bool looksFinancial(const QString& question)
{
    static const QStringList words{u"钱"_s,     u"錢"_s,      u"元"_s,       u"花费"_s,    u"消费"_s,    u"报销"_s,
                                   u"发票"_s,   u"小票"_s,    u"spend"_s,    u"invoice"_s, u"receipt"_s, u"total"_s};
    return containsAny(question, words);
}

bool looksLikeCount(const QString& question)
{
    static const QStringList words{u"多少"_s, u"几张"_s,     u"几張"_s,  u"几个"_s, u"幾"_s,
                                   u"几份"_s, u"how many"_s, u"count"_s, u"数量"_s, u"數量"_s};
    return containsAny(question, words);
}

bool asksAboutPhotos(const QString& question)
{
    static const QStringList words{u"照片"_s,  u"图片"_s,  u"相片"_s, u"圖片"_s, u"photo"_s,
                                   u"image"_s, u"jpg"_s,   u"jpeg"_s, u"png"_s};
    return containsAny(question, words);
}

bool asksAboutTags(const QString& question)
{
    static const QStringList words{u"标签"_s, u"標籤"_s, u"tag"_s};
    return containsAny(question, words);
}

// Prefers what the workspace memory already knows about the file and looks at the file's path only
// when nothing is known. An empty root is worked out from the file itself.
bool isPhoto(const VaultFile& file, const QString& root)
{
    const QString workspace = root.isEmpty() ? rootOf(file) : root;
    if (const std::optional<bool> known = WorkplaceMemory::knownImage(workspace, file)) return *known;
    return AutoTagger::isImage(file.physicalURL);
}

int photoCount(const QList<VaultFile>& files, const QString& root)
{
    return int(std::count_if(files.begin(), files.end(), [&](const VaultFile& f) { return isPhoto(f, root); }));
}

// Returns either nothing or a block with a leading newline, so the caller can append it directly.
// A request to extract data gets the rule too, even without a money word.
QString moneyPromptBlock(const QString& question, AppLanguage language)
{
    if (!looksFinancial(question) && PlivetSkills::synthesizerKind(question) != PlivetSkills::SynthesizeKind::extract)
        return {};
    return u'\n' + L10n::t(u"ask.constantRule"_s, language);
}

// Counts tags by meaning: the index maps a key to its place in the result, which keeps the order
// in which the tags were first met.
QList<TagStat> tagStats(const QList<VaultFile>& files, const PlivetLexicon& lexicon)
{
    QList<TagStat> out;
    QHash<QString, qsizetype> index;
    for (const VaultFile& f : files)
        for (const QString& tag : f.tags) {
            // Spellings that the lexicon resolves to one term share its id; an unknown tag is
            // keyed in lower case, so "Trip" and "trip" count as one. The name shown is the
            // spelling met first.
            const std::optional<PlivetTerm> term = lexicon.resolve(tag);
            const QString key = term ? term->canonicalId : Text::lowercased(tag);
            const auto it = index.constFind(key);
            if (it != index.cend()) {
                ++out[*it].count;
                continue;
            }
            index.insert(key, out.size());
            TagStat stat;
            stat.name = tag;
            stat.count = 1;
            stat.canonicalId = key;
            out.append(stat);
        }
    return out;
}

QString statsBlock(const QList<VaultFile>& files, AppLanguage language, const QString& root)
{
    return L10n::t(u"ask.stats"_s, {QString::number(files.size()), QString::number(photoCount(files, root))}, language);
}

// Answers without a model, trying money first, then a count, then a general summary. The file and
// tag figures cover the given files, while amounts and excerpts come from the notes.
QString localAnswer(const QString& question, const QList<VaultFile>& files,
                    const QList<WorkplaceMemory::Entry>& notes, AppLanguage language, const QString& root)
{
    const int photos = photoCount(files, root);
    // Tags are compared exactly here, so two spellings of one tag are listed separately, unlike in
    // tagStats.
    QSet<QString> seen;
    QStringList tags;
    for (const VaultFile& f : files)
        for (const QString& tag : f.tags)
            if (!seen.contains(tag)) {
                seen.insert(tag);
                tags.append(tag);
            }
    // Sorted so that the shortened lists below do not depend on the order of the files.
    std::sort(tags.begin(), tags.end(), [](const QString& a, const QString& b) { return Text::compareCodePoints(a, b) < 0; });
    QStringList names;
    for (const VaultFile& f : files.mid(0, kListedFiles)) names.append(WorkplaceMemory::titleOf(f.filename));
    const QString fileList = names.join(u'\n');
    QStringList texts;
    for (const WorkplaceMemory::Entry& n : notes) texts.append(n.text);
    const QList<MoneyAmount> amounts = MoneyParser::parse(texts.join(u'\n'));

    // A money question whose notes hold no amount goes on to the count test and then to the
    // summary.
    if (looksFinancial(question) && !amounts.isEmpty()) {
        QStringList raws;
        QSet<QString> currencies;
        // Currencies are gathered from all amounts and not just the 12 listed, so the note on
        // several currencies also covers those left out.
        for (const MoneyAmount& a : amounts) currencies.insert(a.currency);
        for (const MoneyAmount& a : amounts.mid(0, kListedAmounts)) raws.append(a.raw);
        const QString multi = currencies.size() >= 2 ? L10n::t(u"ask.moneyMultiCurrency"_s, language) : QString();
        return L10n::t(u"ask.money"_s, {QString::number(amounts.size()), raws.join(u"、"_s), multi}, language);
    }
    if (looksLikeCount(question)) {
        // The measure word alone is enough to make it a count of photos, even when the question
        // names no picture.
        if (asksAboutPhotos(question) || question.contains(u"张"_s) || question.contains(u"張"_s)) {
            // Of 10 files with 7 photos both numbers are given; when every file is a photo, one
            // number is enough.
            if (photos != files.size())
                return L10n::t(u"ask.countPhotosMixed"_s, {QString::number(photos), QString::number(files.size())},
                               language);
            return L10n::t(u"ask.countPhotos"_s, {QString::number(files.size())}, language);
        }
        if (asksAboutTags(question))
            return L10n::t(u"ask.countTags"_s, {QString::number(tags.size()), tags.mid(0, kCountedTags).join(u"、"_s)},
                           language);
        return L10n::t(u"ask.countFiles"_s, {QString::number(files.size())}, language);
    }

    QStringList lines{L10n::t(u"ask.stats"_s, {QString::number(files.size()), QString::number(photos)}, language)};
    if (!tags.isEmpty()) lines.append(L10n::t(u"ask.tagList"_s, {tags.mid(0, kSummaryTags).join(u"、"_s)}, language));
    if (!fileList.isEmpty()) lines.append(L10n::t(u"ask.fileList"_s, {fileList}, language));
    QStringList excerpts;
    for (const WorkplaceMemory::Entry& n : notes.mid(0, kExcerptNotes))
        excerpts.append(n.title + u": "_s + Text::graphemePrefix(n.text, kExcerptCharacters));
    const QString excerpt = excerpts.join(u'\n');
    // Without notes the joined text is empty, and this test keeps a blank line out of the answer.
    if (!Text::isBlank(excerpt)) lines.append(excerpt);
    return lines.join(u'\n');
}

// The answer for when no model reply is at hand. The prefix says why, and the body comes from the
// hits or the file figures.
AskResult fallbackResult(const QString& question, const QList<VaultFile>& files,
                         const QList<PlivetSkills::RankedHit>& hits, AppLanguage language, const QString& prefix,
                         const QString& root)
{
    QList<WorkplaceMemory::Entry> notes;
    for (const PlivetSkills::RankedHit& h : hits) notes.append(h.entry);
    // Weak hits cannot carry an answer, but a count or money question may still be answered from
    // the files and notes, so the two tests are kept apart.
    const bool weak = PlivetSkills::isWeak(hits);
    const bool countOrMoney = looksLikeCount(question) || looksFinancial(question);

    std::optional<QString> body;
    const std::optional<QString> synthesized =
        !weak && !question.isEmpty() ? PlivetSkills::localSynthesize(hits, question) : std::nullopt;
    // Strong hits are synthesized if possible. Weak ones give the insufficient text, except for a
    // count or money question, which goes to localAnswer, as do strong hits without a synthesis.
    // An empty question has no body and leaves just the prefix.
    if (synthesized)
        body = synthesized;
    else if (weak && !question.isEmpty() && !countOrMoney)
        body = L10n::t(u"ask.insufficient"_s, language);
    else if (!question.isEmpty())
        body = localAnswer(question, files, notes, language, root);

    AskResult r;
    // The prefix is not repeated when the body already starts with it.
    if (!body)
        r.answer = prefix;
    else if (prefix.isEmpty() || body->startsWith(prefix))
        r.answer = *body;
    else
        r.answer = prefix + u"\n\n"_s + *body;
    r.mode = !weak || countOrMoney ? u"answer"_s : u"insufficient"_s;
    r.citations = PlivetSkills::citations(hits);
    if (PlivetSkills::shouldClarify(question, hits)) r.options = PlivetSkills::clarifyOptions(hits);
    if (r.mode == u"answer"_s) r.nextSteps = PlivetSkills::defaultNextSteps(hits, language);
    // Comes after the mode and next steps are set, because options replace both: the result then
    // asks back.
    if (!r.options.isEmpty()) {
        r.nextSteps.clear();
        r.mode = u"clarify"_s;
    }
    r.language = language;
    return r;
}

bool declaresKnowledge(const QString& answer)
{
    // Empty lines are skipped, so the declaration is also found when the answer begins with line
    // breaks; later lines do not count.
    const QStringList lines = answer.split(u'\n', Qt::SkipEmptyParts);
    return !lines.isEmpty() && (lines.first().contains(u"基于模型自身知识"_s) || lines.first().contains(u"基於模型自身知識"_s));
}

// Marks the answer's values that the corpus does not contain, without changing its text. An answer
// from the model's own knowledge is passed over, since the corpus is not its source.
void applyGrounding(AskResult& result, const QString& corpus)
{
    if (result.mode == u"knowledge"_s || declaresKnowledge(result.answer)) return;
    const GroundingVerifier::Report report = GroundingVerifier::verify(result.answer, corpus);
    result.unverified = report.unverified;
    result.corpusHasHoles = report.corpusHasHoles;
    if (result.unverified.isEmpty()) return;
    const QByteArray line =
        (u"[Plivet][Grounding] 语料中找不到的数值: "_s + result.unverified.join(u", "_s) + u'\n').toUtf8();
    // Written as bytes with their length, so the UTF-8 text goes out unchanged, and flushed so
    // that the line appears at once even when the output is buffered.
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Tells whether a request failed because of its size. A null error gives false.
bool isPromptTooLarge(const std::exception_ptr& error)
{
    if (!error) return false;
    static const QStringList phrases{u"too large"_s, u"tokens per min"_s, u"rate_limit"_s, u"reduce your message"_s};
    // An exception_ptr shows its type only when thrown again, so it is rethrown here and caught at
    // once.
    try {
        std::rethrow_exception(error);
    } catch (const LLMError& e) {
        switch (e.kind()) {
        case LLMError::Kind::http:
            // Status 413 is enough by itself; 400 and 429 have other causes too, so their detail
            // must hold one of the phrases, such as "tokens per min".
            return e.status() == 413 || ((e.status() == 400 || e.status() == 429) && containsAny(e.detail(), phrases));
        // The error mapping turns a vendor's 400 into these, so the test above never sees one.
        case LLMError::Kind::contextTooLong: return true;
        case LLMError::Kind::badRequest: return containsAny(e.detail(), phrases);
        default: return false;
        }
    } catch (...) {
    }
    // Reached for an exception that is not an LLMError, which does not count as a size problem.
    return false;
}

}  // namespace VaultAsker
