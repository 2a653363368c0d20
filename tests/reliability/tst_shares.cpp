/*
 * Tests how the file system under a database is found and judged for honoured file locks, and that
 * the user is warned once per file. mountOf gets a fixed mountinfo text and must choose, among the
 * lines of the file's device, the longest mount point that is a whole folder above the path.
 * parseMountInfoLine and untrustedLocking are checked for each set of mount options. The last two
 * tests open windows through the WindowRegistry while a FakeDialogService captures the messages,
 * and setProbe replaces the check for one test until cleanup.
 */
#include "data/ShareCheck.h"
#include "projects/frmJobCard.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"
#include "ui/WindowKit.h"
#include "worklog/frmLEntry.h"

#include <QTest>

using ll::test::FakeDialogService;
using ll::test::TempDatabase;

// A database on a share whose file locks are not honoured is told once, as it opens.
class tst_Shares final : public QObject {
    Q_OBJECT

private slots:
    // Clears any probe a test installed, so the next test does not run a lambda whose captured
    // locals are gone.
    void cleanup() { ll::shares::setProbe({}); }

    // Traced for device 8:1: its lines are / and /mnt/officeX, and /mnt/officeX is a text prefix
    // of /mnt/officeXY but not a folder above it, so / wins. Device 9:9 has no line, so no mount
    // is found.
    void theMountOfAFileIsTheDevicesLongestMountPointAbovePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("type");
        QTest::newRow("on the share") << "/mnt/office/books/Tallybook.mdb" << "0:52" << "/mnt/office" << "cifs";
        QTest::newRow("a mount inside the share") << "/mnt/office/local/Tallybook.mdb" << "8:3" << "/mnt/office/local" << "ext4";
        QTest::newRow("a blank in the mount point") << "/mnt/my share/Tallybook.mdb" << "0:60" << "/mnt/my share" << "nfs";
        QTest::newRow("same device, other place") << "/home/ann/Tallybook.mdb" << "8:1" << "/" << "ext4";
        QTest::newRow("a prefix that is no folder") << "/mnt/officeXY/Tallybook.mdb" << "8:1" << "/" << "ext4";
        QTest::newRow("device of no mount") << "/srv/Tallybook.mdb" << "9:9" << "" << "";
    }
    void theMountOfAFileIsTheDevicesLongestMountPointAbovePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, device);
        QFETCH(QString, mountPoint);
        QFETCH(QString, type);
        // The fourth line writes the blank of its mount point as \040, the way mountinfo escapes
        // it, and the test expects /mnt/my share back. The garbage line must not disturb any
        // answer.
        const QString mountInfo = QStringLiteral(
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "40 22 0:52 / /mnt/office rw,relatime shared:30 - cifs //srv/office rw,vers=3.1.1,nobrl\n"
            "41 40 8:3 / /mnt/office/local rw shared:31 - ext4 /dev/sda3 rw\n"
            "42 22 0:60 / /mnt/my\\040share rw - nfs srv:/export rw,vers=3,local_lock=none\n"
            "43 22 8:1 /home/x /mnt/officeX rw - ext4 /dev/sda1 rw\n"
            "garbage line\n");
        const auto mount = ll::shares::mountOf(mountInfo, device, path);
        // A row whose expected mount point is empty means no mount is found at all.
        QCOMPARE(mount.has_value(), !mountPoint.isEmpty());
        if (mount) {
            QCOMPARE(mount->mountPoint, mountPoint);
            QCOMPARE(mount->fsType, type);
        }
    }

    // Only cifs and smb3 with nobrl, and nfs with nolock or local_lock=posix, count as untrusted
    // here. The same option on ext4 means nothing, and local_lock=none or flock keep nfs trusted.
    // The last row shows that optional fields before the dash do not hide the file system type.
    void locksAreUntrustedOnlyOnSharesThatKeepThemLocal_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("untrusted");
        QTest::newRow("cifs with nobrl") << "40 22 0:52 / /mnt/o rw,relatime - cifs //srv/o rw,vers=3.1.1,cache=strict,nobrl,actimeo=1" << true;
        QTest::newRow("cifs with byte-range locks") << "40 22 0:52 / /mnt/o rw,relatime - cifs //srv/o rw,vers=3.1.1,cache=strict" << false;
        QTest::newRow("smb3 with nobrl") << "40 22 0:52 / /mnt/o rw - smb3 //srv/o rw,nobrl" << true;
        QTest::newRow("nfs with nolock") << "50 22 0:60 / /mnt/n rw,relatime - nfs srv:/e rw,vers=3,nolock,proto=tcp,local_lock=all" << true;
        QTest::newRow("nfs local_lock=posix") << "50 22 0:60 / /mnt/n rw - nfs srv:/e rw,vers=3,local_lock=posix" << true;
        QTest::newRow("nfs with its lock manager") << "50 22 0:60 / /mnt/n rw - nfs srv:/e rw,vers=3,proto=tcp,local_lock=none" << false;
        QTest::newRow("nfs4 local_lock=flock") << "50 22 0:60 / /mnt/n rw - nfs4 srv:/e rw,vers=4.2,local_lock=flock" << false;
        QTest::newRow("nobrl on a local disk means nothing") << "22 1 8:1 / / rw,nobrl - ext4 /dev/sda1 rw" << false;
        QTest::newRow("optional fields before the dash") << "60 22 0:61 / /mnt/x rw shared:5 master:2 - cifs //s/x rw,nobrl" << true;
    }
    void locksAreUntrustedOnlyOnSharesThatKeepThemLocal()
    {
        QFETCH(QString, line);
        QFETCH(bool, untrusted);
        const auto mount = ll::shares::parseMountInfoLine(line);
        QVERIFY(mount);
        // untrustedLocking answers with a reason text, and an empty text means the locks are
        // trusted.
        QCOMPARE(!ll::shares::untrustedLocking(*mount).isEmpty(), untrusted);
    }

    void aFileOnALocalDiskIsNotWarnedOf()
    {
        TempDatabase db;
        // The real check on the fixture's own file gives no reason, so opening a window may show
        // no message at all.
        QCOMPARE(ll::shares::untrustedLockingAt(db.path()), QString());
        FakeDialogService dialogs;
        QVERIFY(ll::WindowRegistry::instance().open<ll::frmLEntry>());
        QVERIFY(dialogs.messages.isEmpty());
        ll::WindowRegistry::instance().closeAll();
    }

    void anUntrustedShareIsToldOnceForEachFileAndTheWindowsStillOpen()
    {
        FakeDialogService dialogs;
        QStringList asked;
        // The probe stands in for the file system check. It records every path it is asked about
        // and always reports the share as untrusted, so the number of calls shows whether the
        // answer is kept per file.
        ll::shares::setProbe([&](const QString &path) {
            asked << path;
            return QStringLiteral("the share is mounted with nobrl");
        });
        auto &registry = ll::WindowRegistry::instance();
        TempDatabase first;
        QVERIFY(registry.open<ll::frmLEntry>());
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.lastMessage().title, QStringLiteral(" Shared Database File"));
        QCOMPARE(dialogs.lastMessage().icon, ll::DialogService::Icon::Warning);
        QVERIFY(dialogs.lastMessage().text.contains(QStringLiteral("nobrl")));
        QVERIFY(dialogs.lastMessage().text.contains(QStringLiteral("Several users must not")));
        QVERIFY(registry.open<ll::frmJobCard>()); // a second window on the same file: no second warning
        QCOMPARE(dialogs.messages.size(), 1);
        // One question for the file: the second window used the earlier answer instead of probing
        // again.
        QCOMPARE(asked.size(), 1);
        registry.closeAll();
        // Runs pending deferred deletions now, so any window that closeAll scheduled for deletion
        // is gone before the next database is chosen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        TempDatabase second; // another file chosen: it is told of too
        QVERIFY(registry.open<ll::frmJobCard>());
        QCOMPARE(dialogs.messages.size(), 2);
        // The warning names the file, which tells the two warnings apart.
        QVERIFY(dialogs.lastMessage().text.contains(second.path()));
        registry.closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(tst_Shares)
#include "tst_shares.moc"
