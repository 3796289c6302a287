// Model tag classification: one file's name, excerpt and local tags to lexicon terms.
#include "engines/VaultAskerClient.h"

#include "engines/AIEngineType.h"
#include "engines/AIServiceManager.h"
#include "engines/LocalInferenceProvider.h"
#include "foundation/Text.h"
#include "l10n/LanguageStore.h"
#include "tagging/PlivetLexicon.h"

namespace VaultAsker {

using namespace Qt::StringLiterals;

namespace {

// Cap on the excerpt in the user message, as Text::graphemePrefix counts it.
constexpr qsizetype kExcerptCharacters = 4000;
// Goes to the cloud call only; the local call gets 0 in its place.
constexpr int kCloudMaxTokens = 1200;
// Used by the local call only.
constexpr double kTemperature = 0.2;

}  // namespace

// Built once, on first use, and valid until the program ends, so the reference may be held across
// a co_await. The prompt refers to ui_language, file_language, local_tags and excerpt by name:
// classifierUserMessage writes these labels, and a change to one has to be made in both.
const QString& classifierPrompt()
{
    // Sent as it stands; its last line shows the reply shape PlivetLexicon::decodeList reads.
    static const QString prompt = QStringList{
        u"你是一个专业的 Plivet 多语言分类专家。"_s,
        u"请分析传入文件的内容、文本主旨或 EXIF 元数据，为其生成准确的分类与标签。"_s,
        u""_s,
        u"【铁律 · 标签语言】："_s,
        u"生成的所有表面展示标签（display_tag），必须与文件自身的内容 / EXIF 元数据语言完全一致（即文件正文所用的语言）。"_s,
        u"- 文件正文是法语，标签就必须是法语（如 Tour Eiffel）；正文是英文，标签就是英文（如 monthly report）；日文、西班牙文同理。"_s,
        u"- 严禁翻译成界面语言或系统语言，严禁机器翻译改写。语言以文件正文为准，正文为空时参考文件名 / EXIF 中的语言。"_s,
        u"- 必须使用文件语言里常用的原词，不夹带别的语言。"_s,
        u""_s,
        u"【例外 · 图片的物体标签】："_s,
        u"文件是图片且画面中没有可识别文字（file_language 为 unknown）时，物体 / 场景类标签"_s,
        u"（人、动物、食物、车辆、建筑等图像元素）一律用 **ui_language** 书写 —— 用户看图起意检索时"_s,
        u"用的就是自己的界面语言。画面中出现的文字若被 OCR 收录进 excerpt，对应标签仍用那段文字的原语言；"_s,
        u"local_tags 里已有的物体标签也请按 ui_language 输出对应词条。"_s,
        u""_s,
        u"内部标准化 ID：为了支持后续的跨语言检索，每个标签需要生成一个通用的英文标准语义 ID（canonical_id，如 tag.vessel.cup）。"_s,
        u""_s,
        u"多语言同义词扩展：额外提供该标签常用的英文和中文同义词，以便建立本地多语言索引树。日文、西班牙文、葡萄牙文、法文、德文能提供也请写入 multilingual_aliases。"_s,
        u""_s,
        u"分析依据：文件正文主旨、画面物体、以及 EXIF / IPTC 元数据（拍摄信息只作上下文，不要把日期、文件名、相机品牌当成标签）。"_s,
        u""_s,
        u"【输出格式】："_s,
        u"请严格输出 JSON，不要包含任何多余文字。多个标签用数组："_s,
        u""_s,
        uR"({"tags":[{"canonical_id":"tag.vessel.cup","display_tag":"?文件自身语言的标签原文?","multilingual_aliases":{"zh":"杯子","en":"cup","ja":"コップ"},"description":"基于文件自身语言的简短摘要"}]})"_s,
    }.join(QLatin1Char('\n'));
    return prompt;
}

QString interfaceLanguageCode(AppLanguage lang)
{
    // Without a default case, a compiler can warn when a language is added to the enum but not
    // here.
    switch (lang) {
    case AppLanguage::en: return u"en"_s;
    case AppLanguage::ja: return u"ja"_s;
    case AppLanguage::zhHans: return u"zh-Hans"_s;
    case AppLanguage::zhHant: return u"zh-Hant"_s;
    case AppLanguage::es: return u"es"_s;
    case AppLanguage::pt: return u"pt"_s;
    case AppLanguage::fr: return u"fr"_s;
    case AppLanguage::de: return u"de"_s;
    case AppLanguage::ko: return u"ko"_s;
    }
    // Reached only by a value that matches no case; English is the fallback.
    return u"en"_s;
}

// Writes one labelled line per field and puts the excerpt last, as it may run over many lines. The
// tags "cup" and "table" become "local_tags: cup, table"; an empty list leaves the label with
// nothing after it.
QString classifierUserMessage(const QString& filename, const QString& excerpt, const QStringList& localTags,
                              const std::optional<QString>& fileLanguage, AppLanguage uiLanguage)
{
    // A missing file language is written as "unknown", the word the prompt ties to images without
    // readable text.
    return u"ui_language: "_s + interfaceLanguageCode(uiLanguage) + u"（图片物体标签用这个语言）\n"_s +
           u"file_language: "_s + fileLanguage.value_or(u"unknown"_s) + u"\n"_s + u"filename: "_s + filename +
           u"\n"_s + u"local_tags: "_s + localTags.join(u", "_s) + u"\n"_s + u"excerpt:\n"_s +
           Text::graphemePrefix(excerpt, kExcerptCharacters);
}

// Parameters are taken by value because the coroutine needs its own copies while it is suspended.
// A failure of either model call passes to the caller through the co_await.
QCoro::Task<QList<PlivetTerm>> classifyTags(QString filename, QString excerpt, QStringList localTags,
                                            std::optional<QString> fileLanguage, LLMSettings settings,
                                            CancelToken cancel)
{
    // Read once, before the first await, so switching the engine while a model answers does not
    // affect this call. The interface language below is fixed in the same way.
    const bool local = AIEngineTypes::interpret(AIServiceManager::shared().engineTypeRaw()) == AIEngineType::local;
    const QString user =
        classifierUserMessage(filename, excerpt, localTags, fileLanguage, LanguageStore::shared().language());
    QString reply;
    if (local)  // the local runtimes apply their own token limits
        reply = co_await LocalInferenceProvider::completeOnce(classifierPrompt(), user, 0, kTemperature, cancel);
    else
        reply = co_await complete(classifierPrompt(), user, settings, kCloudMaxTokens, std::nullopt, cancel);
    co_return PlivetLexicon::decodeList(reply);
}

}  // namespace VaultAsker
