/*
 * Looks up translations of image labels from two separate sources. The built-in one is a hash made
 * once from the literal rows and then only read. The other is an object in the shared settings,
 * converted afresh on each call, so it follows changes there. Neither lookup consults the other; a
 * caller that wants both must combine them.
 */
#include "tagging/VisionLabelLexicon.h"

#include "foundation/Defaults.h"
#include "foundation/Text.h"
#include "tagging/VisionLabelLexiconTable.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>

#include <array>

namespace VisionLabelLexicon {

namespace {

// The column of each language, by this fixed list and never by the enumeration's order.
constexpr std::array<AppLanguage, kColumnCount> kColumns{AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja,
                                                          AppLanguage::ko,     AppLanguage::es,     AppLanguage::pt,
                                                          AppLanguage::fr,     AppLanguage::de};

using Table = QHash<QString, std::array<QString, kColumnCount>>;

// Indexes the rows by label, copying the UTF-16 literals into strings. Labels are inserted as
// written while translate() lower-cases its input, so a row's label must be in lower case to be
// found.
const Table& table()
{
    // Function-local statics are initialised once, thread-safely.
    static const Table built = [] {
        Table t;
        t.reserve(static_cast<qsizetype>(kLabelCount));
        for (const LabelRow& row : labelRows()) {
            std::array<QString, kColumnCount> cells;
            for (std::size_t i = 0; i < kColumnCount; ++i) cells[i] = QString::fromUtf16(row.translations[i]);
            t.insert(QString::fromUtf16(row.label), cells);
        }
        return t;
    }();
    return built;
}

}  // namespace

std::optional<QString> translate(const QString& label, AppLanguage lang)
{
    // English has no column, so it returns before the table is built or searched.
    if (lang == AppLanguage::en) return std::nullopt;
    const auto it = table().constFind(Text::lowercased(label));
    if (it == table().cend()) return std::nullopt;
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        // The position in kColumns is also the position in the row: ja is at index 2, so it reads
        // the third translation. Reordering one list without the other would return text in the
        // wrong language.
        if (kColumns[i] != lang) continue;
        const QString& cell = (*it)[i];
        // An empty cell counts as no translation, so callers never receive an empty tag from here.
        if (cell.isEmpty()) return std::nullopt;
        return cell;
    }
    return std::nullopt;
}

const QStringList& labels()
{
    // Built from the rows and not from the hash, whose iteration order is unspecified.
    static const QStringList all = [] {
        QStringList out;
        for (const LabelRow& row : labelRows()) out.append(QString::fromUtf16(row.label));
        return out;
    }();
    return all;
}

QString storedTranslationsKey(AppLanguage lang)
{
    return QStringLiteral("autotagger.visionTranslations.") + AppLanguages::rawValue(lang);
}

QHash<QString, QString> storedTranslations(AppLanguage lang)
{
    const QJsonValue value = Defaults::shared().value(storedTranslationsKey(lang));
    if (!value.isObject()) return {};
    const QJsonObject object = value.toObject();
    QHash<QString, QString> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) return {};  // another shape counts as no translations at all
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

std::optional<QString> storedTranslation(const QString& term, AppLanguage lang)
{
    // The whole map is validated for a single term, so one value that is not a string makes every
    // term of that language miss.
    const QHash<QString, QString> map = storedTranslations(lang);
    const auto it = map.constFind(term);
    if (it == map.cend()) return std::nullopt;
    return *it;
}

}  // namespace VisionLabelLexicon
