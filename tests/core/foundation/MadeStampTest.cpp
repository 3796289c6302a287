#include "foundation/AtomicFile.h"
#include "foundation/MadeStamp.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray inputs(const QString& text)
{
    MadeStamp::Inputs in("test 1");
    in.add(text);
    in.add(qint64(7));
    return in.digest();
}

}  // namespace

// A stamp answers only for the inputs it was kept with, and goes with the file it is on.
TEST(MadeStamp, AnswersForItsInputsAndItsFileOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("made.json"));
    ASSERT_TRUE(AtomicFile::write(path, "{}"));
    EXPECT_FALSE(MadeStamp::made(path, inputs(QStringLiteral("a"))));
    if (!MadeStamp::keep(path, inputs(QStringLiteral("a")), "what was made"))
        GTEST_SKIP() << "this file system keeps no extended attributes";
    EXPECT_EQ(MadeStamp::made(path, inputs(QStringLiteral("a"))), QByteArray("what was made"));
    // Texts are told apart by their lengths too: "ab" then "" is not "a" then "b".
    EXPECT_FALSE(MadeStamp::made(path, inputs(QStringLiteral("b"))));
    MadeStamp::Inputs split("test 1");
    split.add(QStringLiteral("a"));
    split.add(QStringLiteral("b"));
    MadeStamp::Inputs joined("test 1");
    joined.add(QStringLiteral("ab"));
    joined.add(QString());
    EXPECT_NE(split.digest(), joined.digest());
    // Written anew through a sibling renamed over it: the stamp is gone with the old file.
    ASSERT_TRUE(AtomicFile::write(path, "{}"));
    EXPECT_FALSE(MadeStamp::made(path, inputs(QStringLiteral("a"))));
    EXPECT_FALSE(MadeStamp::made(dir.filePath(QStringLiteral("missing")), inputs(QStringLiteral("a"))));
}
