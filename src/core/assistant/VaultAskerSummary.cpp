// Selection summaries: a cloud model's Markdown overview of the files under the selected tags,
// the context shrunk while the vendor rejects the prompt as too large.
#include "assistant/VaultAsker.h"

#include "assistant/ModelCallRecovery.h"
#include "assistant/WorkplaceMemory.h"
#include "engines/LocalInferenceProvider.h"
#include "l10n/L10n.h"
#include "tagging/PlivetLexicon.h"
#include "vault/VaultFile.h"

#include <array>

namespace VaultAsker {

using namespace Qt::StringLiterals;

namespace {

// Character budgets for the packed notes, tried in this order. Only a rejection for size moves on
// to the next, so they must go from large to small.
constexpr std::array<int, 3> kBudgets{14000, 5000, 2500};
constexpr int kSummaryMaxTokens = 1600;
constexpr double kLocalTemperature = 0.2;

// The request: tags, scope and the notes packed within `budget` characters.
QString summaryUserMessage(const QStringList& tags, const QList<VaultFile>& files,
                           const QList<WorkplaceMemory::Entry>& notes, AppLanguage language,
                           const PlivetLexicon* lexicon, int budget)
{
    // Fills both placeholders of the scope text. It counts the notes handed in, including those
    // that pack leaves out for lack of room.
    const QString notesCount = QString::number(notes.size());
    const QString scope =
        statsBlock(files, language, QString()) + u'\n' + L10n::t(u"ask.memoryScope"_s, {notesCount, notesCount}, language);
    // The budget covers the notes alone, not the tags and scope before them. No focus is passed,
    // so pack cuts the text of each note to 2400 characters; at a budget of 2500 there is room for
    // about one long note.
    return u"Selected tags: "_s + tags.join(u", "_s) + u'\n' + scope + u"\n\nContext:\n"_s +
           WorkplaceMemory::pack(notes, budget, std::nullopt, {}, lexicon) +
           u"\n\nTask: 归纳这些文件，写成上面要求的 Markdown。"_s;
}

}  // namespace

// Shared by the cloud and the local summary. The instructions stay in Chinese; only the last line,
// which names the language to write in, varies.
QString summarySystemPrompt(AppLanguage language)
{
    return QStringList{
        u"你是 Plivet 本地 Vault 的调度器，不是通用百科。现在要把「当前选中标签」下的文件归纳成一份 Markdown 总结。"_s,
        QString(),
        u"【铁律】只依据 Context 里的文件正文、标签、路径和 EXIF。禁止用通用知识补全，禁止编造路径、日期、金额或标签。Context 不足就在文中写明缺哪一类信息。"_s,
        QString(),
        u"【引用】每一句涉及具体文件的陈述必须能对应 vault 路径或 file_id。格式：`[来源: vault/相对路径 -> EXIF: Date 或 标签]`。"_s,
        QString(),
        u"【结构】只输出 Markdown，不要 JSON，不要代码围栏。必须包含："_s,
        u"## 综述"_s,
        u"## 共同之处与差异"_s,
        u"## 时间线（没有拍摄时间就写「笔记未提供拍摄时间」）"_s,
        QString(),
        u"【语言】用 "_s + interfaceLanguageCode(language) + u" 书写。"_s,
    }.join(u'\n');
}

QCoro::Task<QString> summarizeSelection(QStringList tags, QList<VaultFile> files,
                                        QList<WorkplaceMemory::Entry> notes, AppLanguage language,
                                        LLMSettings settings, std::shared_ptr<const PlivetLexicon> lexicon,
                                        CancelToken cancel)
{
    const QString system = summarySystemPrompt(language);
    // Captures by reference, which holds across the co_awaits because the parameters are taken by
    // value and live in the coroutine's frame.
    auto userMessage = [&](int budget) {
        return summaryUserMessage(tags, files, notes, language, lexicon.get(), budget);
    };

    // The loop has no end condition of its own: each round returns, throws or continues. The test
    // against kBudgets.size() keeps the index in range, so a third rejection for size, at attempt
    // 2, is rethrown.
    for (size_t attempt = 0;; ++attempt) {
        QList<ChatMessage> messages{ChatMessage{u"system"_s, system}, ChatMessage{u"user"_s, userMessage(kBudgets[attempt])}};
        std::exception_ptr failure;
        try {
            QString reply = co_await complete(messages, settings, kSummaryMaxTokens, std::nullopt, cancel);
            co_return reply;
        } catch (...) {
            failure = std::current_exception();
        }
        // Comes before the size test, so that a cancelled job does not start another call.
        if (isStop(failure, cancel)) std::rethrow_exception(failure);
        if (isPromptTooLarge(failure)) {
            if (attempt + 1 == kBudgets.size()) std::rethrow_exception(failure);
            continue;
        }
        // Moving the messages is fine because the loop ends here. The retry keeps the budget
        // reached so far, and its own failure goes straight to the caller, even one about size.
        co_return co_await retryRepaired(std::move(messages), settings, failure, kSummaryMaxTokens, cancel);
    }
}

QCoro::Task<QString> summarizeSelectionLocally(QStringList tags, QList<VaultFile> files,
                                               QList<WorkplaceMemory::Entry> notes, AppLanguage language,
                                               std::shared_ptr<const PlivetLexicon> lexicon, CancelToken cancel)
{
    // One attempt at the largest budget, with neither shrinking nor a repaired retry.
    const QString user = summaryUserMessage(tags, files, notes, language, lexicon.get(), kBudgets[0]);
    co_return co_await LocalInferenceProvider::completeOnce(summarySystemPrompt(language), user, kSummaryMaxTokens,
                                                            kLocalTemperature, cancel);
}

}  // namespace VaultAsker
