// The long set of the crash test: 32 workspaces of a few hundred files, the child killed at
// three seeded moments in each, then run to its end; every fault is printed. Not timed: the
// figure reported is the number of faults, which must be 0.
#include "CrashWorkload.h"
#include "TempHome.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const unsigned seed = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 24u;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 32;
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> moment(20, 6000);
    int faults = 0;
    for (int round = 0; round < rounds; ++round) {
        TempHome home;
        CrashWorkload workload(home.path(), QStringLiteral(PLIVET_CRASH_CHILD));
        workload.prepare(40, 80, 200, 60);
        QString kills;
        for (int k = 0; k < 3; ++k) {
            const int at = moment(generator);
            kills += QString::number(at) + u' ';
            workload.run(at);
        }
        if (!workload.run()) {
            std::printf("round %d: the restart did not end well (killed at %s)\n", round, qPrintable(kills));
            ++faults;
            continue;
        }
        const QStringList found = workload.faults();
        std::printf("round %d, killed at %s ms: %lld faults\n", round, qPrintable(kills), static_cast<long long>(found.size()));
        for (const QString& f : found) std::printf("  %s\n", qPrintable(f));
        faults += int(found.size());
    }
    std::printf("faults: %d\n", faults);
    return faults == 0 ? 0 : 1;
}
