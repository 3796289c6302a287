#include "foundation/AtomicFile.h"
#include "foundation/MadeStamp.h"
#include "foundation/StampHash.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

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

// The digest stamps and written bytes are told by: one value for the same bytes however they are
// fed in, another for a byte changed anywhere, and the same on every machine (stamps outlive the
// process that wrote them).
TEST(StampHash, OneValueForTheSameBytesAndAnotherForAnyChange)
{
    QByteArray bytes(300000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 % 251);
    const QByteArray whole = StampHash::of(bytes);
    ASSERT_EQ(whole.size(), StampHash::kSize);
    StampHash pieces;
    for (qsizetype at = 0; at < bytes.size(); at += 7777) pieces.update(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(7777, bytes.size() - at)));
    EXPECT_EQ(pieces.finalize(), whole);
    // Finalizing starts afresh.
    pieces.update(bytes);
    EXPECT_EQ(pieces.finalize(), whole);
    for (const qsizetype at : {qsizetype(0), qsizetype(150000), bytes.size() - 1}) {
        QByteArray changed = bytes;
        changed[at] = char(changed[at] ^ 1);
        EXPECT_NE(StampHash::of(changed), whole) << at;
    }
    EXPECT_NE(StampHash::of(bytes.left(bytes.size() - 1)), whole);
    // XXH3-128 of no bytes, in its canonical (big-endian) order.
    EXPECT_EQ(StampHash::of({}).toHex(), QByteArray("99aa06d3014798d86001c324468d497f"));
}
