#pragma once

#include "l10n/AppLanguage.h"

#include <QDateTime>

#include <functional>
#include <memory>

class Clock;
class DreamRandom;

// What the weavers and the engine draw on besides their arguments: the time, the one random
// source, and the interface language of the moment (style labels and messages follow it, while
// a weave writes in the language it was started with). Copies share the clock and the generator.
struct DreamContext {
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<DreamRandom> random;
    std::function<AppLanguage()> interfaceLanguage;

    // The system clock, a generator seeded by the system, the shared language store's language.
    static DreamContext system();

    QDateTime now() const;
    AppLanguage ui() const;
};
