/*
 * Checks the label lexicon from outside, through exact texts for chosen rows and shape rules that
 * every row must meet. The lookup helper passes a label and a language straight to the lexicon,
 * and most tests run it over a shared list of eight languages. The full-row table pins wording,
 * the sweep over all labels catches gaps and stray formatting, and the last test fixes which
 * inputs must find nothing. The tests share no changing state, so their order does not matter.
 */
#include "foundation/Text.h"
#include "tagging/VisionLabelLexicon.h"

#include "QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The order is part of the table below: each row holds the label first and then its texts in this
// order, so column i is row[i + 1]. Japanese is index 2 here and row[3] there. Reordering this
// list alone makes correct translations fail.
const QList<AppLanguage> kColumns{AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja, AppLanguage::ko,
                                  AppLanguage::es,     AppLanguage::pt,     AppLanguage::fr, AppLanguage::de};

std::optional<QString> t(const QString& label, AppLanguage lang) { return VisionLabelLexicon::translate(label, lang); }

TEST(VisionLabelLexicon, TheRowsGivenInFull)
{
    const QList<QStringList> rows{
        {"person", "人物", "人物", "人物", "사람", "Persona", "Pessoa", "Personne", "Person"},
        {"face", "脸", "臉", "顔", "얼굴", "Cara", "Rosto", "Visage", "Gesicht"},
        {"human face", "脸", "臉", "顔", "얼굴", "Cara", "Rosto", "Visage", "Gesicht"},
        {"car", "汽车", "汽車", "車", "자동차", "Coche", "Carro", "Voiture", "Auto"},
        {"automobile", "汽车", "汽車", "車", "자동차", "Coche", "Carro", "Voiture", "Auto"},
        {"shoe", "鞋子", "鞋子", "靴", "신발", "Zapato", "Sapato", "Chaussure", "Schuh"},
        {"shoes", "鞋子", "鞋子", "靴", "신발", "Zapatos", "Sapatos", "Chaussures", "Schuhe"},
        {"device", "设备", "設備", "デバイス", "장치", "Dispositivo", "Dispositivo", "Appareil", "Gerät"},
        {"equipment", "设备", "設備", "設備", "장비", "Equipo", "Equipamento", "Équipement", "Ausrüstung"},
        {"city", "城市", "城市", "都市", "도시", "Ciudad", "Cidade", "Ville", "Stadt"},
        {"urban", "城市", "城市", "都市", "도시", "Urbano", "Urbano", "Urbain", "Städtisch"},
        {"pet", "宠物", "寵物", "ペット", "반려동물", "Mascota", "Animal de estimação", "Animal de compagnie", "Haustier"},
        {"truck", "卡车", "卡車", "トラック", "트럭", "Camión", "Caminhão", "Camion", "LKW"},
    };
    for (const QStringList& row : rows) {
        for (int i = 0; i < kColumns.size(); ++i)
            EXPECT_EQ(t(row[0], kColumns[i]), row[i + 1]) << row[0].toStdString() << " column " << i;
    }
}

TEST(VisionLabelLexicon, EveryRowHasEightTexts)
{
    const QStringList& labels = VisionLabelLexicon::labels();
    // The same count is checked again on a set of the labels, so a repeated label fails there even
    // when the list length is right. Adding a row means changing both numbers.
    ASSERT_EQ(labels.size(), 219);
    EXPECT_EQ(labels.first(), QStringLiteral("person"));
    EXPECT_EQ(labels.last(), QStringLiteral("glass"));
    EXPECT_EQ(QSet<QString>(labels.cbegin(), labels.cend()).size(), 219);
    for (const QString& label : labels) {
        EXPECT_EQ(label, Text::lowercased(label));
        EXPECT_FALSE(label.contains(QLatin1Char('_')) || label.contains(QStringLiteral("  ")) ||
                     label != Text::trimmedWhitespaceAndNewlines(label))
            << label.toStdString();
        for (AppLanguage lang : kColumns) {
            const auto text = t(label, lang);
            // Fatal on purpose, because the lines after it dereference the optional and read its
            // first character.
            ASSERT_TRUE(text && !text->isEmpty()) << label.toStdString() << " in " << AppLanguages::rawValue(lang).toStdString();
            EXPECT_EQ(*text, Text::trimmedWhitespaceAndNewlines(*text)) << label.toStdString();
            const bool latin = lang == AppLanguage::es || lang == AppLanguage::pt || lang == AppLanguage::fr ||
                               lang == AppLanguage::de;
            // Only the four languages in Latin script are checked for a capital. Chinese, Japanese
            // and Korean characters have no case, so isUpper would be false for them.
            if (latin) {
                EXPECT_TRUE(text->at(0).isUpper()) << text->toStdString();
            }
        }
    }
}

TEST(VisionLabelLexicon, SynonymsShareOneText)
{
    const QList<QPair<QString, QString>> pairs{
        {"face", "human face"}, {"car", "automobile"}, {"sofa", "couch"}, {"glasses", "eyeglasses"}};
    for (const auto& [a, b] : pairs)
        for (AppLanguage lang : kColumns) EXPECT_EQ(t(a, lang), t(b, lang)) << a.toStdString() << "/" << b.toStdString();
    EXPECT_EQ(t("couch", AppLanguage::zhHans), QStringLiteral("沙发"));
    // The singular and plural labels are separate rows and not synonyms: Chinese gives both one
    // text, while Spanish needs Zapato and Zapatos.
    EXPECT_EQ(t("shoe", AppLanguage::es), QStringLiteral("Zapato"));
    EXPECT_EQ(t("shoes", AppLanguage::es), QStringLiteral("Zapatos"));
    EXPECT_EQ(t("truck", AppLanguage::de), QStringLiteral("LKW"));
    EXPECT_EQ(t("person", AppLanguage::ko), QStringLiteral("사람"));
}

TEST(VisionLabelLexicon, LooksUpCaselessAndNothingElse)
{
    EXPECT_EQ(t("Human Face", AppLanguage::ja), QStringLiteral("顔"));
    EXPECT_EQ(t("HUMAN FACE", AppLanguage::ja), QStringLiteral("顔"));
    EXPECT_EQ(t("human face", AppLanguage::ja), QStringLiteral("顔"));
    // The first four differ from a real label only by an underscore or by spaces, so the lookup
    // must fold case but not trim, collapse or replace anything.
    for (const QString& miss : QStringList{"human_face", " human face", "human face ", "human  face", "dogs", "volcano", ""}) {
        for (AppLanguage lang : AppLanguages::allCases())
            EXPECT_EQ(t(miss, lang), std::nullopt) << miss.toStdString();
    }
    // English has no text even for known labels, so a caller gets nullopt and not the label back.
    for (const QString& label : VisionLabelLexicon::labels()) EXPECT_EQ(t(label, AppLanguage::en), std::nullopt);
}

}  // namespace
