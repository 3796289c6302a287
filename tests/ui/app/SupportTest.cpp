/*
 * Checks the support mail and the update alert. The tests set the application version and the URL
 * opener through two scope guards, since both are shared by the whole process. The mail link is
 * compared byte for byte and then decoded again; contacting support either opens that link or,
 * when the opener refuses it, leaves the address on the clipboard.
 */
#include "app/SoftwareUpdate.h"
#include "app/Support.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSysInfo>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Sets the program's version for one test.
class Version {
public:
    // The old version is saved in the initialiser, before the body overwrites it, and the
    // destructor puts it back even when an ASSERT leaves the test early.
    explicit Version(const QString& v) : m_saved(QCoreApplication::applicationVersion())
    {
        QCoreApplication::setApplicationVersion(v);
    }
    ~Version() { QCoreApplication::setApplicationVersion(m_saved); }

private:
    QString m_saved;
};

class Opener {
public:
    explicit Opener(bool takes)
    {
        // The lambda captures this object, so the guard must stay where it was built; its
        // destructor installs an empty opener before the capture would dangle.
        Support::setUrlOpener([this, takes](const QUrl& url) {
            opened.append(url);
            return takes;
        });
    }
    ~Opener() { Support::setUrlOpener({}); }
    QList<QUrl> opened;
};

TEST(Support, BodyNamesVersionAndSystem)
{
    Version version(u("2.3.0"));
    EXPECT_EQ(Support::prefilledBody(), u("------------------\nApp Version: Plivet v2.3.0\nSystem Version: ") +
                                            Support::systemVersion() +
                                            u("\n------------------\nPlease describe your issue or feedback below:\n\n"));
    EXPECT_TRUE(Support::systemVersion().contains(QSysInfo::kernelVersion()));
}

TEST(Support, MailLinkWithEncodedSubjectAndBody)
{
    Version version(u("2.3.0"));
    const auto url = Support::mailtoURL();
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), u("mailto"));
    EXPECT_EQ(url->path(), Support::address());

    // The system version differs between machines, so its encoded form is worked out here. A space
    // becomes "%20" and a letter such as é, two bytes in UTF-8, becomes "%C3%A9".
    QByteArray system;
    for (const char ch : Support::systemVersion().toUtf8()) {
        const bool plain = QByteArrayLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!$'()*+,-./:;?@_~")
                               .contains(ch);
        // The cast to unsigned keeps bytes above 127 from turning negative, and the padding gives
        // each byte two digits: 10 becomes "a", then "0A".
        system += plain ? QByteArray(1, ch) : "%" + QByteArray::number(uchar(ch), 16).rightJustified(2, '0').toUpper();
    }
    // The ampersand in the subject has to be written as %26, or it would end the value and start a
    // new query item. Colons may stay as they are.
    const QByteArray expected =
        "mailto:" + Support::address().toUtf8() +
        "?subject=%5BPlivet%20Support%5D%20Feedback%20%26%20Inquiry"
        "&body=------------------%0AApp%20Version:%20Plivet%20v2.3.0%0ASystem%20Version:%20" +
        system + "%0A------------------%0APlease%20describe%20your%20issue%20or%20feedback%20below:%0A%0A";
    EXPECT_EQ(url->toEncoded(), expected);

    // Read back, the values are the texts themselves.
    const QUrlQuery query(*url);
    EXPECT_EQ(query.queryItemValue(u("subject"), QUrl::FullyDecoded), u("[Plivet Support] Feedback & Inquiry"));
    EXPECT_EQ(query.queryItemValue(u("body"), QUrl::FullyDecoded), Support::prefilledBody());
}

TEST(Support, ContactOpensTheMailAndLeavesTheClipboardAlone)
{
    // A known text is placed first, so an untouched clipboard can be told from an overwritten one.
    QGuiApplication::clipboard()->setText(u("before"));
    Opener opener(true);
    Support::contact();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.constFirst(), *Support::mailtoURL());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u("before"));
}

TEST(Support, WithoutAMailProgramTheAddressAloneGoesToTheClipboard)
{
    QGuiApplication::clipboard()->setText(u("before"));
    Opener opener(false);
    Support::contact();
    // The link was still tried once before the fallback.
    EXPECT_EQ(opener.opened.size(), 1);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // One format alone, so a program that pastes it receives the plain address and no link or rich
    // text.
    EXPECT_EQ(data->formats(), QStringList{u("text/plain")});
    EXPECT_EQ(data->text(), Support::address());
}

TEST(SoftwareUpdate, AlertTextsByLanguage)
{
    // German and Korean have no texts of their own and expect the English ones.
    const std::pair<AppLanguage, QString> cases[] = {
        {AppLanguage::zhHans, u("已是最新版本")},         {AppLanguage::zhHant, u("已是最新版本")},
        {AppLanguage::ja, u("最新バージョンです")},       {AppLanguage::de, u("You\u2019re up to date")},
        {AppLanguage::en, u("You\u2019re up to date")}, {AppLanguage::ko, u("You\u2019re up to date")},
    };
    Version version(u("3.1.4"));
    for (const auto& [lang, message] : cases) {
        const auto alert = SoftwareUpdate::makeAlert(lang);
        EXPECT_EQ(alert->text(), message);
        EXPECT_EQ(alert->icon(), QMessageBox::Information);
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons().constFirst()->text(), u("OK"));
    }
    EXPECT_EQ(SoftwareUpdate::makeAlert(AppLanguage::en)->informativeText(), u("Plivet 3.1.4 is the latest version."));
    EXPECT_EQ(SoftwareUpdate::makeAlert(AppLanguage::ja)->informativeText(), u("Plivet 3.1.4 は最新です。"));
}

TEST(SoftwareUpdate, WithoutAVersionTheAlertNamesOnePointZero)
{
    // An empty version stands for a program that never set one; the alert then names 1.0.
    Version version{QString()};
    EXPECT_EQ(SoftwareUpdate::version(), u("1.0"));
    EXPECT_EQ(SoftwareUpdate::makeAlert(AppLanguage::fr)->informativeText(), u("Plivet 1.0 is the latest version."));
}

}  // namespace
