#include "Fixture.h"

#include "data/Settings.h"

#include <QTest>

namespace ll::test {

TempDatabase::TempDatabase(bool configure, const QString &fileName)
{
    m_path = m_dir.filePath(fileName);
    QString message;
    m_db = Database::create(m_path, settings::databasePassword(), &message);
    if (!m_db)
        qFatal("cannot create the test database: %s", qPrintable(message));
    if (configure)
        settings::setDatabaseLocation(m_path);
}

TempDatabase::~TempDatabase() = default;

std::shared_ptr<Database> TempDatabase::openAnother() const
{
    return Database::open(m_path, settings::databasePassword());
}

qint64 TempDatabase::addClient(const QString &code, const QString &name)
{
    m_db->execute(QStringLiteral("INSERT INTO Client (Code, Client) VALUES (?, ?)"), {code, name});
    return scalar(QStringLiteral("SELECT MAX (ID) AS M FROM Client"));
}

qint64 TempDatabase::addEmployee(const QString &name, double rate)
{
    m_db->execute(QStringLiteral("INSERT INTO Employee (Emp_Name, Emp_Rate) VALUES (?, ?)"),
                  {name, rate});
    return scalar(QStringLiteral("SELECT MAX (ID) AS M FROM Employee"));
}

void TempDatabase::addMaterial(const QString &code, const QString &material, double purchase, double percent,
                               double sale, const QString &supplier, const QString &location)
{
    m_db->execute(QStringLiteral("INSERT INTO Materials (Code, Material, Unit_Purchase_Price, Pcent, Unit_Sale_Price, "
                                 "Supplier, Location) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {code, material, purchase, percent, sale, supplier,
                   location});
}

qint64 TempDatabase::scalar(const QString &jetSql, const QVariantList &params)
{
    return value(jetSql, params).toLongLong();
}

QVariant TempDatabase::value(const QString &jetSql, const QVariantList &params)
{
    const ResultSet r = m_db->query(jetSql, params);
    return r.rows.isEmpty() || r.rows.first().isEmpty() ? QVariant() : r.rows.first().first();
}

} // namespace ll::test
