#include "support/data/Fixture.h"

#include "ui/Binding.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace ll;

class tst_Binding final : public QObject {
    Q_OBJECT
private slots:
    // Sources and binders are children of their window and die in the order they were made;
    // a binder must neither outlive its source nor reach it once it is gone.
    void aWindowClosesWithItsSourcesAndBindersInAnyOrder()
    {
        test::TempDatabase fixture(false);
        fixture.addEmployee("Ann", 10.7);
        auto *window = new QWidget;
        auto *rate = new QLineEdit(window);
        auto *source = new RecordSource("dtaEmp", window);
        source->setDatabase(fixture.shared());
        source->setQuery("SELECT * FROM Employee");
        source->refresh();
        QPointer<Binder> binder = new Binder(source);
        binder->bind(rate, "Emp_Rate");
        QCOMPARE(rate->text(), QString("10.7"));
        delete window; // the source goes first; its binder with it
        QVERIFY(binder.isNull());
    }

    void aSourceStoresWithoutABinderThatWasRemoved()
    {
        test::TempDatabase fixture(false);
        fixture.addEmployee("Ann", 10.7);
        QLineEdit rate;
        RecordSource source("dtaEmp");
        source.setDatabase(fixture.shared());
        source.setQuery("SELECT * FROM Employee");
        source.refresh();
        auto *binder = new Binder(&source);
        binder->bind(&rate, "Emp_Rate");
        rate.setText("2.675");
        source.edit();
        source.update();
        QCOMPARE(source.value("Emp_Rate").value<Money>(), Money::fromUnits(26750));

        delete binder;
        rate.setText("99");
        source.edit();
        source.setValue("Emp_Name", "Ann Lee");
        source.update();
        QCOMPARE(source.value("Emp_Rate").value<Money>(), Money::fromUnits(26750));
        QCOMPARE(fixture.value("SELECT Emp_Name FROM Employee").toString(), QString("Ann Lee"));
    }
};

QTEST_MAIN(tst_Binding)
#include "tst_binding.moc"
