#include "l10n/DesktopLanguageSource.h"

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

DesktopLanguageSource::DesktopLanguageSource()
    : DesktopLanguageSource([](const char* name) { return qEnvironmentVariable(name); })
{
}

DesktopLanguageSource::DesktopLanguageSource(Variable variable) : m_variable(std::move(variable)) {}

std::optional<QStringList> DesktopLanguageSource::globalAppleLanguages() const { return std::nullopt; }

QStringList DesktopLanguageSource::preferredLanguages() const
{
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = languagePart(m_variable(name));
        if (!locale.isEmpty()) break;
    }
    // No locale is the C locale. Its messages are the program's own, whatever LANGUAGE says.
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX")) return {};
    QStringList out;
    for (const QString& entry : m_variable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString code = languagePart(entry);
        if (!code.isEmpty()) out.append(code);
    }
    out.append(locale);
    return out;
}
