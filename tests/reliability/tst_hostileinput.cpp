#include "ChildMain.h"
#include "Fuzz.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

using ll::rel::Reader;

Q_DECLARE_METATYPE(ll::rel::Reader)

// Seeded hostile input for a few seconds per reader; the seed is printed so that a failure
// can be run again. A crash, a sanitizer report or a hang ends the test.
class tst_HostileInput final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void aReaderSurvivesHostileInputAndItsAnswersReadBack_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<double>("seconds");
        QTest::newRow("query dialect") << Reader::Dialect << 4.0;
        QTest::newRow("date reader") << Reader::Dates << 4.0;
        QTest::newRow("money reader") << Reader::Money << 4.0;
        QTest::newRow("open path") << Reader::OpenPath << 12.0;
        QTest::newRow("help file") << Reader::HelpFile << 8.0;
    }
    void aReaderSurvivesHostileInputAndItsAnswersReadBack()
    {
        QFETCH(Reader, reader);
        QFETCH(double, seconds);
        QTemporaryDir folder;
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        const ll::rel::FuzzResult r = ll::rel::fuzz(reader, seconds, seed, folder.path());
        for (const QString &problem : r.problems)
            qWarning("%s", qPrintable(problem));
        QVERIFY(r.inputs > 0);
        QCOMPARE(r.failures, 0L);
    }
};

LL_RELIABILITY_TEST_MAIN(tst_HostileInput)
#include "tst_hostileinput.moc"
