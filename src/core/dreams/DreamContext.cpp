#include "dreams/DreamContext.h"

#include "dreams/DreamRandom.h"
#include "foundation/Clock.h"
#include "l10n/LanguageStore.h"

DreamContext DreamContext::system()
{
    // The system clock lives for the whole process: shared without ownership.
    return DreamContext{std::shared_ptr<const Clock>(&Clock::system(), [](const Clock*) {}),
                        std::make_shared<DreamRandom>(), [] { return LanguageStore::shared().language(); }};
}

QDateTime DreamContext::now() const { return clock->now(); }

AppLanguage DreamContext::ui() const { return interfaceLanguage ? interfaceLanguage() : AppLanguage::en; }
