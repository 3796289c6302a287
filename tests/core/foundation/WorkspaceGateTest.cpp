#include "foundation/WorkspaceGate.h"

#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What the gate lets through is read from the folder each time; only an agreement is kept, and
// it holds for the folder however its path is spelt.
TEST(WorkspaceGate, AFolderOfTheUsersStaysClosedUntilAgreedOrLaidOut)
{
    QTemporaryDir dir;
    WorkspaceGate gate;
    const QString letters = dir.filePath("Letters");
    const QString photos = dir.filePath("Photos");
    ASSERT_TRUE(Fixtures::writeFile(letters + "/mum.txt", "hello"));
    ASSERT_TRUE(Fixtures::writeFile(photos + "/beach.jpg", "jpeg"));

    EXPECT_TRUE(gate.mayWrite(dir.filePath("missing")));
    EXPECT_FALSE(gate.mayWrite(letters));
    EXPECT_FALSE(gate.mayWrite(QString()));

    gate.agree(letters + "/./");
    EXPECT_TRUE(gate.mayWrite(letters));
    EXPECT_FALSE(gate.mayWrite(photos));
    EXPECT_FALSE(WorkspaceGate().mayWrite(letters));  // another gate knows no agreement

    // A ".plivet" file is no workspace; the folder is one once its ".plivet" is a folder.
    ASSERT_TRUE(Fixtures::writeFile(photos + "/.plivet", "not a folder"));
    EXPECT_FALSE(gate.mayWrite(photos));
    ASSERT_TRUE(QFile::remove(photos + "/.plivet"));
    ASSERT_TRUE(QDir().mkpath(photos + "/.plivet"));
    EXPECT_TRUE(gate.mayWrite(photos));
}

}  // namespace
