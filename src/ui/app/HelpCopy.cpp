/*
 * Reads the help texts of all interface languages from one JSON resource and serves them by
 * language. The first request runs load(), which fills a table of Entry values, and entry()
 * answers every later one from it. Shortcut rows are the exception: they are put together on each
 * call, because some take their action text from the string table.
 */
#include "app/HelpCopy.h"

#include "l10n/L10n.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace HelpCopy {

namespace {

struct Entry {
    QString title;
    QString subtitle;
    QString shortcutsGroupTitle;
    QString feedbackTitle;
    QString feedbackDetail;
    QList<Group> groups;
    struct Row {
        QString keys;
        QString action;
        QString actionKey;  // a string-table key instead of a written action
    };
    QList<Row> rows;
};

QHash<int, Entry> load()
{
    QFile file(QStringLiteral(":/ui/help/help.json"));
    QHash<int, Entry> entries;
    // An empty table makes entry() return its empty Entry for each language, so a missing resource
    // shows blank texts instead of failing.
    if (!file.open(QIODevice::ReadOnly)) return entries;
    // Malformed JSON gives an empty object here. Absent keys and values of the wrong type likewise
    // turn into empty strings and lists further down, without an error.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    for (const AppLanguage lang : AppLanguages::allCases()) {
        const QJsonObject o = root.value(AppLanguages::rawValue(lang)).toObject();
        Entry e;
        e.title = o.value(QLatin1String("title")).toString();
        e.subtitle = o.value(QLatin1String("subtitle")).toString();
        e.shortcutsGroupTitle = o.value(QLatin1String("shortcutsGroupTitle")).toString();
        e.feedbackTitle = o.value(QLatin1String("feedbackTitle")).toString();
        e.feedbackDetail = o.value(QLatin1String("feedbackDetail")).toString();
        for (const QJsonValue g : o.value(QLatin1String("groups")).toArray()) {
            Group group{g[QLatin1String("title")].toString(), {}};
            for (const QJsonValue i : g[QLatin1String("items")].toArray())
                group.items.append({i[QLatin1String("term")].toString(), i[QLatin1String("detail")].toString()});
            e.groups.append(group);
        }
        for (const QJsonValue r : o.value(QLatin1String("shortcutRows")).toArray())
            e.rows.append({r[QLatin1String("keys")].toString(), r[QLatin1String("action")].toString(),
                           r[QLatin1String("actionKey")].toString()});
        // Stored even if the language has no object in the file; its texts are then empty, with no
        // fallback to another language.
        entries.insert(int(lang), e);
    }
    return entries;
}

const Entry& entry(AppLanguage lang)
{
    // Loaded on the first call and kept until the program ends. That lets groups() hand out a
    // reference into the table, and it also means a failed load is not tried again.
    static const QHash<int, Entry> entries = load();
    static const Entry empty;
    const auto it = entries.constFind(int(lang));
    return it == entries.constEnd() ? empty : *it;
}

}  // namespace

QString title(AppLanguage lang) { return entry(lang).title; }
QString subtitle(AppLanguage lang) { return entry(lang).subtitle; }
QString shortcutsGroupTitle(AppLanguage lang) { return entry(lang).shortcutsGroupTitle; }
QString feedbackTitle(AppLanguage lang) { return entry(lang).feedbackTitle; }
QString feedbackDetail(AppLanguage lang) { return entry(lang).feedbackDetail; }
const QList<Group>& groups(AppLanguage lang) { return entry(lang).groups; }

// A row's actionKey wins over its written action: with a key set the text comes from L10n::t() in
// the requested language, without one the action is used as it stands.
QList<ShortcutRow> shortcutRows(AppLanguage lang)
{
    QList<ShortcutRow> rows;
    for (const Entry::Row& r : entry(lang).rows)
        rows.append({r.keys, r.actionKey.isEmpty() ? r.action : L10n::t(r.actionKey, lang)});
    return rows;
}

}  // namespace HelpCopy
