#pragma once

#include "l10n/AppLanguage.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The interface texts of the nine languages, compiled into the program. The caller always names
// the language; this facility keeps no current language.
namespace L10n {

using Table = QHash<QString, QString>;

// The text of `key` in `lang`, else in English, else the key itself; then "{0}", "{1}" … are
// replaced one after another by the arguments (plain text replacement).
QString t(const QString& key, const QStringList& args, AppLanguage lang);
inline QString t(const QString& key, AppLanguage lang) { return t(key, QStringList(), lang); }

// The built table of one language (built once, on first use, from any thread).
const Table& table(AppLanguage lang);
// The keys of one language's table in their source order.
const QStringList& orderedKeys(AppLanguage lang);

}  // namespace L10n
