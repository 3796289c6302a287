// A child process runs a real launch, ingest, archive import and refresh and is killed at
// moments a seeded generator picks; after each restart has run to its end nothing may be lost.
// A short set: the long one is bench/crash_bench.
#include "CrashWorkload.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(VaultCrash, AKilledImportLosesNoFileIdNoteOrTag)
{
    std::mt19937 generator(24);
    // A whole run takes a few seconds; the kills fall across it.
    std::uniform_int_distribution<int> moment(30, 4500);
    for (int round = 0; round < 3; ++round) {
        TempHome home;
        CrashWorkload workload(home.path(), QStringLiteral(PLIVET_CRASH_CHILD));
        workload.prepare(20, 40, 140, 40);
        QStringList kills;
        for (int k = 0; k < 2; ++k) {
            const int at = moment(generator);
            kills.append(QString::number(at));
            workload.run(at);
        }
        ASSERT_TRUE(workload.run()) << "round " << round;
        EXPECT_EQ(workload.faults(), QStringList()) << "round " << round << ", killed at " << kills.join(", ").toStdString() << " ms";
        // A run after a whole one changes no id.
        ASSERT_TRUE(workload.run());
        EXPECT_EQ(workload.faults(), QStringList()) << "round " << round << ", second whole run";
    }
}

}  // namespace
