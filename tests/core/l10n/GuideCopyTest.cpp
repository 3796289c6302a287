/*
 * Checks the sentences that are built in code around a name, a count or a version. One table holds
 * the exact wording in English, Japanese and both Chinese scripts, and a second test shows that
 * the other five languages get the English text. The two depend on each other: the second mostly
 * compares one call with another, so it is the table that fixes what the English says. Each call
 * is given its language as an argument, so no stored choice or system setting plays a part.
 */
#include "l10n/GuideCopy.h"

#include <gtest/gtest.h>

namespace {

using L = AppLanguage;

// The expected texts hold characters beyond ASCII, so their bytes are decoded as UTF-8 before they
// are compared.
QString u(const char* s) { return QString::fromUtf8(s); }

TEST(GuideCopy, FourWordingsOfEveryText)
{
    // The language here only labels a failure. The text under test was already made with the
    // language passed in the call, so the two must be kept the same in every row.
    struct Case {
        L lang;
        QString got;
        const char* expected;
    };
    const QString name = u("photos.zip");
    // The calls run while this array is being built, and the loop below only compares. The
    // duplicates clause appears for a count above zero, so 0 and -1 give the same sentence, and
    // 10000 is written without a thousands separator. Recognition takes the current position
    // before the total: 3 and 12 become "3/12" in English, while the Japanese sentence names the
    // total first.
    const Case cases[] = {
        {L::en, GuideCopy::archiveExtractFailed(name, L::en), "Could not extract photos.zip. The archive may be corrupted or unsupported."},
        {L::ja, GuideCopy::archiveExtractFailed(name, L::ja), "photos.zip を解凍できませんでした。アーカイブが破損しているか非対応形式です。"},
        {L::zhHans, GuideCopy::archiveExtractFailed(name, L::zhHans), "无法解压 photos.zip，归档可能已损坏或格式不受支持。"},
        {L::zhHant, GuideCopy::archiveExtractFailed(name, L::zhHant), "無法解壓 photos.zip，歸檔可能已損壞或格式不受支援。"},

        {L::en, GuideCopy::archiveDone(5, 0, L::en), "Archive import finished: tagged 5 file(s)."},
        {L::en, GuideCopy::archiveDone(5, -1, L::en), "Archive import finished: tagged 5 file(s)."},
        {L::en, GuideCopy::archiveDone(12, 3, L::en), "Archive import finished: tagged 12 file(s), skipped 3 duplicate(s)."},
        {L::ja, GuideCopy::archiveDone(12, 3, L::ja), "アーカイブの一括取り込みが完了しました：12 件にタグ付けしました（重複 3 件をスキップ）。"},
        {L::ja, GuideCopy::archiveDone(12, 0, L::ja), "アーカイブの一括取り込みが完了しました：12 件にタグ付けしました。"},
        {L::zhHans, GuideCopy::archiveDone(12, 1, L::zhHans), "已完成归档批量导入：12 个文件已打标签，跳过 1 个重复。"},
        {L::zhHant, GuideCopy::archiveDone(12, 1, L::zhHant), "已完成歸檔批次匯入：12 個檔案已打標籤，跳過 1 個重複。"},
        {L::en, GuideCopy::archiveDone(10000, 0, L::en), "Archive import finished: tagged 10000 file(s)."},

        {L::en, GuideCopy::archiveRecognition(3, 12, name, L::en), "Recognizing file 3/12… photos.zip"},
        {L::ja, GuideCopy::archiveRecognition(3, 12, name, L::ja), "12 個中 3 個目のファイルを認識中… photos.zip"},
        {L::zhHans, GuideCopy::archiveRecognition(3, 12, name, L::zhHans), "正在识别 第 3/12 个文件… photos.zip"},
        {L::zhHant, GuideCopy::archiveRecognition(3, 12, name, L::zhHant), "正在辨識 第 3/12 個檔案… photos.zip"},

        {L::en, GuideCopy::folderCopying(u("Trip"), L::en), "Copying folder Trip…"},
        {L::ja, GuideCopy::folderCopying(u("Trip"), L::ja), "フォルダ Trip を複製中…"},
        {L::zhHans, GuideCopy::folderCopying(u("Trip"), L::zhHans), "正在复制文件夹 Trip…"},
        {L::zhHant, GuideCopy::folderCopying(u("Trip"), L::zhHant), "正在複製資料夾 Trip…"},

        {L::en, GuideCopy::archiveExtracting(name, L::en), "Extracting photos.zip…"},
        {L::ja, GuideCopy::archiveExtracting(name, L::ja), "photos.zip を解凍中…"},
        {L::zhHans, GuideCopy::archiveExtracting(name, L::zhHans), "正在解压 photos.zip…"},
        {L::zhHant, GuideCopy::archiveExtracting(name, L::zhHant), "正在解壓 photos.zip…"},

        {L::en, GuideCopy::batchHint(7, L::en), "The keywords below will be merged into 7 photo(s) in the current Vault and written to IPTC Keywords. Existing tags are kept."},
        {L::ja, GuideCopy::batchHint(7, L::ja), "下のキーワードを現在の Vault の写真 7 枚にマージし、IPTC Keywords に書き込みます（既存タグは保持）。"},
        {L::zhHans, GuideCopy::batchHint(7, L::zhHans), "将把下面的关键词合并进当前 Vault 的 7 张图片，并写入 IPTC Keywords（不覆盖原有标签）。"},
        {L::zhHant, GuideCopy::batchHint(7, L::zhHant), "將把下面的關鍵詞合併進目前 Vault 的 7 張圖片，並寫入 IPTC Keywords（不覆蓋原有標籤）。"},

        {L::en, GuideCopy::batchDone(2, L::en), "Wrote tags / IPTC on 2 file(s)."},
        {L::ja, GuideCopy::batchDone(2, L::ja), "2 件のタグ / IPTC を書きました。"},
        {L::zhHans, GuideCopy::batchDone(2, L::zhHans), "已写入 2 份文件的标签 / IPTC。"},
        {L::zhHant, GuideCopy::batchDone(2, L::zhHant), "已寫入 2 份檔案的標籤 / IPTC。"},

        {L::en, GuideCopy::updateBody(u("1.0.0"), L::en), "Plivet 1.0.0 is the latest version."},
        {L::ja, GuideCopy::updateBody(u("1.0.0"), L::ja), "Plivet 1.0.0 は最新です。"},
        {L::zhHans, GuideCopy::updateBody(u("1.0.0"), L::zhHans), "Plivet 1.0.0 已是最新版本。"},
        {L::zhHant, GuideCopy::updateBody(u("1.0.0"), L::zhHant), "Plivet 1.0.0 已是最新版本。"},
    };
    // The raw value of the language is printed on failure, because the texts alone do not always
    // tell which row it was: the simplified and traditional update sentences are identical.
    for (const Case& c : cases) EXPECT_EQ(c.got, u(c.expected)) << AppLanguages::rawValue(c.lang).toStdString();
}

// A language that gains a wording of its own has to leave this list and get rows in the table
// above.
TEST(GuideCopy, LanguagesWithoutTheirOwnWordingGetEnglish)
{
    const QString name = u("a.zip");
    // These five and the four languages of the table make up the nine that the program knows.
    for (L lang : {L::es, L::pt, L::fr, L::de, L::ko}) {
        EXPECT_EQ(GuideCopy::archiveExtractFailed(name, lang), GuideCopy::archiveExtractFailed(name, L::en));
        // A count of duplicates above zero is used so that the longer form of the sentence, with
        // its second number, is the one compared.
        EXPECT_EQ(GuideCopy::archiveDone(4, 2, lang), GuideCopy::archiveDone(4, 2, L::en));
        EXPECT_EQ(GuideCopy::archiveRecognition(1, 2, name, lang), GuideCopy::archiveRecognition(1, 2, name, L::en));
        EXPECT_EQ(GuideCopy::folderCopying(name, lang), GuideCopy::folderCopying(name, L::en));
        EXPECT_EQ(GuideCopy::archiveExtracting(name, lang), GuideCopy::archiveExtracting(name, L::en));
        EXPECT_EQ(GuideCopy::batchHint(3, lang), GuideCopy::batchHint(3, L::en));
        EXPECT_EQ(GuideCopy::batchDone(3, lang), GuideCopy::batchDone(3, L::en));
        // Compared with a literal and not with the English call, so this line also shows that a
        // two-part version is put in as it was given.
        EXPECT_EQ(GuideCopy::updateBody(u("2.1"), lang), u("Plivet 2.1 is the latest version."));
    }
}

}  // namespace
