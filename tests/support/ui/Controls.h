#pragma once

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

// Driving real windows in tests by their controls' design names.
namespace ll::test {

template <class T> T *child(QWidget *window, const QString &name)
{
    T *found = window ? window->findChild<T *>(name) : nullptr;
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

inline QLineEdit *field(QWidget *w, const QString &name) { return child<QLineEdit>(w, name); }
inline QPushButton *button(QWidget *w, const QString &name) { return child<QPushButton>(w, name); }

// Clicks a button a user could click: visible and enabled.
inline void press(QPushButton *b)
{
    QVERIFY2(b->isVisible() && b->isEnabled(), qPrintable(b->objectName()));
    QTest::mouseClick(b, Qt::LeftButton);
}

inline void type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// The texts a grid shows in one column, top to bottom.
inline QStringList gridColumn(QWidget *window, const QString &grid, int column)
{
    auto *view = child<QTableView>(window, grid);
    QStringList values;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        values << view->model()->index(r, column).data().toString();
    return values;
}

inline void selectRow(QWidget *window, const QString &grid, int row)
{
    auto *view = child<QTableView>(window, grid);
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

// Lets windows that closed themselves go, so the registry opens fresh ones.
inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace ll::test
