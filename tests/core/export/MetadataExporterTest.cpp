/*
 * Pins the metadata export byte for byte, from VaultFile through rows to JSON, and then the name
 * and the message of its panel in several languages.
 */
#include "export/MetadataExporter.h"

#include "ExportTesting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MetadataExporter, GoldenBytes)
{
    // Eight hex digits and an underscore are a stored-name prefix: the filename becomes shot.jpg
    // while the path keeps the full name. The second file has only seven digits, so its name stays
    // whole.
    VaultFile photo = exportFile(4, u"0a1B2c3D_shot.jpg"_s, u"vault/2024/05"_s, {u"cat"_s, u"雪"_s});
    photo.byteSize = 2048;
    photo.width = 640;
    photo.height = 480;
    // Width and height stay unset here. The expected text carries a zero width for this file,
    // which the replace at its end takes out, so the row must have neither key.
    VaultFile pdf = exportFile(2, u"0a1b2c3_x_paper.pdf"_s, u"vault/2023/11"_s, {});
    pdf.byteSize = 10;
    // Times are written in UTC: 23:05:09 in Tokyo is nine hours ahead and becomes 14:05:09Z on the
    // same day.
    pdf.createdAt = QDateTime(QDate(2023, 11, 2), QTime(23, 5, 9), QTimeZone("Asia/Tokyo"));

    // The list's order stays; keys sorted; no null for missing dimensions; "/" escaped.
    EXPECT_EQ(MetadataExporter::json(MetadataExporter::rows({photo, pdf})), QByteArray(R"([
  {
    "byteSize" : 2048,
    "createdAt" : "2024-05-01T07:30:00Z",
    "filename" : "shot.jpg",
    "height" : 480,
    "id" : 4,
    "path" : "vault\/2024\/05\/0a1B2c3D_shot.jpg",
    "tags" : [
      "cat",
      "雪"
    ],
    "width" : 640
  },
  {
    "byteSize" : 10,
    "createdAt" : "2023-11-02T14:05:09Z",
    "filename" : "0a1b2c3_x_paper.pdf",
    "id" : 2,
    "path" : "vault\/2023\/11\/0a1b2c3_x_paper.pdf",
    "tags" : [],
    "width" : 0
  }
])").replace(",\n    \"width\" : 0", ""));
}

TEST(MetadataExporter, PanelTexts)
{
    EXPECT_EQ(MetadataExporter::proposedName(), u"plivet-metadata.json"_s);
    // Korean has no text of its own here and gets the English one.
    EXPECT_EQ(MetadataExporter::panelMessage(AppLanguage::ko), MetadataExporter::panelMessage(AppLanguage::en));
    EXPECT_EQ(MetadataExporter::panelMessage(AppLanguage::zhHant), u"把目前 Vault 全部檔案的標籤與元數據寫成一份 JSON。"_s);
    EXPECT_NE(MetadataExporter::panelMessage(AppLanguage::ja), MetadataExporter::panelMessage(AppLanguage::zhHans));
}

}  // namespace
