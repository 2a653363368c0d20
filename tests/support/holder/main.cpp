// Another user's Ledgerline, as far as a database can tell: a process of its own that opens
// the database at a location and keeps it open until its standard input closes or it is
// killed. The tests start it (through test::OtherProgram) to be the second user.
//
//   ll-test-holder <location> open    the database open, as any window holds it
//   ll-test-holder <location> card    also an unsaved project card's task and material
//   ll-test-holder <location> alone   the database to itself, as a compaction holds it
//
// It prints "ready" (with the card's provisional number after it) once it holds what was
// asked, or "refused: <why>" and ends with status 1.
#include "data/Database.h"
#include "data/Keys.h"
#include "data/Presence.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

using namespace ll;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString location = args.at(1);
    const QString mode = args.at(2);
    const auto refuse = [](const QString &why) {
        std::printf("refused: %s\n", qPrintable(why));
        std::fflush(stdout);
        return 1;
    };

    QString why;
    const std::shared_ptr<Database> db = keys::open(location, nullptr, &why);
    if (!db)
        return refuse(why);
    std::unique_ptr<presence::Exclusive> alone;
    QString ready = QStringLiteral("ready");
    try {
        if (mode == QLatin1String("alone")) {
            alone = std::make_unique<presence::Exclusive>(db->presenceMark());
            if (!alone->ok())
                return refuse(QStringLiteral("another program has the database open"));
        } else if (mode == QLatin1String("card")) {
            const qint64 draft = db->reserveProvisionalNumber();
            Transaction transaction(*db);
            db->execute(QStringLiteral("INSERT INTO Job_Task (Job_ID, Step, Task) VALUES (?, 1, 'Typed, not saved')"),
                        {draft});
            db->execute(QStringLiteral("INSERT INTO Job_Materials (Job_ID, MaterialCode, MaterialDesc) "
                                       "VALUES (?, 'NL', 'Nails')"),
                        {draft});
            transaction.commit();
            ready += QStringLiteral(" %1").arg(draft);
        } else if (mode != QLatin1String("open")) {
            return 2;
        }
    } catch (const DbError &e) {
        return refuse(e.message());
    }
    std::printf("%s\n", qPrintable(ready));
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
