// The notice of an import about skipped duplicates, and the alert that shows it once.
#include "store/VaultManager.h"

#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "vault/NoticeAlert.h"

// Keeps the notice as newline-separated lines in m_lastNotice. ingestNotice only composes text, so
// an import must store the result before presentIngestNoticeIfNeeded hands the stored notice to
// the alert.
void VaultManager::addNotice(const QString& text)
{
    if (!m_lastNotice || m_lastNotice->isEmpty()) {
        setLastNotice(text);
        return;
    }
    // Whole lines are compared, so a text that is merely part of a longer line is still added.
    if (m_lastNotice->split(QLatin1Char('\n')).contains(text)) return;
    setLastNotice(*m_lastNotice + QLatin1Char('\n') + text);
}

void VaultManager::setNoticeAlert(std::shared_ptr<NoticeAlert> alert) { m_noticeAlert = std::move(alert); }

std::optional<QString> VaultManager::ingestNotice(qsizetype imported, const QStringList& duplicateNames, AppLanguage lang)
{
    // Null lets the import fall back to its collapse notice, then the unreadable one.
    if (duplicateNames.isEmpty()) return std::nullopt;
    const QString skipped = QString::number(duplicateNames.size());
    // Three imported with two duplicates passes "3", "2" and the listed names.
    if (imported > 0)
        return L10n::t(QStringLiteral("ingest.mixed"),
                       {QString::number(imported), skipped, listedIngestNames(duplicateNames, lang)}, lang);
    if (duplicateNames.size() == 1) return L10n::t(QStringLiteral("ingest.duplicateOne"), {duplicateNames.first()}, lang);
    return L10n::t(QStringLiteral("ingest.duplicateMany"), {skipped, listedIngestNames(duplicateNames, lang)}, lang);
}

void VaultManager::presentIngestNoticeIfNeeded()
{
    // Showing does not clear the notice, so a second call shows it again.
    if (!m_lastNotice || m_lastNotice->isEmpty() || !m_noticeAlert) return;
    const AppLanguage lang = LanguageStore::shared().language();
    m_noticeAlert->showAlert(NoticeAlert::Texts{L10n::t(QStringLiteral("ingest.duplicateTitle"), lang), *m_lastNotice,
                                                L10n::t(QStringLiteral("ingest.dismiss"), lang)});
}
