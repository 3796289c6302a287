/*
 * Answers an update request with a message box built from the running program alone. check() reads
 * the language from LanguageStore, makeAlert() fills the box with message() and version(), and
 * exec() holds the caller until the box is closed.
 */
#include "app/SoftwareUpdate.h"

#include "l10n/GuideCopy.h"
#include "l10n/LanguageStore.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace SoftwareUpdate {

QString version()
{
    const QString v = QCoreApplication::applicationVersion();
    // An empty version would leave a gap in the body text that makeAlert() builds from it.
    return v.isEmpty() ? QStringLiteral("1.0") : v;
}

QString message(AppLanguage lang)
{
    switch (lang) {
    case AppLanguage::zhHans:
    case AppLanguage::zhHant: return QStringLiteral("已是最新版本");
    case AppLanguage::ja: return QStringLiteral("最新バージョンです");
    default: return QStringLiteral("You\u2019re up to date");
    }
}

std::unique_ptr<QMessageBox> makeAlert(AppLanguage lang)
{
    auto alert = std::make_unique<QMessageBox>();
    alert->setIcon(QMessageBox::Information);
    alert->setWindowTitle(QStringLiteral("Plivet"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(message(lang));
    alert->setInformativeText(GuideCopy::updateBody(version(), lang));
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->setDefaultButton(ok);
    return alert;
}

void check()
{
    // The unique_ptr owns the box, which has no parent, so it is destroyed when check() returns.
    const auto alert = makeAlert(LanguageStore::shared().language());
    alert->exec();
}

}  // namespace SoftwareUpdate
