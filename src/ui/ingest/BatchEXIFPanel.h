#pragma once

#include "assistant/AskNextStep.h"
#include "l10n/AppLanguage.h"
#include "l10n/LanguageStore.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that adds one list of keywords to every image of the workspace at once. It hands
// the vault store one "write_keywords" step naming every image and the keywords; the store
// merges them into each file's tags and writes the tags into the image's IPTC keywords. The
// sheet then shows how many files were updated and stays open.
//
// The sheet sees the workspace only through two callables: the current file list, and the
// performer of the step (the vault store's `applyNextStep`). The host calls `refresh()` when the
// file list changes.
class BatchEXIFPanel : public QDialog {
    Q_OBJECT
public:
    // One workspace file: its id and the absolute path of the stored original.
    struct File {
        qint64 id = 0;
        QString path;
    };
    using FileList = std::function<QList<File>()>;
    // Performs a step; returns the number of files it found and updated.
    using ApplyStep = std::function<int(const AskNextStep&)>;

    BatchEXIFPanel(FileList files, ApplyStep applyNextStep, AppLanguage lang = LanguageStore::shared().language(),
                   QWidget* parent = nullptr);

    static constexpr int kMinimumWidth = 440;

    // The keywords of a draft: "、" and "，" count as ","; cut at every ",", blank " " and line
    // feed; pieces trimmed, empty ones dropped; order and duplicates kept.
    static QStringList parsedTags(const QString& draft);
    // The ids of the workspace's images, in the store's order.
    QList<qint64> imageFileIds() const;

    QString draft() const;
    std::optional<int> appliedCount() const { return m_appliedCount; }
    AppLanguage language() const { return m_lang; }
    void setLanguage(AppLanguage lang);

    // Hands the step to the vault store and shows the count; keeps the field's text.
    void apply();
    // Recomputes the hint's count and the button state from the current file list.
    void refresh();

    QLabel* titleLabel() const { return m_title; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* doneLabel() const { return m_done; }
    QLineEdit* keywordField() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* writeButton() const { return m_write; }

private:
    void retranslate();

    FileList m_files;
    ApplyStep m_applyStep;
    AppLanguage m_lang;
    std::optional<int> m_appliedCount;

    QLabel* m_title;
    QLabel* m_hint;
    QLineEdit* m_field;
    QLabel* m_done;
    QPushButton* m_cancel;
    QPushButton* m_write;
};
