// The question road: from a typed question to an answer, through routing, file finding,
// retrieval, the choice between asking back, an answer without a model and a model answer, the
// envelope and the number check.
#include "assistant/VaultAsker.h"

#include "assistant/ChatTurn.h"
#include "assistant/IntentRouter.h"
#include "assistant/ModelCallRecovery.h"
#include "assistant/PlivetPrompts.h"
#include "assistant/PlivetSkills.h"
#include "assistant/SemanticRetriever.h"
#include "assistant/WorkplaceMemory.h"
#include "engines/LocalInferenceProvider.h"
#include "engines/Outcome.h"
#include "foundation/Text.h"
#include "extract/DocumentExtractor.h"
#include "l10n/L10n.h"
#include "tagging/PlivetLexicon.h"
#include "vault/VaultFile.h"

#include <QCoro/QCoroFuture>

#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace VaultAsker {

using namespace Qt::StringLiterals;
using PlivetSkills::RankedHit;
using WorkplaceMemory::Entry;

namespace {

// Caps the listed lines and the citations of a find-files answer; the title still gives the full
// number of matches.
constexpr int kShownMatches = 20;
constexpr int kRecentSample = 12;
constexpr int kTreeLines = 40;
// The chunk budget grows with the focus files: none or one gives 6000, three give 6000 + 2 * 2000
// = 10000, and from four on the cap of 12000 holds.
constexpr int kChunkBudget = 6000;
constexpr int kChunkBudgetPerExtraFocus = 2000;
constexpr int kChunkBudgetCap = 12000;
constexpr int kMaxChunks = 14;
// A summary's limit is this plus kPackPerFocus for each focus id, so two focus files give 20000 +
// 2 * 8000 = 36000.
constexpr int kPackLimit = 20000;
constexpr int kPackPerFocus = 8000;
constexpr int kExhaustiveOne = 16000;
constexpr int kExhaustiveMany = 20000;
constexpr int kAnswerMaxTokens = 2000;

// Work that must not hold the main thread. The future is made here, outside any co_await
// expression: GCC 12 mishandles a capturing lambda built inside one.
template <class F>
auto offMain(F&& work)
{
    // The lambdas passed in below capture locals of the calling coroutine by reference, so the
    // caller has to await the future before those locals go out of scope.
    return QtConcurrent::run(QThreadPool::globalInstance(), std::forward<F>(work));
}

// A fixed message as an ordinary answer, without citations, options or next steps.
AskResult notice(const QString& key, AppLanguage language)
{
    AskResult r;
    r.answer = L10n::t(key, language);
    r.language = language;
    r.mode = u"answer"_s;
    return r;
}

// What the road knows once it has read the workspace.
struct Found {
    QList<Entry> entries;
    QList<RankedHit> matches;  // of a find-files request
    QStringList terms;
    // Stays empty when matches is filled, because find returns before the ordinary retrieval.
    QList<RankedHit> lexical;
};

// Loads the entries, then tries the question as a find-files request and otherwise ranks the
// entries by the question's words. It runs on a pool thread, so it takes what it needs as
// arguments and returns everything in Found.
Found find(const QString& q, const QString& root, const QList<VaultFile>& files, const PlivetLexicon* lexicon)
{
    Found f;
    f.entries = WorkplaceMemory::load(root, files, lexicon);
    // With neither files nor entries there is nothing to search; drive recognises the same
    // condition and answers with a notice.
    if (files.isEmpty() && f.entries.isEmpty()) return f;
    if (const std::optional<QStringList> terms = PlivetSkills::findFilesTerms(q)) {
        f.terms = *terms;
        f.matches = PlivetSkills::findFileMatches(f.terms, f.entries, lexicon);
        // A find-files request without a match goes on to the ordinary retrieval, so the question
        // still gets an answer.
        if (!f.matches.isEmpty()) return f;
    }
    f.lexical = PlivetSkills::retrieve(q, f.entries, lexicon);
    return f;
}

// Builds the answer from the matches without a model. The same shortened list feeds the lines, the
// citations and the next steps, so they agree with one another.
AskResult foundFiles(const Found& f, AppLanguage language)
{
    const QList<RankedHit> shown = f.matches.mid(0, kShownMatches);
    QStringList lines;
    const QString tagsLabel = L10n::t(u"ask.findFilesTags"_s, language);
    for (const RankedHit& hit : shown) lines.append(PlivetSkills::findFileLine(hit, f.terms, tagsLabel));
    // With 27 matches, 20 lines are shown and this line reports the other 7.
    if (f.matches.size() > kShownMatches)
        lines.append(L10n::t(u"ask.findFilesMore"_s, {QString::number(f.matches.size() - kShownMatches)}, language));
    lines.append(L10n::t(u"ask.findFilesHint"_s, language));
    AskResult r;
    r.answer = L10n::t(u"ask.findFilesTitle"_s, {QString::number(f.matches.size())}, language) + u'\n' +
               lines.join(u'\n');
    r.citations = PlivetSkills::citations(shown);
    r.nextSteps = PlivetSkills::defaultNextSteps(shown, language);
    r.language = language;
    r.mode = u"findFiles"_s;
    return r;
}

// The focus files' full texts in place of their notes, for a question that asks for every
// occurrence. Only files that resolve inside the workspace are read.
QList<Entry> exhaustiveEntries(const QString& root, const QList<VaultFile>& focusFiles, const QList<Entry>& focusEntries)
{
    QList<Entry> out;
    for (const VaultFile& file : focusFiles) {
        if (!WorkplaceMemory::resolvesInside(root, file.physicalURL)) continue;
        const QString text = Text::trimmedWhitespaceAndNewlines(DocumentExtractor::extract(file.physicalURL).text);
        if (text.isEmpty()) continue;
        // The entry supplies the identity and title that the full text is put under, so a focus
        // file without an entry is left out.
        const auto it = std::find_if(focusEntries.begin(), focusEntries.end(),
                                     [&](const Entry& e) { return e.fileID == file.id; });
        if (it == focusEntries.end()) continue;
        // Works on a copy, so the caller's note stays as it was; the digest is dropped because it
        // belongs to the note and not to the full text.
        Entry full = *it;
        full.text = text;
        full.digest.reset();
        out.append(full);
    }
    // If no focus file gave any text, the notes are used, so the context does not end up empty.
    return out.isEmpty() ? focusEntries : out;
}

QStringList displayNames(const QList<VaultFile>& files)
{
    QStringList out;
    for (const VaultFile& f : files) out.append(WorkplaceMemory::titleOf(f.filename));
    return out;
}

// Everything the road carries from one step to the next.
struct Road {
    // Trimmed by ask; drive answers an empty one with a notice before any other work.
    QString q;
    AppLanguage language = AppLanguage::en;
    QList<VaultFile> files;
    QString root;
    LLMSettings settings;
    // May be null: buildPrompt then leaves out the tag tree.
    std::shared_ptr<const PlivetLexicon> lexicon;
    QList<VaultFile> focusFiles;
    QList<ChatTurn> history;
    // Passed to the local engine; the cloud call does not use it.
    bool deep = false;
    // When it is empty, the local engine is asked for the whole answer at once instead of a
    // stream.
    TextSink onDelta;
    TextSink onThink;
    CancelToken cancel;

    // Kept here and not in drive's locals, so that ask can still cite the hits when drive throws.
    QList<RankedHit> hits;  // used for answers (H)
    QString context;        // what the model was given, for the number check
};

// The prompt parts that need the workspace: the context, the header and the user message.
struct Prompt {
    QString context;
    QString user;
};

// The number of files the chunks come from.
qsizetype filesIn(const QList<WorkplaceMemory::Chunk>& chunks)
{
    QSet<QString> files;
    // The key is the file id, or the path with a leading minus when there is no id: id 7 gives
    // "7", and a note without an id gives "-" and its path. Several chunks of one file therefore
    // count once.
    for (const WorkplaceMemory::Chunk& c : chunks) files.insert(c.fileID ? QString::number(*c.fileID) : u'-' + c.vaultPath);
    return files.size();
}

// Chooses how the context is filled: full texts for an exhaustive question about focus files,
// whole entries for a summary, and the best chunks otherwise. The header, tag tree and hint are
// then added around it. It may read files from disk, so drive runs it off the main thread.
Prompt buildPrompt(const Road& road, const QList<Entry>& entries, const QList<Entry>& contextEntries, const QList<Entry>& focusEntries, const QSet<qint64>& focusIDs,
                   std::optional<PlivetSkills::SynthesizeKind> kind)
{
    const bool multiFocus = focusIDs.size() > 1;
    // Without focus entries, a question for every occurrence takes the chunk or summary way, since
    // there is no bounded set of files to read in full.
    const bool exhaustive = !focusEntries.isEmpty() && PlivetSkills::exhaustiveIntent(road.q);
    const PlivetLexicon* lexicon = road.lexicon.get();

    Prompt p;
    qsizetype shown = 0;  // files whose text the context holds, as the header says
    if (exhaustive) {
        const QList<Entry> full = exhaustiveEntries(road.root, road.focusFiles, focusEntries);
        p.context = WorkplaceMemory::packExhaustive(full, focusIDs.size() >= 2 ? kExhaustiveMany : kExhaustiveOne);
        shown = full.size();
    } else if (kind == PlivetSkills::SynthesizeKind::summary) {
        // The packer reports the number of shown files through the pointer, because the limit may
        // leave some entries out.
        p.context = WorkplaceMemory::pack(contextEntries, kPackLimit + kPackPerFocus * int(focusIDs.size()), std::nullopt,
                                          focusIDs, lexicon, &shown);
    } else {
        // Two focus files give 6000 + 2000 = 8000; five would give 14000 and are held at 12000.
        const int budget = multiFocus ? std::min(kChunkBudget + kChunkBudgetPerExtraFocus * int(focusIDs.size() - 1),
                                                 kChunkBudgetCap)
                                      : kChunkBudget;
        const QList<WorkplaceMemory::Chunk> chosen =
            WorkplaceMemory::select(road.q, contextEntries, std::nullopt, focusIDs, budget, kMaxChunks);
        p.context = WorkplaceMemory::packChunks(chosen);
        shown = filesIn(chosen);
    }

    // Stays empty without focus entries. Calling first() below is valid because a focus entry
    // exists only when its id came from focusFiles.
    QString focusLine;
    if (!focusEntries.isEmpty() && multiFocus)
        focusLine = u'\n' + L10n::t(u"ask.multiFocusScope"_s,
                                    {QString::number(focusEntries.size()), displayNames(road.focusFiles).join(u" ｜ "_s)},
                                    road.language);
    else if (!focusEntries.isEmpty())
        focusLine = u'\n' + L10n::t(u"ask.focusScope"_s, {WorkplaceMemory::titleOf(road.focusFiles.first().filename)},
                                    road.language);
    // The focus line and the money block bring their own leading newline or are empty, so they are
    // joined on without a separator.
    const QString header =
        statsBlock(road.files, road.language, road.root) + u'\n' +
        L10n::t(u"ask.memoryScope"_s, {QString::number(entries.size()), QString::number(shown)}, road.language) +
        focusLine + moneyPromptBlock(road.q, road.language);

    QString tree;
    if (lexicon)
        tree = PlivetSkills::packTree(PlivetSkills::extractTree(tagStats(road.files, *lexicon), *lexicon, road.language),
                                      kTreeLines);

    // The order matters: the exhaustive hint goes before the cross-document one, and the hint for
    // the kind of question is used when neither applies.
    std::optional<QString> hint;
    if (exhaustive)
        hint = PlivetPrompts::enumerateHint();
    else if (multiFocus)
        hint = PlivetPrompts::crossDocumentHint(displayNames(road.focusFiles));
    else
        hint = PlivetSkills::synthesizerHint(road.q);
    p.user = PlivetPrompts::ragUser(road.q, header, p.context, tree, hint);
    return p;
}

// The model's reply as a result, then checked against the context.
AskResult fromReply(const QString& reply, const QList<RankedHit>& hits, AppLanguage language, const QString& context)
{
    AskResult r;
    // An envelope supplies its own mode, citations, options and next steps; the lines below fill
    // only what it left empty.
    if (std::optional<AskResult> envelope = PlivetSkills::parseEnvelope(reply, hits, language)) {
        r = std::move(*envelope);
        // A knowledge answer does not rest on the workspace, so it is not given the hits as
        // sources.
        if (r.citations.isEmpty() && r.mode != u"knowledge"_s) r.citations = PlivetSkills::citations(hits);
        // Options already offer the user a way on, so default next steps are added just to a plain
        // answer without them.
        if (r.nextSteps.isEmpty() && r.options.isEmpty() && r.mode == u"answer"_s)
            r.nextSteps = PlivetSkills::defaultNextSteps(hits, language);
    } else {
        // A reply in plain text is the model's answer, whatever the number of hits: asking back
        // here would throw it away. It cites only the files it names.
        r.answer = reply;
        r.citations = PlivetSkills::citationsNamedIn(reply, hits);
        r.nextSteps = PlivetSkills::defaultNextSteps(hits, language);
        r.language = language;
        r.mode = u"answer"_s;
    }
    // Comes last because the check reads the final answer and mode, which both branches set.
    applyGrounding(r, context);
    return r;
}

// Walks the road in order and returns at the first step that can answer. It writes hits and
// context into the road as it goes, so the road must outlive this coroutine; ask keeps it in its
// own frame while it waits.
QCoro::Task<AskResult> drive(Road& road)
{
    const QString& q = road.q;
    const AppLanguage L = road.language;
    if (q.isEmpty()) co_return notice(u"ask.emptyQuestion"_s, L);

    // System and casual questions leave here, before the workspace is read.
    switch (IntentRouter::routeQuery(q)) {
    case QueryIntent::system: co_return co_await answerSystemQuery(q, L, road.settings, road.cancel);
    case QueryIntent::casual: co_return co_await answerCasualQuery(q, L, road.settings, road.history, road.cancel);
    case QueryIntent::vault: break;
    }

    QFuture<Found> finding = offMain([&road] { return find(road.q, road.root, road.files, road.lexicon.get()); });
    const Found found = co_await finding;
    // The pool work is not given the cancel token, so a stop made meanwhile is noticed here, after
    // the wait.
    if (road.cancel.isCancelled()) co_return stoppedResult(L);
    if (road.files.isEmpty() && found.entries.isEmpty()) co_return notice(u"ask.empty"_s, L);
    if (!found.matches.isEmpty()) co_return foundFiles(found, L);
    const QList<Entry>& entries = found.entries;

    // The lexical ranking stands unless the semantic scores arrive and are not empty; missing
    // scores are not an error.
    QList<RankedHit> ranked = found.lexical;
    if (!SemanticRetriever::disabledForSession && !entries.isEmpty()) {
        const std::optional<SemanticRetriever::Scores> scores =
            co_await SemanticRetriever::scores(q, entries, road.root, road.cancel);
        if (road.cancel.isCancelled()) co_return stoppedResult(L);
        if (scores && !scores->isEmpty()) {
            QFuture<QList<RankedHit>> blending =
                offMain([&found, &scores] { return SemanticRetriever::blend(found.lexical, found.entries, *scores); });
            ranked = co_await blending;
        }
    }

    const std::optional<PlivetSkills::SynthesizeKind> kind = PlivetSkills::synthesizerKind(q);
    const bool summary = kind == PlivetSkills::SynthesizeKind::summary;
    // A summary needs some breadth, so with weak hits or fewer than four it takes up to 12 recent
    // entries instead: three strong hits are replaced, four are kept. The ranking itself is left
    // alone, since the later tests judge the question by it.
    road.hits = summary && (PlivetSkills::isWeak(ranked) || ranked.size() < 4)
                    ? PlivetSkills::recentSample(entries, kRecentSample)
                    : ranked;

    // A set, so the same file given twice counts as one focus file and does not switch on the
    // multi-file prompt.
    QSet<qint64> focusIDs;
    for (const VaultFile& f : road.focusFiles) focusIDs.insert(f.id);
    QList<Entry> focusEntries;
    for (const Entry& e : entries)
        if (e.fileID && focusIDs.contains(*e.fileID)) focusEntries.append(e);
    // Focus entries go first, then the hits that are not among the focus files, so no focus file
    // is put in twice.
    QList<Entry> contextEntries = focusEntries;
    for (const RankedHit& h : road.hits)
        if (focusEntries.isEmpty() || !h.entry.fileID || !focusIDs.contains(*h.entry.fileID))
            contextEntries.append(h.entry);
    const bool multiFocus = focusIDs.size() > 1;

    const bool local = localEngineChosen();
    // True for either engine that can answer, the local one or a configured cloud one.
    const bool cloudReady = local || road.settings.isConfigured();
    // Asking back happens here only without a usable engine and without focus entries; otherwise
    // the question goes on.
    if (!cloudReady && focusEntries.isEmpty() && PlivetSkills::shouldClarify(q, ranked)) {
        AskResult r;
        r.answer = L10n::t(u"ask.clarifyTitle"_s, L);
        r.citations = PlivetSkills::citations(ranked);
        r.options = PlivetSkills::clarifyOptions(ranked);
        r.language = L;
        r.mode = u"clarify"_s;
        co_return r;
    }

    // Weak hits alone do not keep a question from the full prompt: a draft, a summary, a focus
    // file or a count or money question is enough, because the header carries file figures that
    // can help. "How many files" takes this road even when no note matches.
    const bool modelRoad = kind == PlivetSkills::SynthesizeKind::draft || summary || !focusEntries.isEmpty() ||
                           !PlivetSkills::isWeak(ranked) || looksLikeCount(q) || looksFinancial(q);
    const QString mockNote = L10n::t(u"ask.mockNote"_s, L);
    if (!modelRoad) {
        if (!cloudReady) co_return fallbackResult(q, road.files, road.hits, L, mockNote, road.root);
        co_return co_await answerWeakHitQuery(q, L, road.settings, road.history, road.cancel);
    }
    if (!cloudReady) co_return fallbackResult(q, road.files, road.hits, L, mockNote, road.root);

    const QString system = PlivetPrompts::ragSystem() + u"\n\n"_s +
                           (multiFocus ? PlivetPrompts::crossDocumentBlock() + u"\n\n"_s : QString()) +
                           (local ? PlivetPrompts::localActionBlock() : PlivetPrompts::cloudActionBlock());
    // Captures locals by reference, which holds because the await follows directly and nothing
    // changes them in between.
    QFuture<Prompt> prompting = offMain([&road, &entries, &contextEntries, &focusEntries, &focusIDs, kind] {
        return buildPrompt(road, entries, contextEntries, focusEntries, focusIDs, kind);
    });
    const Prompt prompt = co_await prompting;
    if (road.cancel.isCancelled()) co_return stoppedResult(L);
    // Stored before the call, since fromReply checks the reply's numbers against this text.
    road.context = prompt.context;
    QList<ChatMessage> messages = buildMessages(system, road.history, prompt.user);

    QString reply;
    // C++ does not allow co_await inside a catch handler, so errors are kept here and the second
    // attempts are made after the handler.
    std::exception_ptr failure;
    if (local) {
        bool streamed = false;
        if (road.onDelta) {
            try {
                reply = co_await LocalInferenceProvider::answerStream(messages, road.deep, road.onThink, road.onDelta,
                                                                      road.cancel);
                streamed = true;
            } catch (...) {
                failure = std::current_exception();
            }
            // A stream that failed for another reason than a stop is answered whole instead.
            if (failure && isStop(failure, road.cancel)) co_return stoppedResult(L);
            // Cleared so that the failed stream is not taken for the failure of the whole answer
            // that follows.
            failure = nullptr;
        }
        if (!streamed) {
            try {
                reply = co_await LocalInferenceProvider::answer(messages, road.deep, road.cancel);
            } catch (...) {
                failure = std::current_exception();
            }
        }
    } else {
        try {
            reply = co_await complete(messages, road.settings, kAnswerMaxTokens, std::nullopt, road.cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        // A cloud error gets one second attempt, which is told the first error; a stop is not
        // tried again. If the second attempt fails too, its error is the one shown.
        if (failure && !isStop(failure, road.cancel)) {
            const std::exception_ptr first = failure;
            failure = nullptr;
            try {
                reply = co_await retryRepaired(messages, road.settings, first, kAnswerMaxTokens, road.cancel);
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    // Also reached after a good reply, so isStop has to accept a null failure.
    if (isStop(failure, road.cancel)) co_return stoppedResult(L);
    // Without a reply the user still gets an answer built from the hits, headed by the description
    // of the error.
    if (failure)
        co_return fallbackResult(q, road.files, road.hits, L,
                                 L10n::t(u"ask.error"_s, {Errors::describe(failure, L)}, L), road.root);

    // Needs road.hits and road.context, both set above.
    QFuture<AskResult> reading =
        offMain([&reply, &road] { return fromReply(reply, road.hits, road.language, road.context); });
    co_return co_await reading;
}

}  // namespace

// The parameters are taken by value because a coroutine can outlive its caller's variables; they
// are moved into the road, which drive then uses by reference.
QCoro::Task<AskResult> ask(QString question, QList<VaultFile> files, QString workspaceRoot, AppLanguage language,
                           LLMSettings settings, std::shared_ptr<const PlivetLexicon> lexicon,
                           QList<VaultFile> focusFiles, QList<ChatTurn> history, bool deep, TextSink onDelta,
                           TextSink onThink, CancelToken cancel)
{
    Road road;
    // A question of blanks becomes empty here and so gets the empty-question notice.
    road.q = Text::trimmedWhitespaceAndNewlines(question);
    road.language = PlivetPrompts::detectQueryLanguage(road.q, language);
    road.files = std::move(files);
    road.root = std::move(workspaceRoot);
    road.settings = std::move(settings);
    road.lexicon = std::move(lexicon);
    road.focusFiles = std::move(focusFiles);
    road.history = std::move(history);
    road.deep = deep;
    road.onDelta = std::move(onDelta);
    road.onThink = std::move(onThink);
    road.cancel = std::move(cancel);

    std::exception_ptr failure;
    try {
        AskResult result = co_await drive(road);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    // What drive did not handle itself ends here. The road still holds the hits found so far, and
    // they are used for the fallback answer; a stop is reported as such and not as an error.
    if (isStop(failure, road.cancel)) co_return stoppedResult(road.language);
    co_return fallbackResult(road.q, road.files, road.hits, road.language,
                             L10n::t(u"ask.error"_s, {Errors::describe(failure, road.language)}, road.language),
                             road.root);
}

}  // namespace VaultAsker
