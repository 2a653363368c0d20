#include "ui/Binding.h"
#include "ui/GridExport.h"
#include "ui/WindowKit.h"
#include "data/RecordSource.h"
#include "support/data/Fixture.h"
#include "support/ui/FakeDialogService.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using ll::GridExport;
using ll::WindowRegistry;
using ll::test::FakeDialogService;
using ll::test::TempDatabase;

namespace {

// A data window in miniature: a log grid over the test database, made in its load as the
// real windows do.
class frmLogGrid final : public QWidget {
    Q_OBJECT
public:
    QTableView *grid = nullptr;
    ll::RecordSource *source = nullptr;

    bool load()
    {
        setWindowTitle(QStringLiteral("Task Log"));
        source = new ll::RecordSource(QStringLiteral("dtaLog"), this);
        source->setDatabase(ll::connectWindow(this));
        source->setQuery(QStringLiteral("SELECT * FROM Job_Log ORDER BY Task_ID"));
        source->refresh();
        grid = new QTableView(this);
        ll::setupGrid(grid, source,
                      {{QStringLiteral("Task"), QStringLiteral("Task")},
                       {QStringLiteral("Date"), QStringLiteral("S_Date"), ll::Format::ShortDate},
                       {QStringLiteral("Hours"), QStringLiteral("Hours")},
                       {QStringLiteral("Cost"), QStringLiteral("Est_JobCost"), ll::Format::Currency},
                       {QStringLiteral("Notes"), QStringLiteral("Notes")}});
        (new QVBoxLayout(this))->addWidget(grid);
        resize(600, 400);
        return true;
    }
};

// Rows made up as they are read, so a test can have 100,000 of them without holding them.
class CountingModel final : public QAbstractTableModel {
public:
    explicit CountingModel(int rows, QObject *parent = nullptr) : QAbstractTableModel(parent), m_rows(rows) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return index.column() == 0 ? QVariant(QStringLiteral("Task %1").arg(index.row())) : QVariant(index.row());
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    int m_rows;
};

class frmBigGrid final : public QWidget {
    Q_OBJECT
public:
    QTableView *grid = nullptr;
    CountingModel *model = nullptr;
    int paints = 0;

    bool load()
    {
        grid = new QTableView(this);
        model = new CountingModel(100000, grid);
        grid->setModel(model);
        (new QVBoxLayout(this))->addWidget(grid);
        resize(400, 300);
        return true;
    }

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// The rows Python's csv module reads from a file.
QList<QStringList> readWithPython(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                 "    sys.stdout.write(json.dumps(list(csv.reader(f, strict=True))))\n"),
                  path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        qWarning() << python.readAllStandardError();
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        rows << row.toVariant().toStringList();
    return rows;
}

GridExport::Outcome waitFor(GridExport *job)
{
    QSignalSpy spy(job, &GridExport::finished);
    if (!spy.wait(60000))
        return GridExport::Outcome::Failed;
    return spy.at(0).at(0).value<GridExport::Outcome>();
}

QAction *gridAction(QTableView *grid, const QString &name)
{
    return grid->findChild<QAction *>(name);
}

} // namespace

class tst_GridExport final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dialogs = std::make_unique<FakeDialogService>();
    }

    void cleanup()
    {
        WindowRegistry::instance().closeAll();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_dialogs.reset();
    }

    void exportedFileReadsBackAsTheGridShowsIt()
    {
        TempDatabase data;
        const QString insert = QStringLiteral("INSERT INTO Job_Log (Task, S_Date, Hours, Est_JobCost, Notes) VALUES (?, ?, ?, ?, ?)");
        data.db().execute(insert, {QStringLiteral("O'Brien's fence, north side"), QStringLiteral("2024-02-29"), 7.5, 123456, QStringLiteral("hidden")});
        data.db().execute(insert, {QStringLiteral("Quote \"A\" then\nsecond line"), QStringLiteral("1999-12-31"), 0.25, -30000, QStringLiteral("x")});
        data.db().execute(insert, {QStringLiteral("Ремонт крыши 屋根の修理 ΔΩ"), QVariant(), 12.0, 10000000, QStringLiteral("y")});
        data.db().execute(insert, {QStringLiteral(" leading blank,\r\nCRLF "), QStringLiteral("2030-01-01"), QVariant(), QVariant(), QStringLiteral("z")});

        auto *window = WindowRegistry::instance().open<frmLogGrid>(false);
        QVERIFY(window);
        // The grid as the user arranged it: Notes hidden, Cost moved before Task.
        window->grid->setColumnHidden(4, true);
        window->grid->horizontalHeader()->moveSection(3, 0);

        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("log.csv"));
        m_dialogs->saveFileAnswers << path;
        QAction *exportAction = gridAction(window->grid, QStringLiteral("actGridExport"));
        QVERIFY(exportAction);
        QCOMPARE(exportAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
        exportAction->trigger();
        auto *job = window->grid->findChild<GridExport *>();
        QVERIFY(job);
        QCOMPARE(waitFor(job), GridExport::Outcome::Written);
        QCOMPARE(m_dialogs->saveFileCalls.size(), 1);
        QVERIFY(m_dialogs->saveFileCalls[0].directory.endsWith(QStringLiteral("/Task Log.csv")));
        QVERIFY(m_dialogs->messages.isEmpty());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));

        const QList<QStringList> expected = {
            {"Cost", "Task", "Date", "Hours"},
            {"12.3456", "O'Brien's fence, north side", "2024-02-29", "7.5"},
            {"-3", "Quote \"A\" then\nsecond line", "1999-12-31", "0.25"},
            {"1000", "Ремонт крыши 屋根の修理 ΔΩ", "", "12"},
            {"", " leading blank,\r\nCRLF ", "2030-01-01", ""},
        };
        QCOMPARE(readWithPython(path), expected);

        // Copy gives the same text, without the byte order mark.
        QApplication::clipboard()->clear();
        gridAction(window->grid, QStringLiteral("actGridCopy"))->trigger();
        job = window->grid->findChild<GridExport *>();
        QVERIFY(job);
        QCOMPARE(waitFor(job), GridExport::Outcome::Written);
        QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(bytes.mid(3)));
    }

    void gridsMadeAfterTheWindowOpenedGetTheMenuAndShortcut()
    {
        TempDatabase data;
        auto *window = WindowRegistry::instance().open<frmLogGrid>(false);
        QVERIFY(window);
        auto *later = new QTableView(window);
        later->setModel(new CountingModel(3, later));
        window->layout()->addWidget(later);
        later->show();

        QCOMPARE(later->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList captions;
        for (QAction *action : later->actions())
            captions << action->text();
        QCOMPARE(captions, QStringList({QStringLiteral("Export to CSV..."), QStringLiteral("Copy")}));

        QVERIFY(QTest::qWaitForWindowActive(window));
        later->setFocus();
        QTest::keyClick(later, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(m_dialogs->saveFileCalls.size(), 1); // answered with nothing: cancelled
        QVERIFY(!later->findChild<GridExport *>());
    }

    void aLargeExportKeepsTheWindowPaintingAndCancelLeavesTheOldFile()
    {
        TempDatabase data;
        auto *window = WindowRegistry::instance().open<frmBigGrid>(false);
        QVERIFY(window);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("big.csv"));

        // A complete export of 100,000 rows, while something keeps asking the window to repaint.
        QTimer repaint;
        connect(&repaint, &QTimer::timeout, window, qOverload<>(&QWidget::update));
        repaint.start(5);
        GridExport *job = GridExport::toFile(window->grid, path);
        QVERIFY(job);
        QSignalSpy done(job, &GridExport::finished);
        QVERIFY(done.isEmpty()); // nothing happens before the event loop turns
        window->paints = 0;
        QVERIFY(done.wait(120000));
        QCOMPARE(done.at(0).at(0).value<GridExport::Outcome>(), GridExport::Outcome::Written);
        QVERIFY2(window->paints > 1, qPrintable(QString::number(window->paints)));
        repaint.stop();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(written.count("\r\n"), 100001);
        QVERIFY(written.endsWith("Task 99999,99999\r\n"));
        file.close();

        // A cancelled export over it leaves the earlier file as it was and nothing beside it.
        job = GridExport::toFile(window->grid, path);
        QVERIFY(job);
        QTest::qWait(50);
        QProgressDialog *progress = job->progressDialog();
        QVERIFY(progress);
        auto *cancel = progress->findChild<QPushButton *>();
        QVERIFY(cancel);
        cancel->click();
        QCOMPARE(waitFor(job), GridExport::Outcome::Cancelled);
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.csv")});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
    }

    void aFailedExportIsToldAndWritesNothing()
    {
        TempDatabase data;
        auto *window = WindowRegistry::instance().open<frmBigGrid>(false);
        QVERIFY(window);
        QTemporaryDir out;

        // A folder that is not there.
        QVERIFY(!GridExport::toFile(window->grid, out.filePath(QStringLiteral("missing/big.csv"))));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->lastMessage().title, QStringLiteral(" Export to CSV"));
        QCOMPARE(m_dialogs->lastMessage().icon, ll::DialogService::Icon::Critical);

        // The grid refreshed in the middle: a half old, half new file would mislead.
        GridExport *job = GridExport::toFile(window->grid, out.filePath(QStringLiteral("big.csv")));
        QVERIFY(job);
        QTimer::singleShot(20, window->model, &CountingModel::reset);
        QCOMPARE(waitFor(job), GridExport::Outcome::Failed);
        QCOMPARE(m_dialogs->messages.size(), 2);
        QVERIFY(m_dialogs->lastMessage().text.contains(QStringLiteral("changed")));
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void storedFormsOfValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("amount, four places") << QVariant::fromValue(ll::Money::fromUnits(-1234567)) << "-123.4567";
        QTest::newRow("whole amount") << QVariant::fromValue(ll::Money::fromUnits(50000)) << "5";
        QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << "2024-02-29";
        QTest::newRow("large number without exponent") << QVariant(1.5e16) << "15000000000000000";
        QTest::newRow("small number without exponent") << QVariant(0.000025) << "0.000025";
        QTest::newRow("null") << QVariant() << "";
    }

    void storedFormsOfValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(ll::storedText(value), text);
    }

private:
    std::unique_ptr<FakeDialogService> m_dialogs;
};

QTEST_MAIN(tst_GridExport)
#include "tst_gridexport.moc"
