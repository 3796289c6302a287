#pragma once

#include "main/PreviewPanelHost.h"

#include "l10n/AppLanguage.h"

// An EPUB book shown as the text the extractor finds in it, extracted off the main thread. A
// book without text (damaged, protected) reads as empty; there is no failure notice.
class EPUBTextPreview : public PreviewPanelHost {
    Q_OBJECT
public:
    enum class State { loading, text, empty };
    // From this many characters on, the note that only the beginning is shown appears: the
    // extraction keeps at most 60,000.
    static constexpr qsizetype kTruncatedFrom = 20000;

    EPUBTextPreview(const QString& url, AppLanguage language, QWidget* parent = nullptr);

    // Loads `url` afresh only when its cleaned path differs from the one shown.
    void setUrl(const QString& url);
    QString currentPath() const { return m_path; }
    State state() const { return m_state; }
    bool isTruncated() const { return m_truncated; }

signals:
    void settled();

private:
    void load();

    QString m_path;
    AppLanguage m_language;
    State m_state = State::loading;
    bool m_truncated = false;
    quint64 m_generation = 0;
};
