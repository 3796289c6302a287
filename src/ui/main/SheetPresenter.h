#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;

// Keeps a window-modal dialog open exactly while a flag of the window's state is up: raising
// the flag makes a new dialog and opens it over the host's window; however the dialog closes,
// `finished` runs with it and the flag is lowered; lowering the flag closes the dialog (and runs
// nothing). Each opening gets a new dialog. Main thread.
class SheetPresenter : public QObject {
    Q_OBJECT
public:
    using Make = std::function<QDialog*(QWidget* host)>;
    using Finished = std::function<void(QDialog& dialog, int result)>;

    SheetPresenter(QWidget* host, Make make, std::function<void(bool)> setFlag, Finished finished = {},
                   QObject* parent = nullptr);
    ~SheetPresenter() override;

    // Connected to the flag's change signal.
    void present(bool shown);
    QDialog* dialog() const { return m_dialog; }

private:
    QWidget* m_host;
    Make m_make;
    std::function<void(bool)> m_setFlag;
    Finished m_finished;
    QPointer<QDialog> m_dialog;
};
