/*
 * Ties one dialog to one flag. m_dialog marks the current dialog, and clearing it before anything
 * else tells the two ways of closing apart.
 */
#include "main/SheetPresenter.h"

#include <QDialog>

SheetPresenter::SheetPresenter(QWidget* host, Make make, std::function<void(bool)> setFlag, Finished finished,
                               QObject* parent)
    : QObject(parent), m_host(host), m_make(std::move(make)), m_setFlag(std::move(setFlag)), m_finished(std::move(finished))
{
}

SheetPresenter::~SheetPresenter() { delete m_dialog.data(); }

void SheetPresenter::present(bool shown)
{
    if (shown && !m_dialog) {
        QDialog* dialog = m_make(m_host);
        m_dialog = dialog;
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
            // A dialog the flag closed is no longer the current one.
            const bool current = m_dialog == dialog;
            if (current) m_dialog = nullptr;
            // Deferred, because this handler runs inside the dialog's own signal and `finished`
            // still needs the dialog below.
            dialog->deleteLater();
            if (!current) return;
            if (m_finished) m_finished(*dialog, result);
            // Comes last: m_dialog is already null, so a present(false) caused by this call does
            // nothing.
            m_setFlag(false);
        });
        dialog->open();
    } else if (!shown && m_dialog) {
        QDialog* dialog = m_dialog;
        // Cleared first, since reject() emits finished at once and the handler must see this
        // dialog as no longer current.
        m_dialog = nullptr;
        dialog->reject();
    }
}
