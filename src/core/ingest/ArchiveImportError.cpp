/*
 * Builds the user's message for a failed import from its kind and subject. extractFailed and
 * traversal return at once; only tooLarge goes on to the language switch, with English for
 * languages not listed there.
 */
#include "ingest/ArchiveImportError.h"

#include "l10n/GuideCopy.h"

QString ArchiveImportError::localizedDescription(AppLanguage lang) const
{
    // There is no default here, so compilers can warn when a new Kind is left unhandled.
    switch (m_kind) {
    case Kind::extractFailed: return GuideCopy::archiveExtractFailed(m_subject, lang);
    case Kind::traversal: return QStringLiteral("Archive path traversal blocked: ") + m_subject;
    case Kind::tooLarge: break;
    }
    // Written inline like the other batch-import texts.
    switch (lang) {
    case AppLanguage::ja:
        return m_subject + QString::fromUtf8(" は展開後のサイズが大きすぎるため取り込めません（zip 爆弾の可能性があります）。");
    case AppLanguage::zhHans: return m_subject + QString::fromUtf8(" 解压后体积过大，无法导入（可能是 zip 炸弹）。");
    case AppLanguage::zhHant: return m_subject + QString::fromUtf8(" 解壓後體積過大，無法匯入（可能是 zip 炸彈）。");
    default: break;
    }
    return QStringLiteral("Could not extract ") + m_subject +
           QStringLiteral(": it unpacks to far more than its own size (a possible zip bomb).");
}
