// File > Database Tools > Back Up Now, Restore from Backup... and Salvage Damaged Database...,
// and the day's backup copy written as the program ends, driven as a user drives them.
#include "app/frmRestore.h"
#include "app/mdiMain.h"
#include "data/Backup.h"
#include "data/Dialect.h"
#include "data/SampleData.h"
#include "data/Settings.h"
#include "masters/frmClnt.h"
#include "support/data/Fixture.h"
#include "support/ui/Controls.h"
#include "support/ui/FakeDialogService.h"
#include "ui/WindowKit.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using ll::DialogService;
using ll::mdiMain;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// A file that cannot be opened gives an empty array, the same for every such file.
QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Opens with marked set to false and counts the table's rows; -1 when the file will not open with
// the settings' password.
qint64 rowsIn(const QString &path, const QString &table)
{
    ll::OpenOptions unmarked;
    unmarked.marked = false;
    const auto db = ll::Database::open(path, ll::settings::databasePassword(), nullptr, nullptr, unmarked);
    return db ? db->query("SELECT COUNT (*) AS N FROM " + table).rows.first().first().toLongLong() : -1;
}

// The base name, a hyphen, today's date in ISO year-month-day form and .mdb: the name a day's copy
// is looked for under.
QString todaysCopy(const QString &folder, const QString &base = "Tallybook")
{
    return QDir(folder).filePath(QString("%1-%2.mdb").arg(base, QDate::currentDate().toString(Qt::ISODate)));
}

// Answers the restore dialog once it opens (within `tries` looks): the copy in `row` is
// chosen and restored.
void chooseCopyWhenAsked(int row, int *rowsShown, int tries = 200)
{
    // The timer has no parent and deletes itself once the dialog is answered, or after `tries`
    // looks with no dialog; at 20 ms a look, the default 200 give about four seconds.
    auto *look = new QTimer;
    QObject::connect(look, &QTimer::timeout, look, [=]() mutable {
        // The dialog is modal and shown from inside trigger(), so the timer is started beforehand
        // and fires while the dialog waits.
        auto *chooser = qobject_cast<ll::frmRestore *>(QApplication::activeModalWidget());
        if (!chooser) {
            if (--tries <= 0)
                look->deleteLater();
            return;
        }
        look->deleteLater();
        *rowsShown = chooser->grdCopies->rowCount();
        chooser->grdCopies->selectRow(row);
        QTest::mouseClick(chooser->cmdRestore, Qt::LeftButton);
    });
    look->start(20);
}

} // namespace

class tst_DatabaseTools final : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Each test starts with the default backup folder and with no backup problem recorded as
        // told.
        ll::settings::setStartupValue("BackupDir", QString());
        ll::settings::setStartupValue("BackupProblemTold", QString());
    }

    void backUpNowWritesAnEncryptedCopyAndSaysWhere()
    {
        TempDatabase fixture;
        ll::fillSampleData(fixture.db());
        const qint64 projects = fixture.scalar("SELECT COUNT (*) AS N FROM Job");
        QTemporaryDir folder;
        ll::settings::setStartupValue("BackupDir", folder.path());
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        dialogs.clear();

        main.mnuFileDbBak->trigger();
        // A server database's copy is named after its URL path without the leading slash; a file's
        // after Tallybook.
        const QString base = fixture.db().isServer() ? QUrl(fixture.path()).path().mid(1) : QString("Tallybook");
        const QString copy = todaysCopy(folder.path(), base);
        QCOMPARE(dialogs.titles(), QStringList{" Database Maintenance"});
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Information);
        QCOMPARE(dialogs.lastMessage().text, QString("A backup copy of the database was written to %1.").arg(copy));
        // The copy opens with the database password and holds as many projects as the source.
        QCOMPARE(rowsIn(copy, "Job"), projects);
        QCOMPARE(dialogs.busyDepth(), 0);
    }

    void restoreFromBackupPutsTheChosenCopyBackAndKeepsTheFileAsItWas()
    {
        LL_FILE_ONLY("a file replaced by a copy");
        TempDatabase fixture;
        ll::fillSampleData(fixture.db());
        const QString folder = QDir(fixture.folder()).filePath("Backups");
        const QDate today = QDate::currentDate();
        // Yesterday's copy has the clients counted next; today's also has C-NEW; C-LATE is in
        // neither.
        QVERIFY(ll::backup::write(fixture.path(), ll::settings::databasePassword(), today.addDays(-1), nullptr).ok());
        const qint64 clientsThen = fixture.scalar("SELECT COUNT (*) AS N FROM Client");
        fixture.addClient("C-NEW", "Added the next day");
        QVERIFY(ll::backup::write(fixture.path(), ll::settings::databasePassword(), today, nullptr).ok());
        fixture.addClient("C-LATE", "Added after both copies");
        FakeDialogService dialogs;
        mdiMain main;
        main.load();

        // Not while a window has the database open: the dialog does not even come.
        main.openClients();
        QVERIFY(ll::WindowRegistry::instance().find<ll::frmClnt>());
        dialogs.clear();
        int rowsShown = -1;
        // One look only: the dialog never comes, so after 50 ms rowsShown is still -1.
        chooseCopyWhenAsked(1, &rowsShown, 1);
        main.mnuFileDbRst->trigger();
        QCOMPARE(dialogs.titles(), QStringList{" Database Maintenance"});
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Critical);
        QVERIFY2(dialogs.lastMessage().text.startsWith("Close every window"), qPrintable(dialogs.lastMessage().text));
        QTest::qWait(50);
        QCOMPARE(rowsShown, -1);

        ll::WindowRegistry::instance().close(ll::WindowRegistry::instance().find<ll::frmClnt>());
        ll::test::settle();
        // The fixture releases the file so the restore can replace it and the hash is of the file
        // as it stood.
        fixture.disconnect();
        const QByteArray before = hashOf(fixture.path());
        dialogs.clear();
        chooseCopyWhenAsked(1, &rowsShown); // the older copy: the newest is listed first
        main.mnuFileDbRst->trigger();
        // Both copies were listed; row 1 is yesterday's, so the client count returns to
        // clientsThen.
        QCOMPARE(rowsShown, 2);
        QCOMPARE(dialogs.titles(), QStringList{" Database Maintenance"});
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Information);
        QVERIFY2(dialogs.lastMessage().text.startsWith("The database now holds the backup copy."),
                 qPrintable(dialogs.lastMessage().text));
        QCOMPARE(rowsIn(fixture.path(), "Client"), clientsThen);
        const QList<ll::backup::Copy> copies = ll::backup::copiesIn(folder, fixture.path());
        // The two copies plus one taken of the file before the restore, listed first, identical to
        // it and named in the message.
        QCOMPARE(copies.size(), 3);
        QVERIFY(copies.first().beforeRestore);
        QCOMPARE(hashOf(copies.first().path), before);
        QVERIFY(dialogs.lastMessage().text.contains(QFileInfo(copies.first().path).fileName()));
    }

    void restoringAServersDatabaseIsItsAdministratorsWork()
    {
        if (ll::test::testServer().isEmpty())
            QSKIP("on a file the copy is restored");
        TempDatabase fixture;
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        dialogs.clear();
        main.mnuFileDbRst->trigger();
        QCOMPARE(dialogs.titles(), QStringList{" Database Maintenance"});
        QVERIFY2(dialogs.lastMessage().text.contains("administrator"), qPrintable(dialogs.lastMessage().text));
    }

    void salvageRescuesTheReadableRowsAndTheNewFileTakesTheDamagedOnesPlace()
    {
        LL_FILE_ONLY("the pages of a file");
        TempDatabase fixture;
        ll::fillSampleData(fixture.db());
        const qint64 clients = fixture.scalar("SELECT COUNT (*) AS N FROM Client");
        // Job_Log's root page number, read from sqlite_master.
        const qint64 logPage = fixture.db().queryNative("SELECT rootpage FROM sqlite_master WHERE name = 'Job_Log'")
                                   .rows.first().first().toLongLong();
        fixture.disconnect();
        {
            QFile file(fixture.path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Pages are numbered from 1, so page p starts at (p - 1) * 4096: root page 5 starts at
            // byte 16384, and the 100 zeros cover bytes 16584 to 16683.
            QVERIFY(file.seek((logPage - 1) * 4096 + 200));
            file.write(QByteArray(100, '\0'));
        }
        const QByteArray damaged = hashOf(fixture.path());
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        dialogs.clear();
        // The damaged file is chosen in the open dialog, and Yes agrees to replace it after the
        // report.
        dialogs.openFileAnswers << fixture.path();
        dialogs.answers << QMessageBox::Yes;

        main.mnuFileDbSlv->trigger();
        QCOMPARE(dialogs.openFileCalls.size(), 1);
        QCOMPARE(dialogs.openFileCalls.first().directory, fixture.folder());
        // Two messages: the report, asked as a question, then the result.
        QCOMPARE(dialogs.titles(), (QStringList{" Database Maintenance", " Database Maintenance"}));
        const QString report = dialogs.messages.first().text;
        QCOMPARE(dialogs.messages.first().icon, DialogService::Icon::Question);
        // The report gives a row count per table: every client rescued, no Job_Log row, and the
        // damaged pages of Job_Log named.
        QVERIFY2(report.contains(QString("Client %1").arg(clients)) && report.contains("Job_Log 0")
                     && report.contains("damaged pages of Job_Log"),
                 qPrintable(report));
        QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Information);
        // The damaged file is kept unchanged under a -damaged name, the rescued rows take its
        // place, and no -salvaged file is left behind.
        const QString kept = QDir(fixture.folder()).filePath("Tallybook-damaged.mdb");
        QCOMPARE(hashOf(kept), damaged);
        QCOMPARE(rowsIn(fixture.path(), "Client"), clients);
        QVERIFY(!QFileInfo::exists(QDir(fixture.folder()).filePath("Tallybook-salvaged.mdb")));
    }

    void theDaysCopyIsWrittenWhenTheProgramEndsAndOnlyOnce()
    {
        LL_FILE_ONLY("copies of a file");
        TempDatabase fixture;
        ll::fillSampleData(fixture.db());
        const QString copy = todaysCopy(QDir(fixture.folder()).filePath("Backups"));
        {
            FakeDialogService dialogs;
            mdiMain main;
            main.load();
            main.show();
            // Exit writes the day's copy without any message.
            main.mnuFileEx->trigger();
            QVERIFY(dialogs.messages.isEmpty());
        }
        QVERIFY(QFileInfo(copy).isFile());
        QCOMPARE(rowsIn(copy, "Job"), fixture.scalar("SELECT COUNT (*) AS N FROM Job"));
        const QByteArray first = hashOf(copy);
        // The client added here would change a new copy; the second run's close finds today's copy
        // and leaves it as it was.
        fixture.addClient("C-LATER", "After the first end of the day");
        {
            FakeDialogService dialogs;
            mdiMain main;
            main.load();
            main.show();
            main.close();
        }
        QCOMPARE(hashOf(copy), first); // today's copy was there: none was written
    }

    // A program that has run a whole day writes the day's copy beside the work: the window
    // keeps taking clicks meanwhile, and an end that comes first waits for the copy.
    void aProgramThatRunsForDaysWritesTheDaysCopyBesideTheWork()
    {
        LL_FILE_ONLY("copies of a file");
        TempDatabase fixture;
        ll::fillSampleData(fixture.db());
        const QString copy = todaysCopy(QDir(fixture.folder()).filePath("Backups"));
        FakeDialogService dialogs;
        mdiMain main;
        main.load();
        main.show();
        // Started before Clients opens, so the window opens while the copy is written; close then
        // waits for it.
        main.backUpInBackgroundIfDue();
        main.openClients(); // while the copy is written
        QVERIFY(ll::WindowRegistry::instance().find<ll::frmClnt>());
        main.close();
        QVERIFY(QFileInfo(copy).isFile());
        QCOMPARE(rowsIn(copy, "Client"), fixture.scalar("SELECT COUNT (*) AS N FROM Client"));
        QVERIFY(dialogs.messages.isEmpty());
        // No .partial file is left beside the finished copy.
        QCOMPARE(QDir(QFileInfo(copy).absolutePath()).entryList({"*.partial"}, QDir::Files), QStringList());
    }

    void aBackupFolderThatCannotBeWrittenIsToldOnceAtTheEnd()
    {
        LL_FILE_ONLY("copies of a file");
        TempDatabase fixture;
        QTemporaryDir asked;
        ll::settings::setStartupValue("BackupDir", asked.path());
        // The chosen folder is made read-only; where that cannot be done the test is skipped.
        ll::test::ReadOnlyGuard readOnly(asked.path());
        if (!readOnly.error.isEmpty())
            QSKIP(qPrintable(readOnly.error));
        // Copies that cannot go to BackupDir are expected under Ledgerline/Backups in
        // XDG_DATA_HOME.
        const QString fallback = todaysCopy(QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath("Ledgerline/Backups"));
        for (int run = 0; run < 2; ++run) {
            // Removed on each run, so the check below sees this run's copy.
            QFile::remove(fallback);
            FakeDialogService dialogs;
            mdiMain main;
            main.load();
            main.show();
            main.close();
            QVERIFY(QFileInfo(fallback).isFile());
            // init clears the backup settings only before the test, so the second run finds what
            // the first left and expects no message.
            if (run == 0) {
                QCOMPARE(dialogs.titles(), QStringList{" Database Backup"});
                QCOMPARE(dialogs.lastMessage().icon, DialogService::Icon::Warning);
                QVERIFY2(dialogs.lastMessage().text.contains("BackupDir"), qPrintable(dialogs.lastMessage().text));
            } else {
                QCOMPARE(dialogs.titles(), QStringList());
            }
        }
        QFile::remove(fallback);
    }
};

QTEST_MAIN(tst_DatabaseTools)
#include "tst_databasetools.moc"
