#pragma once

#include "main/PreviewPanelHost.h"

#include "l10n/AppLanguage.h"

// The document preview: an Office document (or an iWork one without an embedded rendering) shown
// as the text the extractor reads from it, extracted off the main thread, in a scrolling view.
// Without any text it says the file cannot be previewed. Two previews of one cleaned path show
// the same item: a new path swaps the item in the existing view.
class QuickLookPreview : public PreviewPanelHost {
    Q_OBJECT
public:
    enum class State { loading, text, none };

    QuickLookPreview(const QString& url, AppLanguage language, QWidget* parent = nullptr);

    void setUrl(const QString& url);
    QString currentPath() const { return m_path; }
    // The item's title: the file's name.
    QString title() const;
    State state() const { return m_state; }
    QString text() const { return m_text; }

signals:
    void settled();

private:
    void load();

    QString m_path;
    AppLanguage m_language;
    State m_state = State::loading;
    QString m_text;
    quint64 m_generation = 0;
};
