#include "tagging/VisionLabelLexicon.h"

#include "foundation/Text.h"
#include "tagging/VisionLabelLexiconTable.h"

#include <QHash>

#include <array>

namespace VisionLabelLexicon {

namespace {

// The column of each language, by this fixed list and never by the enumeration's order.
constexpr std::array<AppLanguage, kColumnCount> kColumns{AppLanguage::zhHans, AppLanguage::zhHant, AppLanguage::ja,
                                                          AppLanguage::ko,     AppLanguage::es,     AppLanguage::pt,
                                                          AppLanguage::fr,     AppLanguage::de};

using Table = QHash<QString, std::array<QString, kColumnCount>>;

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
    if (lang == AppLanguage::en) return std::nullopt;
    const auto it = table().constFind(Text::lowercased(label));
    if (it == table().cend()) return std::nullopt;
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (kColumns[i] != lang) continue;
        const QString& cell = (*it)[i];
        if (cell.isEmpty()) return std::nullopt;
        return cell;
    }
    return std::nullopt;
}

const QStringList& labels()
{
    static const QStringList all = [] {
        QStringList out;
        for (const LabelRow& row : labelRows()) out.append(QString::fromUtf16(row.label));
        return out;
    }();
    return all;
}

}  // namespace VisionLabelLexicon
