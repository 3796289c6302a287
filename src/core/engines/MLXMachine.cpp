/*
 * Finds the processor brand and memory size and derives from them a bandwidth class and a
 * recommended preset. The public getters go through facts(), which asks the source set by
 * setSource or, without one, the system source. The lock guards only the pointer to the source,
 * not the reading of facts.
 */
#include "engines/MLXMachine.h"

#include "engines/MLXPresets.h"

#include <QFile>
#include <QMutex>

#include <unistd.h>

namespace MLXMachine {

namespace {

class SystemSource : public Source {
public:
    Facts facts() const override
    {
        // Neither the processor nor the memory changes while the program runs.
        static const Facts known = [] {
            Facts f;
            QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
            // A small text file, but it has no size on disk; read with a cap all the same.
            if (cpuinfo.open(QIODevice::ReadOnly)) f.chipBrand = brandFromCpuInfo(cpuinfo.read(1 << 20));
            // sysconf gives -1 on failure; the memory then stays 0.
            const long pages = sysconf(_SC_PHYS_PAGES);
            const long pageSize = sysconf(_SC_PAGE_SIZE);
            // Multiplied as doubles, so the product cannot overflow a long: 4,000,000 pages of
            // 4096 bytes give 16,384,000,000.
            if (pages > 0 && pageSize > 0) f.memoryBytes = static_cast<double>(pages) * static_cast<double>(pageSize);
            return f;
        }();
        return known;
    }
};

QMutex& sourceLock()
{
    static QMutex lock;
    return lock;
}

std::shared_ptr<const Source>& current()
{
    static std::shared_ptr<const Source> source;
    return source;
}

Facts facts()
{
    // The copy keeps the source alive if setSource replaces it during the call, and lets facts()
    // run without the lock held.
    std::shared_ptr<const Source> source;
    {
        QMutexLocker locker(&sourceLock());
        source = current();
    }
    return (source ? source : systemSource())->facts();
}

}  // namespace

std::shared_ptr<const Source> systemSource()
{
    static const std::shared_ptr<const Source> system = std::make_shared<SystemSource>();
    return system;
}

void setSource(std::shared_ptr<const Source> source)
{
    QMutexLocker locker(&sourceLock());
    current() = std::move(source);
}

QString brandFromCpuInfo(const QByteArray& cpuinfo)
{
    for (const QByteArray& line : cpuinfo.split('\n')) {
        // Split at the first colon only, so a brand that contains a colon stays whole.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "model name") continue;
        return QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return {};
}

int bandwidthClass(const QString& brand)
{
    if (!brand.startsWith(QLatin1String("Apple"))) return 100;
    if (brand.contains(QLatin1String("Ultra"))) return 800;
    if (brand.contains(QLatin1String("Max"))) return 400;
    if (brand.contains(QLatin1String("Pro"))) return 200;
    return 100;
}

QString chipBrand() { return facts().chipBrand; }

double memoryBytes() { return facts().memoryBytes; }

int bandwidthGBs() { return bandwidthClass(chipBrand()); }

QString recommendedID()
{
    // Both values come from one reading, so a source replaced in between cannot mix two machines.
    const Facts f = facts();
    return MLXPresets::recommendedID(bandwidthClass(f.chipBrand), f.memoryBytes);
}

}  // namespace MLXMachine
