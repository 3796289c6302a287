#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// What this machine offers an in-process model: its processor brand, the memory-bandwidth class
// derived from it, and the preset it can run best. The system's facts are read once per process;
// tests hand in a source of their own.
namespace MLXMachine {

struct Facts {
    QString chipBrand;       // "" when unknown
    double memoryBytes = 0;  // installed physical memory
    bool operator==(const Facts&) const = default;
};

class Source {
public:
    virtual ~Source() = default;
    virtual Facts facts() const = 0;
};

// The first "model name" of /proc/cpuinfo and sysconf's physical pages × page size.
std::shared_ptr<const Source> systemSource();
// Replaces the source every property reads; none puts the system's back.
void setSource(std::shared_ptr<const Source> source);

// The value of the first "model name" line of a /proc/cpuinfo text (UTF-8, invalid bytes
// replaced), trimmed; "" when there is none.
QString brandFromCpuInfo(const QByteArray& cpuinfo);
// 800 for "Ultra", 400 for "Max", 200 for "Pro" (case-sensitive, in that order), else 100. The
// words name chip classes only in a brand that begins with "Apple"; any other brand is 100.
int bandwidthClass(const QString& brand);

QString chipBrand();
double memoryBytes();
int bandwidthGBs();
// MLXPresets::recommendedID for this machine.
QString recommendedID();

}  // namespace MLXMachine
