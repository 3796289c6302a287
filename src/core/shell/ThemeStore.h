#pragma once

#include "shell/SystemAppearance.h"
#include "shell/ThemeMode.h"

#include <QObject>

#include <memory>
#include <optional>

// The user's choice of appearance, kept under "plivet.themeMode", and the answer to "is the
// program dark right now". Lives on the main thread; settings go through Defaults::shared().
class ThemeStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(ThemeMode mode READ mode WRITE setMode NOTIFY modeChanged)

public:
    static constexpr const char* kModeKey = "plivet.themeMode";

    // Reads the stored choice; writes nothing until the first assignment.
    explicit ThemeStore(QObject* parent = nullptr);
    static ThemeStore& shared();

    // The stored choice as start-up reads it before the first window: "dark" and "light" as
    // such, anything else (or nothing) as system.
    static ThemeMode storedMode();

    ThemeMode mode() const { return m_mode; }
    // Every assignment, also of the value already held, stores the raw value and announces it.
    void setMode(ThemeMode mode);

    // Dark or light for the fixed modes. In system mode, the appearance the program last took:
    // the system's as first seen in this run, or the fixed mode chosen last, so a change of the
    // system's appearance during the run is not followed.
    bool resolvedDark() const;

    // Set before the first read of resolvedDark(); without one the system counts as light.
    void setSystemAppearance(std::shared_ptr<const SystemAppearance> appearance) { m_appearance = std::move(appearance); }

Q_SIGNALS:
    void modeChanged(ThemeMode mode);

private:
    ThemeMode m_mode = ThemeMode::system;
    std::shared_ptr<const SystemAppearance> m_appearance;
    mutable std::optional<bool> m_appliedDark;  // the appearance the program last took
};
