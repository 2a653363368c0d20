#pragma once

#include "data/Money.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace ll::jobcard {

// The project card's rules that are not about widgets: when its buttons may be used, and the
// rows and columns it writes from what was entered.

// Enabling rules: a button is usable once every text it needs is non-empty.
bool canSave(const QString &code, const QString &name, const QString &client, const QString &leader,
             const QString &quotedHours);
bool canAddTask(const QString &employee, const QString &hours, const QString &rate, const QString &step,
                const QString &task);
bool canAddMaterial(const QString &material, const QString &number);
// A task row is deletable when it names an employee, a material row when it names a material.
bool canDeleteRow(const QVariant &namedValue);

// The row builders return each value already in its column's kind (an amount as Money), so
// a value that cannot be stored is refused before anything is written: they throw
// DbError(DataType) for it, an amount outside the range included. Job_ID is not among the
// columns; the card gives its own number.

struct TaskEntry {
    QString step;
    QString task;
    QString employee;
    QString rate;
    QString hours;
    QDate date;
    QString client;  // copied when the task is added
    QString project; // likewise
};
// The Job_Task columns of an added task. Sub_Total is rate x hours multiplied as floating
// point numbers and converted to an amount once, rounded at the fourth decimal.
QVariantMap taskRow(const TaskEntry &entry);

struct MaterialEntry {
    QString description; // as chosen in the list
    QString number;
    // Of the chosen Materials row.
    QVariant code;
    QVariant supplier;
    QVariant location;
    QVariant unitSalePrice;
};
// The Job_Materials columns of an added material: priced at the sale price, SubCost being
// number x price converted once like a task's subtotal.
QVariantMap materialRow(const MaterialEntry &entry);

struct ProjectEntry {
    QString code;
    QString name;
    QString leader;
    QString client;
    QDate start;
    QDate end;
    QString quotedHours;
    // The totals as shown; each is stored as the amount its text reads back as (0 when it
    // cannot be read).
    QString labourTotal;
    QString materialsTotal;
    QString projectTotal;
};
// The Job columns both Save buttons write. A labour and materials total whose sum leaves the
// range is refused like any amount out of range.
QVariantMap projectColumns(const ProjectEntry &entry);

// Whether a row of `amount` may join a card: the sum it joins (labour for a task, materials
// for a material) and that sum plus the other must stay within the range of an amount, or
// the card could neither show nor save its totals.
bool fitsTheCard(Money ownSum, Money otherSum, Money amount);

} // namespace ll::jobcard
