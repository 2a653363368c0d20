/*
 * Checks that Back Up Now survives a disk that reports full partway through writing today's copy.
 * A database filled with sample data and one earlier dated copy are hashed first. One backup with
 * no fault then counts how many writes a copy takes, and the test fails the first, middle and last
 * of those writes in turn with SQLITE_FULL. After each run it checks the critical dialog, the
 * folder listing and both hashes. A last backup with no fault armed must give a copy that opens
 * with no integrity problems.
 */
#include "ChildMain.h"
#include "FaultFs.h"

#include "app/mdiMain.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "data/Dialect.h"
#include "data/SampleData.h"
#include "data/Settings.h"
#include "support/ui/FakeDialogService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

// SHA-256 of the whole file, or an empty array if it cannot be opened, so a missing file never
// matches a real hash.
QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

// The disk that takes the backup copies fills up in the middle of Back Up Now: the user is
// told, and the database and the copies made before are as they were.
class tst_BackupFaults final : public QObject {
    Q_OBJECT

private slots:
    void aDiskThatFillsDuringABackupIsToldAndLeavesTheDatabaseAndEarlierCopies()
    {
        ll::rel::faultfs::install(false);
        QTemporaryDir folder, backups;
        const QString path = folder.filePath("Tallybook.mdb");
        {
            auto db = ll::Database::create(path, ll::settings::databasePassword());
            QVERIFY(db);
            ll::fillSampleData(*db);
        }
        ll::settings::setDatabaseLocation(path);
        ll::settings::setStartupValue("BackupDir", backups.path());
        QVERIFY(ll::backup::write(path, ll::settings::databasePassword(), QDate(2024, 1, 2), nullptr).ok());
        // The copy just written is expected under this name, and every failed run must leave it
        // byte for byte.
        const QString earlier = QDir(backups.path()).filePath("Tallybook-2024-01-02.mdb");
        const QByteArray earlierBytes = hashOf(earlier);
        const QByteArray database = hashOf(path);
        const QString todays = QDir(backups.path()).filePath(
            QStringLiteral("Tallybook-%1.mdb").arg(QDate::currentDate().toString(Qt::ISODate)));

        ll::test::FakeDialogService dialogs;
        ll::mdiMain main;
        main.load();
        // One whole backup tells how many writes a copy takes.
        ll::rel::faultfs::resetCounts();
        main.mnuFileDbBak->trigger();
        const long writes = ll::rel::faultfs::count(ll::rel::faultfs::Op::Write);
        // More than three writes keeps the three fault points apart: with 4 writes they are 1, 2
        // and 4, while 3 writes would give 1, 1 and 3.
        QVERIFY2(writes > 3, qPrintable(QString::number(writes)));
        // Removing the counting run's copy leaves only the earlier one, which the folder listing
        // below expects.
        QVERIFY(QFile::remove(todays));

        for (const long n : {1L, writes / 2, writes}) {
            dialogs.clear();
            // Makes write number n report SQLITE_FULL, so the failure lands at a chosen point of
            // the copy.
            ll::rel::faultfs::armFault(ll::rel::faultfs::Op::Write, n, SQLITE_FULL, true);
            main.mnuFileDbBak->trigger();
            const bool struck = ll::rel::faultfs::faultStruck();
            ll::rel::faultfs::disarm();
            QVERIFY2(struck, qPrintable(QString("write %1 of %2").arg(n).arg(writes)));
            QCOMPARE(dialogs.titles(), QStringList{" Database Maintenance"});
            QCOMPARE(dialogs.lastMessage().icon, ll::DialogService::Icon::Critical);
            QVERIFY2(dialogs.lastMessage().text.contains("disk") && dialogs.lastMessage().text.contains("full"),
                     qPrintable(dialogs.lastMessage().text));
            // A failed backup may leave no partial copy for today behind.
            QCOMPARE(QDir(backups.path()).entryList(QDir::Files), QStringList{"Tallybook-2024-01-02.mdb"});
            QCOMPARE(hashOf(earlier), earlierBytes);
            QCOMPARE(hashOf(path), database);
        }
        // With room again, the next backup is whole.
        dialogs.clear();
        main.mnuFileDbBak->trigger();
        QCOMPARE(dialogs.lastMessage().icon, ll::DialogService::Icon::Information);
        const auto copy = ll::Database::open(todays, ll::settings::databasePassword());
        QVERIFY(copy);
        QCOMPARE(copy->dialect().integrityProblems(*copy), QStringList());
    }
};

LL_RELIABILITY_TEST_MAIN(tst_BackupFaults)
#include "tst_backupfaults.moc"
