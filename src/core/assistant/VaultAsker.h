#pragma once

#include "assistant/AskResult.h"
#include "engines/VaultAskerClient.h"
#include "engines/LLMSettings.h"
#include "foundation/CancelToken.h"
#include "l10n/AppLanguage.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PlivetLexicon;
struct ChatTurn;
struct TagStat;
struct VaultFile;

namespace PlivetSkills {
struct RankedHit;
}
namespace WorkplaceMemory {
struct Entry;
}

// The assistant: everything between a question and a model's answer, in namespace VaultAsker. The
// model calls it shares with the engines are declared in engines/VaultAskerClient.h. Stateless;
// every operation takes what it needs.
namespace VaultAsker {

// --- The question road (VaultAskerAsk.cpp) ---------------------------------------------------

// Receives one new piece of streamed text; awaited before the next piece is read.
using TextSink = std::function<QCoro::Task<void>(QString)>;

// Answers one chat question from the workspace: language, routing, file finding or retrieval,
// asking back, an answer without a model or from the engine of the stored choice, the envelope,
// the number check. Start it on the main thread: the engine choice, the local engine and saving
// repaired settings stay there, while loading, retrieval, packing, the tag tree and the number
// check run on a pool. `onDelta` and `onThink` (either may be empty) receive the pieces of the
// local engine's stream only. Never throws: a failure is an answer saying so, and a stop through
// `cancel` gives an empty answer of mode "answer" with no model call after it.
QCoro::Task<AskResult> ask(QString question, QList<VaultFile> files, QString workspaceRoot, AppLanguage language,
                           LLMSettings settings, std::shared_ptr<const PlivetLexicon> lexicon,
                           QList<VaultFile> focusFiles, QList<ChatTurn> history, bool deep, TextSink onDelta = {},
                           TextSink onThink = {}, CancelToken cancel = CancelToken::none());

// --- Answers outside retrieval (VaultAskerOutside.cpp) -----------------------------------------
// Each never throws. After a model-not-found failure the cloud client is tried once more with
// repaired settings, which are saved only when that call succeeds. A stop gives the road's empty
// answer.

// About the application itself: cloud only (the about text without cloud settings), 1600 tokens,
// no history; a failure is shown above the about text.
QCoro::Task<AskResult> answerSystemQuery(QString question, AppLanguage language, LLMSettings settings,
                                         CancelToken cancel = CancelToken::none());
// Small talk through the engine of the stored choice (2000 tokens on the cloud); the greeting when
// the cloud is not configured, the reply is empty or the call failed.
QCoro::Task<AskResult> answerCasualQuery(QString question, AppLanguage language, LLMSettings settings,
                                         QList<ChatTurn> history, CancelToken cancel = CancelToken::none());
// A workspace question retrieval found nothing for; the refusal text with mode "insufficient"
// when the call failed.
QCoro::Task<AskResult> answerWeakHitQuery(QString question, AppLanguage language, LLMSettings settings,
                                          QList<ChatTurn> history, CancelToken cancel = CancelToken::none());
// The about text of a language (Simplified Chinese for the languages without their own).
QString aboutText(AppLanguage language);
// The greeting of a language (English for the languages without their own).
QString greetingText(AppLanguage language);

// --- Selection summaries (VaultAskerSummary.cpp) -----------------------------------------------

// A Markdown summary of the selected files by the cloud client (1600 tokens), their notes packed
// within 14000 characters, then 5000 and 2500 while the vendor rejects the prompt as too large.
// Another failure is retried once with repaired settings (saved only when that call succeeds).
// Throws the last failure.
QCoro::Task<QString> summarizeSelection(QStringList tags, QList<VaultFile> files,
                                        QList<WorkplaceMemory::Entry> notes, AppLanguage language,
                                        LLMSettings settings, std::shared_ptr<const PlivetLexicon> lexicon,
                                        CancelToken cancel = CancelToken::none());
// The same summary by the local engine, so no note leaves the machine: the notes packed within
// 14000 characters, the runtime's own token limit, no retry. Throws the engine's failure.
QCoro::Task<QString> summarizeSelectionLocally(QStringList tags, QList<VaultFile> files,
                                               QList<WorkplaceMemory::Entry> notes, AppLanguage language,
                                               std::shared_ptr<const PlivetLexicon> lexicon,
                                               CancelToken cancel = CancelToken::none());
// The system prompt of a selection summary in that language.
QString summarySystemPrompt(AppLanguage language);

// --- Question helpers and answers without a model (VaultAskerHelpers.cpp) ---------------------

// The system message, the last 20 turns of the history as "user"/"assistant" messages, the user
// message.
QList<ChatMessage> buildMessages(const QString& system, const QList<ChatTurn>& history, const QString& user);

// Substring tests on the lower-cased question.
bool looksFinancial(const QString& question);
bool looksLikeCount(const QString& question);
bool asksAboutPhotos(const QString& question);
bool asksAboutTags(const QString& question);

// A file counts as a photo by the tagger's rule (image extension, else an image content type).
// Asked of the workspace memory's record of the file's last load under `root`, so nothing is read;
// only a file the memory has not read is asked of the file system.
bool isPhoto(const VaultFile& file, const QString& root);
int photoCount(const QList<VaultFile>& files, const QString& root);

// The rule on constants for money or extraction questions (led by a line feed), else "".
QString moneyPromptBlock(const QString& question, AppLanguage language);
// One statistic per lexicon term (else per lower-cased tag), named by its first spelling, counted
// over every tag of every file. Unordered.
QList<TagStat> tagStats(const QList<VaultFile>& files, const PlivetLexicon& lexicon);
// "ask.stats": the number of files and of photos among them.
QString statsBlock(const QList<VaultFile>& files, AppLanguage language, const QString& root);
// An answer from metadata and note texts alone: amounts of money, counts, or an overview.
QString localAnswer(const QString& question, const QList<VaultFile>& files,
                    const QList<WorkplaceMemory::Entry>& notes, AppLanguage language, const QString& root);
// A result built without a model around `prefix`: a local synthesis, the insufficiency text, the
// local answer, or nothing but the prefix for an empty question.
AskResult fallbackResult(const QString& question, const QList<VaultFile>& files,
                         const QList<PlivetSkills::RankedHit>& hits, AppLanguage language, const QString& prefix,
                         const QString& root);
// The answer's first non-empty line says it rests on the model's own knowledge.
bool declaresKnowledge(const QString& answer);
// Marks the answer's numbers the corpus does not hold (not for knowledge answers) and writes
// them as one line to standard output.
void applyGrounding(AskResult& result, const QString& corpus);
// The vendor refused the prompt for its size (or a rate of tokens): HTTP 413; 400 or 429 saying
// "too large", "tokens per min", "rate_limit" or "reduce your message"; a context too long; a bad
// request saying one of those. A rate limit is not.
bool isPromptTooLarge(const std::exception_ptr& error);

}  // namespace VaultAsker
