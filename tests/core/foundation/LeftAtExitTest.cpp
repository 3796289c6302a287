#include "foundation/LeftAtExit.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <gtest/gtest.h>

// While the application runs, a table is emptied slice by slice, and one that another holder
// shares is only let go: that holder keeps every entry.
TEST(LeftAtExit, DrainsOwnTablesAndLetsSharedOnesGo)
{
    ASSERT_FALSE(LeftAtExit::leaving());
    for (const bool shared : {false, true}) {
        QHash<QString, QByteArray> table;
        for (int i = 0; i < 1000; ++i) table.insert(QString::number(i), QByteArray(64, 'x'));
        const QHash<QString, QByteArray> other = shared ? table : QHash<QString, QByteArray>{};
        EXPECT_TRUE(LeftAtExit::drain(table)) << shared;
        EXPECT_TRUE(table.isEmpty()) << shared;
        EXPECT_EQ(other.size(), shared ? 1000 : 0);
        if (shared) {
            EXPECT_EQ(other.value(QStringLiteral("999")), QByteArray(64, 'x'));
        }
    }
    QHash<QString, QByteArray> dropped{{QStringLiteral("a"), QByteArrayLiteral("b")}};
    LeftAtExit::drop(dropped);
    EXPECT_TRUE(dropped.isEmpty());
}
