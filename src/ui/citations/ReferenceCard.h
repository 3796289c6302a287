#pragma once

#include "citations/ReferenceField.h"

#include <QFrame>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class WrappingButton;
class ReferenceDisclosure;
class BusySpinner;
class ReferenceCardModel;
struct VaultFile;

// The citation card of the selected file: the record rendered in the chosen style, the fields
// the file did not yield, copy / save / re-extract / write into the note, and an editor of the
// nine fields. Texts from notes and PDFs are shown as plain text. Main thread.
class ReferenceCard : public QFrame {
    Q_OBJECT
public:
    explicit ReferenceCard(QWidget* parent = nullptr);

    // The host hands every selection; a new file id loads its record.
    void setFile(const VaultFile& file, const QString& workspaceRoot, AppLanguage lang);
    ReferenceCardModel& model() { return *m_model; }
    // Copy, save, re-extract and write into the note, in that order; the rendered citation.
    QList<WrappingButton*> buttons() const { return {m_copy, m_save, m_redetect, m_writeNote}; }
    QLabel* renderedBlock() const { return m_rendered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshEditors(bool authorsToo);
    void retranslate();

    ReferenceCardModel* m_model;
    QLabel* m_title;
    QComboBox* m_style;
    QLabel* m_subtitle;
    BusySpinner* m_spinner;
    QWidget* m_body;
    QLabel* m_rendered;
    QLabel* m_gapsIcon;
    QLabel* m_gaps;
    WrappingButton* m_copy;
    WrappingButton* m_save;
    WrappingButton* m_redetect;
    WrappingButton* m_writeNote;
    QLabel* m_copied;
    QLabel* m_saved;
    QLabel* m_noteMessage;
    ReferenceDisclosure* m_disclosure;
    QWidget* m_editor;
    QHash<ReferenceField, QLabel*> m_fieldLabels;
    QHash<ReferenceField, QLineEdit*> m_fields;
    QLabel* m_source;
    int m_languageShown = -1;
};
