#pragma once

#include <QObject>
#include <QPointer>

class ContentViewState;
class DreamEngine;
class DreamReaderView;
class LLMSettingsView;
class OnboardingView;
class QDialog;
class QLabel;
class QMessageBox;
class QWidget;
class SheetPresenter;

// What lies over the whole of the window's content: the content takes dropped files and folders
// (the window's drop action decides what it takes, and a drop it takes nothing from is refused),
// with a banner at the top while a drag hovers; and it presents the settings sheet, the first-run
// guide, the dream reader and the alert before a tag is deleted, each exactly while its flag of
// the window's state is up. It keeps no state of its own. Main thread.
//
// Widgets inside the content that take drops themselves keep them.
class ContentViewOverlays : public QObject {
    Q_OBJECT
public:
    static constexpr int kBannerTop = 12;
    // How long the notice of a key the secret store refused stays.
    static constexpr double kKeyNoticeSeconds = 15;

    // The dream reader shows `dreams`' unread dream; `host` is the content, which must outlive this.
    ContentViewOverlays(ContentViewState& state, DreamEngine& dreams, QWidget* host);
    ~ContentViewOverlays() override;

    QLabel* dropBanner() const { return m_banner; }
    // The sheets and the alert while they are open.
    LLMSettingsView* settingsSheet() const;
    OnboardingView* onboardingSheet() const;
    QDialog* dreamReaderSheet() const;
    // Null while the reader's sheet is empty (no unread dream) or closed.
    DreamReaderView* dreamReader() const;
    QMessageBox* deleteAlert() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleDrag(QEvent* event);
    void placeBanner();
    void restyleBanner();
    void makeSheets();
    QDialog* makeDreamReader(QWidget* host);
    // The reader for the unread dream, or an empty sheet without one.
    void fillDreamReader(QDialog& sheet);
    QMessageBox* makeDeleteAlert(QWidget* host);
    void showPendingDelete();

    ContentViewState& m_state;
    DreamEngine& m_dreams;
    QWidget* m_host;
    QLabel* m_banner = nullptr;
    SheetPresenter* m_settings = nullptr;
    SheetPresenter* m_onboarding = nullptr;
    SheetPresenter* m_dreamSheet = nullptr;
    SheetPresenter* m_deleteAlert = nullptr;
    QPointer<DreamReaderView> m_reader;
};
