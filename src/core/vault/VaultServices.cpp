/*
 * Default bodies that do nothing and answer with empty values, so a subclass overrides only the
 * calls it needs; standard() hands out one shared instance of them.
 */
#include "vault/VaultServices.h"

VaultServices::Consolidation VaultServices::consolidate(const QString&) const { return {}; }

QString VaultServices::extractText(const QString&) const { return {}; }

void VaultServices::writeKeywords(const QStringList&, const QString&) const {}

void VaultServices::enqueueVisionTerms(const QStringList&, AppLanguage, const QList<qint64>&) const {}

void VaultServices::rewriteLabelIndex(const QString&, const QList<VaultFile>&, const PlivetLexicon*) const {}

std::shared_ptr<VaultServices> VaultServices::standard()
{
    // Made on the first call, once even when several threads make that call together.
    static const std::shared_ptr<VaultServices> services = std::make_shared<VaultServices>();
    return services;
}
