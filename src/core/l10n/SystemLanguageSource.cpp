/*
 * Holds the process-wide language source in one mutex-guarded slot, which shared() fills on demand
 * and setShared() replaces.
 */
#include "l10n/SystemLanguageSource.h"

#include "l10n/DesktopLanguageSource.h"

#include <mutex>

namespace {
std::mutex& slotMutex()
{
    static std::mutex m;
    return m;
}
std::shared_ptr<const SystemLanguageSource>& slot()
{
    static std::shared_ptr<const SystemLanguageSource> s;
    return s;
}
}  // namespace

std::shared_ptr<const SystemLanguageSource> SystemLanguageSource::shared()
{
    std::lock_guard lock(slotMutex());
    if (!slot()) slot() = std::make_shared<DesktopLanguageSource>();
    // The copy is made under the lock and keeps the source alive if setShared() replaces it
    // meanwhile.
    return slot();
}

void SystemLanguageSource::setShared(std::shared_ptr<const SystemLanguageSource> source)
{
    std::lock_guard lock(slotMutex());
    slot() = std::move(source);
}
