/*
 * Builds each message by joining fixed text fragments with names and counts. Each public function
 * takes the same path: formOf() reduces the language to one of four wordings, a switch returns the
 * Japanese or Chinese sentence, and the English case breaks out to the return at the end. Nothing
 * is kept between calls.
 */
#include "l10n/GuideCopy.h"

namespace GuideCopy {

namespace {

// The switches over Form have no default, so a compiler that warns about unhandled enum values
// points at each of them when a form is added.
enum class Form { en, ja, zhHans, zhHant };

Form formOf(AppLanguage lang)
{
    switch (lang) {
    case AppLanguage::ja: return Form::ja;
    case AppLanguage::zhHans: return Form::zhHans;
    case AppLanguage::zhHant: return Form::zhHant;
    // A language added to AppLanguage lands here and reads English until it gets a case of its
    // own.
    default: return Form::en;
    }
}

// The literals must reach this as UTF-8 bytes, so keep the source file in that encoding.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
QString n(int value) { return QString::number(value); }

}  // namespace

// The name is joined in, not filled in through QString::arg(), so a file name containing "%1"
// comes out unchanged.
QString archiveExtractFailed(const QString& name, AppLanguage lang)
{
    switch (formOf(lang)) {
    case Form::ja: return name + u(" を解凍できませんでした。アーカイブが破損しているか非対応形式です。");
    case Form::zhHans: return u("无法解压 ") + name + u("，归档可能已损坏或格式不受支持。");
    case Form::zhHant: return u("無法解壓 ") + name + u("，歸檔可能已損壞或格式不受支援。");
    case Form::en: break;
    }
    return u("Could not extract ") + name + u(". The archive may be corrupted or unsupported.");
}

QString archiveDone(int tagged, int skipped, AppLanguage lang)
{
    // With tagged 3 and skipped 0 the English text is "Archive import finished: tagged 3
    // file(s)."; with skipped 2, ", skipped 2 duplicate(s)" comes before the full stop.
    const bool withDuplicates = skipped >= 1;
    switch (formOf(lang)) {
    case Form::ja:
        // The parentheses around the conditional are needed: + binds tighter than ?:, so without
        // them the text so far would become part of the condition.
        return u("アーカイブの一括取り込みが完了しました：") + n(tagged) + u(" 件にタグ付けしました") +
               (withDuplicates ? u("（重複 ") + n(skipped) + u(" 件をスキップ）") : QString()) + u("。");
    case Form::zhHans:
        return u("已完成归档批量导入：") + n(tagged) + u(" 个文件已打标签") +
               (withDuplicates ? u("，跳过 ") + n(skipped) + u(" 个重复") : QString()) + u("。");
    case Form::zhHant:
        return u("已完成歸檔批次匯入：") + n(tagged) + u(" 個檔案已打標籤") +
               (withDuplicates ? u("，跳過 ") + n(skipped) + u(" 個重複") : QString()) + u("。");
    case Form::en: break;
    }
    return u("Archive import finished: tagged ") + n(tagged) + u(" file(s)") +
           (withDuplicates ? u(", skipped ") + n(skipped) + u(" duplicate(s)") : QString()) + u(".");
}

QString archiveRecognition(int index, int total, const QString& name, AppLanguage lang)
{
    switch (formOf(lang)) {
    // Japanese names the total first: index 2 of 5 gives "5 個中 2 個目". The other wordings put the
    // index first, as in "2/5".
    case Form::ja: return n(total) + u(" 個中 ") + n(index) + u(" 個目のファイルを認識中… ") + name;
    case Form::zhHans: return u("正在识别 第 ") + n(index) + u("/") + n(total) + u(" 个文件… ") + name;
    case Form::zhHant: return u("正在辨識 第 ") + n(index) + u("/") + n(total) + u(" 個檔案… ") + name;
    case Form::en: break;
    }
    return u("Recognizing file ") + n(index) + u("/") + n(total) + u("… ") + name;
}

QString folderCopying(const QString& name, AppLanguage lang)
{
    switch (formOf(lang)) {
    case Form::ja: return u("フォルダ ") + name + u(" を複製中…");
    case Form::zhHans: return u("正在复制文件夹 ") + name + u("…");
    case Form::zhHant: return u("正在複製資料夾 ") + name + u("…");
    case Form::en: break;
    }
    return u("Copying folder ") + name + u("…");
}

QString archiveExtracting(const QString& name, AppLanguage lang)
{
    switch (formOf(lang)) {
    case Form::ja: return name + u(" を解凍中…");
    case Form::zhHans: return u("正在解压 ") + name + u("…");
    case Form::zhHant: return u("正在解壓 ") + name + u("…");
    case Form::en: break;
    }
    return u("Extracting ") + name + u("…");
}

QString batchHint(int count, AppLanguage lang)
{
    switch (formOf(lang)) {
    case Form::ja:
        return u("下のキーワードを現在の Vault の写真 ") + n(count) + u(" 枚にマージし、IPTC Keywords に書き込みます（既存タグは保持）。");
    case Form::zhHans:
        return u("将把下面的关键词合并进当前 Vault 的 ") + n(count) + u(" 张图片，并写入 IPTC Keywords（不覆盖原有标签）。");
    case Form::zhHant:
        return u("將把下面的關鍵詞合併進目前 Vault 的 ") + n(count) + u(" 張圖片，並寫入 IPTC Keywords（不覆蓋原有標籤）。");
    case Form::en: break;
    }
    // "(s)" lets one sentence serve any count, 1 and 0 included.
    return u("The keywords below will be merged into ") + n(count) +
           u(" photo(s) in the current Vault and written to IPTC Keywords. Existing tags are kept.");
}

QString batchDone(int count, AppLanguage lang)
{
    switch (formOf(lang)) {
    case Form::ja: return n(count) + u(" 件のタグ / IPTC を書きました。");
    case Form::zhHans: return u("已写入 ") + n(count) + u(" 份文件的标签 / IPTC。");
    case Form::zhHant: return u("已寫入 ") + n(count) + u(" 份檔案的標籤 / IPTC。");
    case Form::en: break;
    }
    return u("Wrote tags / IPTC on ") + n(count) + u(" file(s).");
}

// No version is compared here; the caller must already know that this one is the latest.
QString updateBody(const QString& version, AppLanguage lang)
{
    switch (formOf(lang)) {
    case Form::ja: return u("Plivet ") + version + u(" は最新です。");
    // The sentence is written with the same characters in both scripts, so they share one return.
    case Form::zhHans:
    case Form::zhHant: return u("Plivet ") + version + u(" 已是最新版本。");
    case Form::en: break;
    }
    return u("Plivet ") + version + u(" is the latest version.");
}

}  // namespace GuideCopy
