#include "l10n/DesktopLanguageSource.h"

#include <QLocale>

namespace {

// "de_DE.UTF-8@euro" → "de_DE": the codeset and modifier say nothing about the language.
QString languagePart(QString locale)
{
    for (qsizetype i = 0; i < locale.size(); ++i) {
        if (locale[i] == QLatin1Char('.') || locale[i] == QLatin1Char('@')) {
            locale.truncate(i);
            break;
        }
    }
    return locale.trimmed();
}

}  // namespace

std::optional<QStringList> DesktopLanguageSource::globalAppleLanguages() const { return std::nullopt; }

QStringList DesktopLanguageSource::preferredLanguages() const
{
    QStringList out;
    const auto add = [&out](const QString& entry) {
        const QString code = languagePart(entry);
        if (!code.isEmpty()) out.append(code);
    };
    for (const QString& entry : qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) add(entry);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) add(qEnvironmentVariable(name));
    for (const QString& entry : QLocale::system().uiLanguages()) add(entry);
    return out;
}
