#include "l10n/L10n.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <mutex>

namespace L10n {

namespace {

struct Built {
    Table table;
    QStringList order;
};

// Each table is a JSON array of [key, text] pairs in ":/core/l10n/<raw value>.json". A repeated key
// is a fault of the built-in data: stop rather than keep either text.
Built build(AppLanguage lang)
{
    Built out;
    QFile file(QStringLiteral(":/core/l10n/%1.json").arg(AppLanguages::rawValue(lang)));
    if (!file.open(QIODevice::ReadOnly)) return out;  // a language without its own table falls back to English
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    out.table.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        const QJsonArray pair = row.toArray();
        const QString key = pair.at(0).toString();
        if (out.table.contains(key))
            qFatal("string table %s repeats the key %s", qPrintable(AppLanguages::rawValue(lang)), qPrintable(key));
        out.table.insert(key, pair.at(1).toString());
        out.order.append(key);
    }
    return out;
}

const Built& built(AppLanguage lang)
{
    static std::array<std::once_flag, 9> once;
    static std::array<Built, 9> tables;
    const int i = static_cast<int>(lang);
    std::call_once(once[i], [&] { tables[i] = build(lang); });
    return tables[i];
}

}  // namespace

const Table& table(AppLanguage lang) { return built(lang).table; }

const QStringList& orderedKeys(AppLanguage lang) { return built(lang).order; }

QString t(const QString& key, const QStringList& args, AppLanguage lang)
{
    QString text;
    const Table& own = table(lang);
    auto it = own.constFind(key);
    if (it != own.constEnd()) {
        text = *it;
    } else {
        const Table& en = table(AppLanguage::en);
        auto e = en.constFind(key);
        text = e != en.constEnd() ? *e : key;
    }
    for (qsizetype i = 0; i < args.size(); ++i)
        text.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), args[i]);
    return text;
}

}  // namespace L10n
