#pragma once

#include "l10n/AppLanguage.h"
#include "l10n/LanguageStore.h"

#include <QString>

// Status and result texts written in code rather than in the string tables: the batch import of
// folders and archives, the batch keyword panel and the up-to-date message. Japanese and both
// Chinese scripts have their own wording; every other language gets the English text. Numbers
// are written in plain decimal form.
namespace GuideCopy {

QString archiveExtractFailed(const QString& name, AppLanguage lang = LanguageStore::shared().language());
// The duplicates part appears only when `skipped` is 1 or more.
QString archiveDone(int tagged, int skipped, AppLanguage lang = LanguageStore::shared().language());
// `index` counts from 1.
QString archiveRecognition(int index, int total, const QString& name,
                           AppLanguage lang = LanguageStore::shared().language());
QString folderCopying(const QString& name, AppLanguage lang = LanguageStore::shared().language());
QString archiveExtracting(const QString& name, AppLanguage lang = LanguageStore::shared().language());
QString batchHint(int count, AppLanguage lang = LanguageStore::shared().language());
QString batchDone(int count, AppLanguage lang = LanguageStore::shared().language());
QString updateBody(const QString& version, AppLanguage lang = LanguageStore::shared().language());

}  // namespace GuideCopy
