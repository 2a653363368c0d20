#include "support/data/Fixture.h"

#include "data/Dialect.h"
#include "data/Progress.h"
#include "data/Salvage.h"
#include "data/SampleData.h"
#include "data/Schema.h"
#include "data/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

using namespace ll;

namespace {

constexpr qint64 kPageSize = 4096;

// Every row of every table, by table and key, as text.
using Rows = QMap<QString, QMap<qint64, QString>>;

Rows rowsOf(Database &db)
{
    Rows rows;
    for (const QString &table : schema::tableNames()) {
        const QString key = schema::keyOf(table);
        const ResultSet set = db.query(QStringLiteral("SELECT * FROM %1").arg(table));
        const int k = set.columnIndex(key);
        for (const auto &row : set.rows) {
            QStringList values;
            for (const QVariant &v : row)
                values << v.toString();
            rows[table].insert(row.at(k).toLongLong(), values.join('|'));
        }
    }
    return rows;
}

QByteArray hashOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

using Page = test::PageInfo;

// A file whose tables fill many pages: the sample, a long log (with notes long enough that
// its tree has pages between its root and its leaves) and its materials used.
class Sample final {
public:
    Sample() : fixture(false)
    {
        Database &db = fixture.db();
        fillSampleData(db);
        Transaction transaction(db);
        db.executeNative("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                         "INSERT INTO Job_Log (Job_ID, Job, Client, Employee, Task, S_Date, Hours, Est_JobCost, Notes) "
                         "SELECT 1 + i % 3, 'Project', 'Client ' || (i % 7), 'Employee ' || (i % 5), 'Task ' || i, "
                         "date('2021-01-01', '+' || (i % 900) || ' days'), 1.25, 100000 + i, "
                         "'Notes ' || i || ' ' || hex(randomblob(150)) FROM n");
        db.executeNative("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                         "INSERT INTO Job_Log_Mat (Job_ID, Task_ID, MaterialCode, MaterialDesc, Number, UnitCost, SubCost) "
                         "SELECT 1, 100 + i, 'M-' || (i % 8), 'Material ' || (i % 8), 2, 12345, 24690 FROM n");
        // Placeholder rows of a window that never saved: they stay behind.
        db.execute("INSERT INTO Job_Task (Job_ID, Step, Task) VALUES (-5, 1, 'Never saved')");
        transaction.commit();
        rows = rowsOf(db);
        rows["Job_Task"].remove(db.query("SELECT Task_ID FROM Job_Task WHERE Job_ID = -5").rows.first().first().toLongLong());
        fixture.disconnect();
        pages = test::pagesOfFile(fixture.path());
    }

    QList<Page> pagesOf(const QString &name, const QString &type) const
    {
        QList<Page> found;
        for (const Page &p : pages)
            if (p.name == name && p.type == type && p.path != "/")
                found << p;
        return found;
    }
    // The rows a damaged page takes with it: a leaf's own, everything under an interior page.
    qint64 rowsUnder(const Page &damaged) const
    {
        if (!schema::tableNames().contains(damaged.name))
            return 0;
        qint64 lost = 0;
        for (const Page &p : pages)
            if (p.name == damaged.name && p.type == "leaf" && p.path.startsWith(damaged.path))
                lost += p.cells;
        return lost;
    }

    test::TempDatabase fixture;
    Rows rows;
    QList<Page> pages;
};

QList<Page> pick(const QList<Page> &from, int count)
{
    QList<Page> chosen;
    QList<Page> left = from;
    while (chosen.size() < count && !left.isEmpty())
        chosen << left.takeAt(QRandomGenerator::global()->bounded(int(left.size())));
    return chosen;
}

void writePage(const QString &path, qint64 page, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * kPageSize) || file.write(bytes) != kPageSize)
        qFatal("cannot damage %s", qPrintable(path));
}

QByteArray readPage(const QString &path, qint64 page)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek((page - 1) * kPageSize))
        qFatal("cannot read %s", qPrintable(path));
    return file.read(kPageSize);
}

} // namespace

class tst_Salvage final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!test::testServer().isEmpty())
            QSKIP("on a database server: a server keeps its own pages; salvage reads damaged files");
    }

    void everyRowOnAnUndamagedPageIsRescuedAndTheDamagedFileStaysAsItWas_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("random bytes over a page of the log") << "random leaf";
        QTest::newRow("zeros over a page of the log and one of the materials used") << "zero leaves";
        QTest::newRow("a page under the log's root, and all below it") << "interior";
        QTest::newRow("the page under the log's root that leads to its lowest keys") << "first interior";
        QTest::newRow("a page of the log put in another's place") << "moved";
        QTest::newRow("random bytes over pages of two tables and an index") << "scattered";
        QTest::newRow("an index page alone") << "index";
    }

    void everyRowOnAnUndamagedPageIsRescuedAndTheDamagedFileStaysAsItWas()
    {
        QFETCH(QString, pattern);
        Sample sample;
        const QString path = sample.fixture.path();
        QList<Page> damaged;
        const auto random = [](qint64) {
            QByteArray bytes(kPageSize, Qt::Uninitialized);
            for (char &b : bytes)
                b = char(QRandomGenerator::global()->generate());
            return bytes;
        };
        if (pattern == "random leaf") {
            damaged = pick(sample.pagesOf("Job_Log", "leaf"), 1);
            writePage(path, damaged.first().number, random(0));
        } else if (pattern == "zero leaves") {
            damaged = pick(sample.pagesOf("Job_Log", "leaf"), 1) + pick(sample.pagesOf("Job_Log_Mat", "leaf"), 1);
            for (const Page &p : damaged)
                writePage(path, p.number, QByteArray(kPageSize, '\0'));
        } else if (pattern == "interior") {
            damaged = pick(sample.pagesOf("Job_Log", "internal"), 1);
            QVERIFY2(!damaged.isEmpty(), "the log's tree has no page between its root and its leaves");
        } else if (pattern == "first interior") {
            for (const Page &p : sample.pagesOf("Job_Log", "internal"))
                if (p.path == "/000/")
                    damaged = {p};
        } else if (pattern == "moved") {
            const QList<Page> two = pick(sample.pagesOf("Job_Log", "leaf"), 2);
            damaged = {two.first()};
            writePage(path, two.first().number, readPage(path, two.last().number));
        } else if (pattern == "scattered") {
            for (const QString &table : schema::tableNames())
                damaged += pick(sample.pagesOf(table, "leaf"), table.startsWith("Job_Log") ? 2 : 0);
            damaged += pick(sample.pagesOf("Job_Log_S_Date", "leaf"), 1);
        } else if (pattern == "index") {
            damaged = pick(sample.pagesOf("Job_Log_S_Date", "leaf"), 1);
        }
        QVERIFY(!damaged.isEmpty());
        if (pattern == "interior" || pattern == "first interior" || pattern == "scattered" || pattern == "index")
            for (const Page &p : damaged)
                writePage(path, p.number, random(p.number));

        QMap<QString, qint64> expected;
        for (auto it = sample.rows.cbegin(); it != sample.rows.cend(); ++it)
            expected[it.key()] = it.value().size();
        for (const Page &p : damaged)
            expected[p.name] -= sample.rowsUnder(p);
        const QByteArray before = hashOf(path);
        const QString target = salvage::besideName(path);
        QCOMPARE(QFileInfo(target).fileName(), QString("Tallybook-salvaged.mdb"));

        Progress progress;
        const salvage::Result result = salvage::rescue(path, target, settings::databasePassword(), &progress);
        QVERIFY2(result.ok(), qPrintable(result.error));

        QCOMPARE(hashOf(path), before);
        const auto db = Database::open(target, settings::databasePassword());
        QVERIFY(db);
        QCOMPARE(db->dialect().integrityProblems(*db), QStringList());
        const Rows rescued = rowsOf(*db);
        for (const salvage::Table &table : result.tables) {
            QCOMPARE(table.rows, expected.value(table.name));
            QCOMPARE(rescued.value(table.name).size(), expected.value(table.name));
            QCOMPARE(table.whole, expected.value(table.name) == sample.rows.value(table.name).size());
            // What came back is what was there, under the same keys.
            const auto &original = sample.rows.value(table.name);
            for (auto row = rescued.value(table.name).cbegin(); row != rescued.value(table.name).cend(); ++row)
                QCOMPARE(row.value(), original.value(row.key()));
        }
        // New rows take keys above every rescued one.
        db->execute("INSERT INTO Job_Log (Job_ID, Task) VALUES (1, 'After the rescue')");
        QCOMPARE(db->query("SELECT Task_ID FROM Job_Log WHERE Task = 'After the rescue'").rows.first().first().toLongLong(),
                 sample.rows.value("Job_Log").lastKey() + 1);
    }

    void aFileWhoseFirstPageIsDamagedGivesNoNewFile()
    {
        Sample sample;
        const QString path = sample.fixture.path();
        writePage(path, 1, QByteArray(kPageSize, '\x11'));
        const QByteArray before = hashOf(path);
        const QString target = salvage::besideName(path);

        const salvage::Result result = salvage::rescue(path, target, settings::databasePassword(), nullptr);
        QVERIFY(!result.ok());
        QVERIFY2(result.error.contains("Nothing can be read"), qPrintable(result.error));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(hashOf(path), before);
    }

    void theRescuedFileTakesTheDamagedOnesPlaceWhichStaysUnderAnotherName()
    {
        Sample sample;
        const QString path = sample.fixture.path();
        writePage(path, sample.pagesOf("Job_Log", "leaf").first().number, QByteArray(kPageSize, '\0'));
        const QByteArray damaged = hashOf(path);
        const QString target = salvage::besideName(path);
        QVERIFY(salvage::rescue(path, target, settings::databasePassword(), nullptr).ok());
        const QByteArray rescued = hashOf(target);

        const salvage::Used used = salvage::use(target, path, settings::databasePassword());
        QVERIFY2(used.ok(), qPrintable(used.error));
        QCOMPARE(QFileInfo(used.keptAs).fileName(), QString("Tallybook-damaged.mdb"));
        QCOMPARE(hashOf(used.keptAs), damaged);
        QCOMPARE(hashOf(path), rescued);
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(Database::open(path, settings::databasePassword()));
    }
};

QTEST_GUILESS_MAIN(tst_Salvage)
#include "tst_salvage.moc"
