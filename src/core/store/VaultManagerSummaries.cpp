// Model summaries in the companion notes: the request, the note's closing section, the backfill.
#include "store/VaultManager.h"

#include "assistant/VaultAsker.h"
#include "engines/AIServiceManager.h"
#include "engines/LLMSettingsStore.h"
#include "engines/LocalInferenceProvider.h"
#include "extract/AutoTaggerAnalysis.h"
#include "extract/DocumentExtractor.h"
#include "foundation/AtomicFile.h"
#include "foundation/Text.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"

#include <QCoro/QCoroFuture>

#include <QPointer>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSummaryMaxTokens = 800;
constexpr qsizetype kExcerptCharacters = 4000;
// What the cloud request uses when no temperature is asked for.
constexpr double kSummaryTemperature = 0.2;

// The section heading, the same in every interface language.
const QString kHeading = u"## AI 摘要"_s;

// The note of a record, as text; none when it cannot be read or is not UTF-8.
std::optional<QString> readNote(const QString& root, const VaultFile& file)
{
    const std::optional<QByteArray> bytes = AtomicFile::read(VaultPaths::join(root, file.markdownPath));
    if (!bytes) return std::nullopt;
    return DocumentExtractor::decodeUtf8(*bytes);
}

}  // namespace

QString VaultManager::summarySystemPrompt(const QString& language)
{
    // Fixed texts: they do not follow the interface language.
    return QStringList{
        u"你是本地知识库 Vault 的文件摘要员。"_s,
        u"请基于给定 excerpt（文件正文节选）与标签，写一段 2-4 句的内容摘要："_s,
        u"说清这份文件\"是什么、讲了什么、有哪些要点\"。"_s,
        QString(),
        u"【铁律 · 摘要语言】与文件正文**同一种语言**书写（正文语种："_s + language + u"）。"_s,
        u"- 正文是法语就写法语，是日文就写日文，绝不翻译成界面语言。"_s,
        u"- 语种标注为 unknown 时，从 excerpt 自身判断；判断不出就用简明英文。"_s,
        u"- 摘要与标签必须是同一种语言，否则用户搜原文关键词搜不到自己的摘要。"_s,
        QString(),
        u"【铁律】只依据 excerpt 里实际出现的信息，禁止编造、禁止补常识；"_s,
        u"内容太少时如实说\"内容较少，主要是……\"。日期、数字、专有名词必须与原文一致。"_s,
        QString(),
        u"【输出格式】纯文本摘要。不要标题、不要 Markdown 列表、不要任何前后缀说明。"_s,
    }
        .join(u'\n');
}

QString VaultManager::summaryUserMessage(const QString& language, const QString& filename, const QStringList& tags,
                                         const QString& excerpt)
{
    return QStringList{u"file_language: "_s + language, u"filename: "_s + filename, u"tags: "_s + tags.join(u", "_s),
                       u"excerpt:"_s, Text::graphemePrefix(excerpt, kExcerptCharacters)}
        .join(u'\n');
}

QCoro::Task<QString> VaultManager::requestAISummary(QString language, QString filename, QStringList tags, QString excerpt,
                                                    LLMSettings settings)
{
    const QString system = summarySystemPrompt(language);
    const QString user = summaryUserMessage(language, filename, tags, excerpt);
    QCoro::Task<QString> call = VaultAsker::complete(system, user, settings, kSummaryMaxTokens, std::nullopt);
    QString reply = co_await call;
    co_return reply;
}

bool VaultManager::writeAISummary(const VaultFile& file, const QString& summary)
{
    const std::optional<QString> note = readNote(m_physicalRoot, file);
    if (!note || note->isEmpty()) return false;
    QString text = *note;
    const qsizetype section = text.indexOf(u'\n' + kHeading);
    if (section >= 0) text.truncate(section);
    text = Text::trimmedWhitespaceAndNewlines(text) + u"\n\n"_s + kHeading + u"\n\n"_s + summary + u'\n';
    return AtomicFile::write(VaultPaths::join(m_physicalRoot, file.markdownPath), text.toUtf8(), nullptr, false);
}

QCoro::Task<int> VaultManager::backfillAISummaries(int limit)
{
    // The notes' text goes to the engine the user chose: under the local engine nothing leaves
    // the machine, whatever cloud settings there are.
    const bool localRoad = AIServiceManager::shared().engineTypeRaw() == QLatin1String("local");
    const LLMSettings settings = LLMSettingsStore::shared().settings();
    if (!localRoad && !settings.isConfigured()) {
        setLastNotice(u"未配置模型 API，无法生成 AI 摘要。请先在设置里配置。"_s);
        co_return 0;
    }

    QPointer<VaultManager> self(this);
    const QString root = m_physicalRoot;
    const QList<VaultFile> snapshot = m_files;
    int written = 0;
    for (const VaultFile& file : snapshot) {
        if (written >= limit) break;
        // A note that is not there gets nothing: no extraction, no request.
        const std::optional<QString> note = readNote(m_physicalRoot, file);
        if (!note || note->isEmpty() || note->contains(kHeading)) continue;

        const QString path = file.physicalURL;
        const auto job = [path] { return AutoTagger::analyze(path); };
        QFuture<AutoTagger::Analysis> extraction = QtConcurrent::run(job);
        const AutoTagger::Analysis analysis = co_await extraction;
        if (!self) co_return written;
        if (analysis.extractedText.isEmpty()) continue;

        QString reply;
        bool failed = false;
        try {
            const QString language = u"unknown"_s;
            if (localRoad) {
                QCoro::Task<QString> call = LocalInferenceProvider::completeOnce(
                    summarySystemPrompt(language), summaryUserMessage(language, file.filename, file.tags, analysis.extractedText),
                    kSummaryMaxTokens, kSummaryTemperature);
                reply = co_await call;
            } else {
                QCoro::Task<QString> call = requestAISummary(language, file.filename, file.tags, analysis.extractedText, settings);
                reply = co_await call;
            }
        } catch (...) {
            failed = true;  // this file gets no summary; the run goes on
        }
        if (!self) co_return written;
        // The snapshot's notes belong to the workspace it was taken in.
        QCoro::Task<bool> turn = stillOn(root);
        if (!co_await turn) co_return written;
        const QString summary = Text::trimmedWhitespaceAndNewlines(reply);
        if (failed || summary.isEmpty()) continue;
        if (writeAISummary(file, summary)) ++written;
    }

    if (written == 0) setLastNotice(u"所有文件都已有 AI 摘要。"_s);
    else setLastNotice(u"已为 "_s + QString::number(written) + u" 个文件生成 AI 摘要，现在可以问内容类问题了。"_s);
    co_return written;
}
