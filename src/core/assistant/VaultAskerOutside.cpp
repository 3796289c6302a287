// Answers that need no retrieval: questions about the application, small talk, and workspace
// questions retrieval found nothing for. Each ends in a fixed text rather than failing.
#include "assistant/VaultAsker.h"

#include "assistant/ChatTurn.h"
#include "assistant/ModelCallRecovery.h"
#include "assistant/PlivetPrompts.h"
#include "engines/LocalInferenceProvider.h"
#include "engines/Outcome.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

namespace VaultAsker {

using namespace Qt::StringLiterals;

namespace {

// Both limits reach the model only through complete and retryRepaired. The local engine's call
// takes no limit, so kChatMaxTokens has no effect there.
constexpr int kSystemMaxTokens = 1600;
constexpr int kChatMaxTokens = 2000;

// A model's reply, or the failure that ended the job (after the one repaired retry).
struct Reply {
    QString text;
    // Null when the call succeeded. The callers test it, through isStop and then directly, before
    // they use text.
    std::exception_ptr error;
};

// The cloud client with the one repaired retry, or the local engine alone (its failures are not
// repaired).
QCoro::Task<Reply> callModel(QList<ChatMessage> messages, LLMSettings settings, int maxTokens, bool local,
                       CancelToken cancel)
{
    Reply out;
    // Failures leave in the Reply instead of being thrown, so each caller can choose its fixed
    // text without a try block of its own.
    try {
        // Messages and settings are passed without std::move here, because the retry further down
        // needs both again.
        if (local)
            out.text = co_await LocalInferenceProvider::answer(messages, false, cancel);
        else
            out.text = co_await complete(messages, settings, maxTokens, std::nullopt, cancel);
        co_return out;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept here and
        // the retry runs after the block.
        out.error = std::current_exception();
    }
    // A local failure or a stop returns with error still set. Only a cloud failure goes on to the
    // retry.
    if (local || isStop(out.error, cancel)) co_return out;
    std::exception_ptr first = out.error;
    // Cleared so that a successful retry returns a Reply without an error. The failure itself
    // lives on in first, from which the retry works out the repair.
    out.error = nullptr;
    try {
        out.text = co_await retryRepaired(std::move(messages), std::move(settings), first, maxTokens, cancel);
    } catch (...) {
        // Either the retry's own failure, or the first one again, which retryRepaired rethrows
        // when it finds no repair.
        out.error = std::current_exception();
    }
    co_return out;
}

// Sets text, language and mode; the other fields of AskResult keep their defaults.
AskResult answered(const QString& text, AppLanguage language, const QString& mode = u"answer"_s)
{
    AskResult r;
    r.answer = text;
    r.language = language;
    r.mode = mode;
    return r;
}

// A reply of nothing but white space counts as empty, so the user never gets a blank answer: "
// ok\n" gives "ok", "  \n" gives the fixed text.
QString trimmedOr(const QString& reply, const QString& fixed)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(reply);
    return trimmed.isEmpty() ? fixed : trimmed;
}

}  // namespace

// The whole answer when no model is configured, and the fallback behind an error message or a
// blank reply. A language without a case of its own gets the Simplified Chinese text here but the
// English one in greetingText, so a new AppLanguage value needs a case in both.
QString aboutText(AppLanguage language)
{
    QStringList lines;
    switch (language) {
    case AppLanguage::en:
        lines = {u"I'm Plivet, a native macOS file and photo manager. Core features:"_s,
                 u"1. Local folder / photo Vault ingestion."_s, u"2. EXIF metadata read and IPTC keyword writing."_s,
                 u"3. Dynamic multilingual auto-tagging."_s,
                 u"4. Natural-language hybrid semantic + metadata retrieval (RAG) over your local Vault."_s};
        break;
    case AppLanguage::ja:
        lines = {u"私は Plivet。macOS ネイティブのファイル・写真管理ツールです。主な機能："_s,
                 u"1. ローカルフォルダ / 写真の Vault 取り込み。"_s,
                 u"2. EXIF メタデータの読み取りと IPTC キーワードの書き込み。"_s, u"3. 動的な多言語自動タグ付け。"_s,
                 u"4. 自然言語によるローカル Vault の意味 + メタデータ複合検索（RAG）。"_s};
        break;
    case AppLanguage::zhHant:
        lines = {u"我是 Plivet，macOS 原生的檔案與照片智慧管理工具。核心功能："_s, u"1. 本地資料夾／照片 Vault 接入。"_s,
                 u"2. EXIF 元數據讀寫與 IPTC 關鍵詞寫入。"_s, u"3. 動態多語言自動打標。"_s,
                 u"4. 基於自然語言的本地語意／元數據混合檢索（RAG）。"_s};
        break;
    default:
        lines = {u"我是 Plivet，macOS 原生的文件与图片智能管理助手。核心功能包括："_s,
                 u"1. 本地文件夹 / 图片 Vault 接入（导入副本、哈希去重、按年月归档）。"_s,
                 u"2. EXIF 元数据读取与 IPTC Keywords 写入。"_s,
                 u"3. 动态多语言自动打标（画面物体 + 正文名词，跨语言同义词索引）。"_s,
                 u"4. 基于自然语言的本地语义 / 元数据混合检索（RAG）：直接用一句话查文件、照片、EXIF。"_s,
                 u"你可以直接问我「找一下去年的合同」「有没有杯子的图片」这类文件问题。"_s};
        break;
    }
    return lines.join(u'\n');
}

QString greetingText(AppLanguage language)
{
    switch (language) {
    case AppLanguage::ja:
        return u"こんにちは！私は Plivet に組み込まれたAIアシスタントです。Vault のファイルの検索や整理をいつでもお手伝いします。何でも聞いてください。"_s;
    case AppLanguage::zhHans: return u"你好！我是 Plivet 的AI 助手，随时可以帮你检索和整理 Vault 里的文件。有什么想问的吗？"_s;
    case AppLanguage::zhHant: return u"你好！我是 Plivet 的AI 助手，隨時可以幫你檢索和整理 Vault 裡的檔案。有什麼想問的嗎？"_s;
    default: return u"Hi! I'm the AI Assistant built into Plivet. Ask me anything about the files in your vault."_s;
    }
}

// Goes to the cloud client even when the local engine is chosen, since callModel gets false for
// local. The earlier turns are not part of the request.
QCoro::Task<AskResult> answerSystemQuery(QString question, AppLanguage language, LLMSettings settings,
                                         CancelToken cancel)
{
    if (!settings.isConfigured()) co_return answered(aboutText(language), language);
    QList<ChatMessage> messages{ChatMessage{u"system"_s, PlivetPrompts::metaSystem()}, ChatMessage{u"user"_s, question}};
    const Reply reply = co_await callModel(std::move(messages), std::move(settings), kSystemMaxTokens, false, cancel);
    // Tested before reply.error, because a cancellation also arrives as an error and would
    // otherwise be shown as a failure.
    if (isStop(reply.error, cancel)) co_return stoppedResult(language);
    // The failure is named first and the fixed description follows, so the question still gets its
    // answer.
    if (reply.error)
        co_return answered(L10n::t(u"ask.error"_s, {Errors::describe(reply.error, language)}, language) + u"\n\n"_s +
                               aboutText(language),
                           language);
    co_return answered(trimmedOr(reply.text, aboutText(language)), language);
}

QCoro::Task<AskResult> answerCasualQuery(QString question, AppLanguage language, LLMSettings settings,
                                         QList<ChatTurn> history, CancelToken cancel)
{
    QList<ChatMessage> messages = buildMessages(PlivetPrompts::casualSystem(), history, question);
    const bool local = localEngineChosen();
    // The settings belong to the cloud client, so the local engine goes ahead without them.
    if (!local && !settings.isConfigured()) co_return answered(greetingText(language), language);
    const Reply reply = co_await callModel(std::move(messages), std::move(settings), kChatMaxTokens, local, cancel);
    if (isStop(reply.error, cancel)) co_return stoppedResult(language);
    // Unlike answerSystemQuery, a failure is not mentioned here; the greeting simply takes the
    // place of the reply.
    co_return answered(reply.error ? greetingText(language) : trimmedOr(reply.text, greetingText(language)), language);
}

// There is no isConfigured check here: whatever makes the call fail, the refusal is the answer.
QCoro::Task<AskResult> answerWeakHitQuery(QString question, AppLanguage language, LLMSettings settings,
                                          QList<ChatTurn> history, CancelToken cancel)
{
    QList<ChatMessage> messages = buildMessages(PlivetPrompts::weakHitSystem(), history, question);
    const bool local = localEngineChosen();
    const QString refusal = Text::trimmedWhitespaceAndNewlines(PlivetPrompts::refusal());
    const Reply reply = co_await callModel(std::move(messages), std::move(settings), kChatMaxTokens, local, cancel);
    if (isStop(reply.error, cancel)) co_return stoppedResult(language);
    // Only a failed call is marked "insufficient". A blank reply shows the same refusal under the
    // mode "answer".
    if (reply.error) co_return answered(refusal, language, u"insufficient"_s);
    co_return answered(trimmedOr(reply.text, refusal), language);
}

}  // namespace VaultAsker
