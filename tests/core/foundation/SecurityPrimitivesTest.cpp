/*
 * Tests hashing, cancellation and secret storage. Sha256 is compared with known digests and with
 * Qt's own hash, over memory, a file and input fed in pieces. Copies of a CancelToken share one
 * state, which also makes file hashing give up. A secret store has to report a failed write
 * through its return value and error text, and the keychain store must not fall back to a file.
 */
#include "TempHome.h"
#include "Fixtures.h"
#include "foundation/CancelToken.h"
#include "MemorySecretStore.h"
#include "foundation/PlivetError.h"
#include "foundation/SecretStore.h"
#include "foundation/Sha256.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(Sha256, KnownVectorsAndStreamingAgree)
{
    EXPECT_EQ(Sha256::hex(""), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(Sha256::hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    TempHome home;
    // Crosses the 1 MiB block boundary.
    QByteArray big(Sha256::kBlockSize * 2 + 17, 'x');
    // Two full blocks and 17 bytes more, so the last read of the file is a short one. As 31 is
    // odd, i * 31 goes through all 256 byte values before it repeats.
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
    const QString path = home.file(QStringLiteral("big.bin"));
    ASSERT_TRUE(Fixtures::writeFile(path, big));
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(Sha256::fileHex(path), expected);
    EXPECT_EQ(Sha256::hex(big), expected);

    Sha256 h;
    h.update(QByteArrayView(big).first(5));
    h.update(QByteArrayView(big).sliced(5));
    EXPECT_EQ(h.finalizeHex(), expected);
    EXPECT_EQ(h.finalizeHex(), Sha256::hex(""));  // reset after finalising

    EXPECT_EQ(Sha256::fileHex(home.file(QStringLiteral("missing"))), std::nullopt);
    // Cancelled before the call, so a readable file gives nullopt just as the missing one does; a
    // caller has to ask the token to tell the two apart.
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_EQ(Sha256::fileHex(path, &cancelled), std::nullopt);
}

TEST(CancelToken, SharedStateAndCallbacks)
{
    CancelToken token;
    const CancelToken copy = token;
    int calls = 0;
    QObject context;
    token.onCancel(&context, [&] { ++calls; });
    EXPECT_FALSE(copy.isCancelled());
    EXPECT_NO_THROW(copy.throwIfCancelled());
    // cancel() works on a const copy because the state is shared, not held in the object. The
    // second call must not run the callback again, and as no events have been processed yet, a
    // count of 1 means it ran within the first cancel().
    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(token.throwIfCancelled(), CancelledError);

    // A callback registered after the cancel still runs, from the event loop.
    int late = 0;
    token.onCancel(&context, [&] { ++late; });
    QCoreApplication::processEvents();
    EXPECT_EQ(late, 1);
    EXPECT_FALSE(CancelToken::none().isCancelled());
}

TEST(SecretStore, MemoryStoreAndVisibleFailure)
{
    MemorySecretStore store;
    QString error;
    EXPECT_EQ(store.read(QStringLiteral("plivet.llm.apiKey")), std::nullopt);
    EXPECT_TRUE(store.write(QStringLiteral("plivet.llm.apiKey"), QStringLiteral("sk-1"), &error));
    EXPECT_EQ(store.read(QStringLiteral("plivet.llm.apiKey")), QStringLiteral("sk-1"));
    EXPECT_TRUE(store.remove(QStringLiteral("plivet.llm.apiKey")));
    // Removing a key that is already gone counts as success.
    EXPECT_TRUE(store.remove(QStringLiteral("plivet.llm.apiKey")));
    store.setFailWrites(true);
    EXPECT_FALSE(store.write(QStringLiteral("k"), QStringLiteral("v"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Without a session bus there is no secret service: a save must fail and leave nothing in clear.
TEST(SecretStore, KeychainWithoutServiceFailsAndWritesNoFile)
{
    TempHome home;
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Points the bus at a socket path inside the temporary home where nothing listens. The
    // variable belongs to the whole process, so it is put back right after the write, before later
    // tests can see it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file(QStringLiteral("no-bus")).toUtf8());
    KeychainSecretStore store(QStringLiteral("Plivet"), 5000);
    QString error;
    const bool saved = store.write(QStringLiteral("plivet.llm.apiKey"), QStringLiteral("sk-secret-value"), &error);
    if (savedBus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    // Without QDir::Hidden the walk would pass over dot files and dot directories, where settings
    // are usually kept on Linux.
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_FALSE(Fixtures::readFile(file).contains("sk-secret-value")) << file.toStdString();
    }
}

}  // namespace
