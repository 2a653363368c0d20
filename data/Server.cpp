#include "Server.h"

#include "Libpq.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <atomic>
#include <algorithm>
#include <vector>

namespace ll::server {

namespace {

// The keywords libpq knows, with the environment variable each falls back to.
const QHash<QByteArray, QByteArray> &knownKeywords()
{
    static const QHash<QByteArray, QByteArray> keywords = [] {
        QHash<QByteArray, QByteArray> out;
        // Without the library no keyword is known: the text is then read as a file's name.
        if (!libpq::load())
            return out;
        PQconninfoOption *defaults = pq().PQconndefaults();
        for (PQconninfoOption *o = defaults; o && o->keyword; ++o)
            out.insert(o->keyword, o->envvar ? QByteArray(o->envvar) : QByteArray());
        pq().PQconninfoFree(defaults);
        return out;
    }();
    return keywords;
}

bool isUri(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// Percent-decoded until nothing changes: a keyword encoded twice is still found.
QString fullyDecoded(QString text)
{
    for (int round = 0; round < 4; ++round) {
        const QString decoded = QUrl::fromPercentEncoding(text.toUtf8());
        if (decoded == text)
            break;
        text = decoded;
    }
    return text;
}

bool isSocket(const QByteArray &host)
{
    return host.isEmpty() || host.startsWith('/') || host.startsWith('@');
}

// Options libpq reads for a connection, in libpq's order.
using Options = std::vector<std::pair<QByteArray, QByteArray>>;

// One address as libpq parses it, and what the program makes of it.
struct Parsed {
    bool readable = false;
    bool password = false; // a password is, or may be, written into it
    QString problem;
    QString shown;
    Options options;

    QByteArray value(const char *key) const
    {
        for (const auto &[k, v] : options)
            if (k == key)
                return v;
        return {};
    }
    bool has(const char *key) const
    {
        for (const auto &option : options)
            if (option.first == key)
                return true;
        return false;
    }
};

// A URI that may carry a password libpq does not read as one: a raw '@' or '/' in it makes
// libpq take the password's end for a host, a port or a database name. That is a second '@'
// before the query, or an '@' after the first '/' when a ':' comes before that '/'. Told as
// a password, and shown by its scheme only.
bool mayHideAPassword(const QString &uri)
{
    const QString rest = uri.mid(uri.indexOf(QLatin1String("://")) + 3);
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    QString path = slash < 0 ? QString() : rest.mid(slash);
    path.truncate(path.indexOf(QLatin1Char('?')) < 0 ? path.size() : path.indexOf(QLatin1Char('?')));
    const qsizetype ats = authority.count(QLatin1Char('@')) + path.count(QLatin1Char('@'));
    return ats > 1 || (path.contains(QLatin1Char('@')) && authority.contains(QLatin1Char(':')));
}

QString encoded(const QByteArray &value, const QByteArray &keep = "/")
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(value), keep));
}

QString shownAsUri(const QString &scheme, const Options &options)
{
    const auto find = [&options](const char *key) {
        for (const auto &[k, v] : options)
            if (k == key)
                return v;
        return QByteArray();
    };
    const QByteArrayList hosts = find("host").isEmpty() ? QByteArrayList() : find("host").split(',');
    const QByteArrayList ports = find("port").isEmpty() ? QByteArrayList() : find("port").split(',');
    bool inAuthority = !hosts.isEmpty() && (ports.isEmpty() || ports.size() == hosts.size() || ports.size() == 1);
    for (const QByteArray &host : hosts)
        inAuthority = inAuthority && !isSocket(host);
    QString authority;
    if (inAuthority) {
        if (!find("user").isEmpty())
            authority = encoded(find("user"), "") + QLatin1Char('@');
        QStringList parts;
        for (int i = 0; i < hosts.size(); ++i) {
            QString part = hosts.at(i).contains(':') ? QStringLiteral("[%1]").arg(QString::fromUtf8(hosts.at(i)))
                                                     : encoded(hosts.at(i), "");
            const QByteArray port = ports.size() == hosts.size() ? ports.at(i) : QByteArray();
            if (!port.isEmpty())
                part += QLatin1Char(':') + encoded(port, "");
            parts << part;
        }
        authority += parts.join(QLatin1Char(','));
    }
    QString out = scheme + QStringLiteral("://") + authority;
    if (options.end() != std::find_if(options.begin(), options.end(), [](const auto &o) { return o.first == "dbname"; }))
        out += QLatin1Char('/') + encoded(find("dbname"), "");
    QStringList query;
    for (const auto &[key, value] : options) {
        if (key == "dbname" || (inAuthority && (key == "host" || key == "user" || (key == "port" && ports.size() == hosts.size()))))
            continue;
        query << QString::fromLatin1(key) + QLatin1Char('=') + encoded(value, "/:,");
    }
    if (!query.isEmpty())
        out += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return out;
}

QString shownAsKeywords(const Options &options)
{
    QStringList parts;
    for (const auto &[key, value] : options) {
        QString v = QString::fromUtf8(value);
        if (v.isEmpty() || v.contains(QLatin1Char(' ')) || v.contains(QLatin1Char('\'')) || v.contains(QLatin1Char('\\'))) {
            v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
            v = QLatin1Char('\'') + v + QLatin1Char('\'');
        }
        parts << QString::fromLatin1(key) + QLatin1Char('=') + v;
    }
    return parts.join(QLatin1Char(' '));
}

Parsed parse(const QString &address)
{
    Parsed p;
    const QString text = address.trimmed();
    const bool uri = isUri(text);
    const QString scheme = uri ? text.left(text.indexOf(QLatin1Char(':'))).toLower() : QString();
    const QString decoded = fullyDecoded(text);
    // An address that cannot be read is shown only when nothing in it can be a password.
    const bool quiet = !decoded.contains(QLatin1Char('@')) && !decoded.contains(QLatin1String("password"), Qt::CaseInsensitive);
    const QString shownUnread = quiet ? text : (uri ? scheme + QStringLiteral("://…") : QStringLiteral("…"));
    QString missing;
    if (!libpq::load(&missing)) {
        p.shown = shownUnread;
        p.problem = missing;
        return p;
    }
    char *error = nullptr;
    PQconninfoOption *parsed = pq().PQconninfoParse(text.toUtf8().constData(), &error);
    if (!parsed) {
        // libpq's reason quotes the address.
        const QString why = error ? QString::fromUtf8(error).trimmed() : QString();
        pq().PQfreemem(error);
        p.shown = shownUnread;
        p.problem = quiet && !why.isEmpty()
            ? QStringLiteral("The database server address %1 cannot be read: %2").arg(p.shown, why)
            : QStringLiteral("The database server address %1 cannot be read. The rest of it is not shown, since it "
                             "may hold a password; check its form (postgresql://user@host/database).").arg(p.shown);
        p.password = !quiet;
        return p;
    }
    p.readable = true;
    Options kept;
    for (PQconninfoOption *o = parsed; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QByteArray key(o->keyword);
        if (key == "password" || key == "sslpassword") {
            p.password = true;
            continue;
        }
        p.options.emplace_back(key, QByteArray(o->val));
        kept.emplace_back(key, QByteArray(o->val));
    }
    pq().PQconninfoFree(parsed);
    if (uri && mayHideAPassword(text)) {
        p.password = true;
        p.shown = scheme + QStringLiteral("://…");
        p.problem = QStringLiteral("The database server address %1 seems to hold a password: its user part has a ':' "
                                   "before an '@'. Ledgerline never keeps a password in an address; put it in "
                                   "~/.pgpass or a service file. An '@' that belongs to a name is written %40.")
                        .arg(p.shown);
        return p;
    }
    p.shown = uri ? shownAsUri(scheme, kept) : shownAsKeywords(kept);
    if (p.password)
        p.problem = QStringLiteral("The database server address %1 holds a password. Ledgerline never keeps a password "
                                   "in an address, where it would stay readable in the settings file: put it in "
                                   "~/.pgpass or a service file, as libpq reads them, and take it out of the address.")
                        .arg(p.shown);
    return p;
}

// The hosts the connection goes to: the address's, else the environment's, else this computer's socket.
bool overNetwork(const Parsed &p)
{
    QByteArray hosts = p.value("host");
    QByteArray addresses = p.value("hostaddr");
    if (hosts.isEmpty() && addresses.isEmpty()) {
        hosts = qgetenv("PGHOST");
        addresses = qgetenv("PGHOSTADDR");
    }
    if (!addresses.isEmpty())
        return true;
    for (const QByteArray &host : hosts.split(','))
        if (!isSocket(host))
            return true;
    return false;
}

std::atomic<int> g_answerBoundMs{20000};

QMutex g_passwordsMutex;
QHash<QString, QString> g_passwords; // by the address as shown, without any password

QByteArray typedPassword(const Parsed &p)
{
    const QMutexLocker locker(&g_passwordsMutex);
    return g_passwords.value(p.shown).toUtf8();
}

// The keywords and values of one connection, kept alive while libpq reads them.
struct ConnectParams {
    // A ping only asks whether a server answers at all: whatever its encryption.
    ConnectParams(const Parsed &p, int connectTimeoutSeconds, bool ping = false)
    {
        for (const auto &option : p.options)
            if (!ping || option.first != "sslmode")
                options.push_back(option);
        if (ping)
            options.emplace_back("sslmode", "prefer");
        // What the address says wins, and so does the environment variable libpq reads for it.
        const auto add = [this](const char *key, const QByteArray &value) {
            const QByteArray env = knownKeywords().value(key);
            const bool given = std::any_of(options.begin(), options.end(), [key](const auto &o) { return o.first == key; });
            if (given || (!env.isEmpty() && !qEnvironmentVariableIsEmpty(env.constData())))
                return false;
            options.emplace_back(key, value);
            return true;
        };
        add("connect_timeout", QByteArray::number(connectTimeoutSeconds));
        add("fallback_application_name", "Ledgerline");
        // A server that vanishes without a word (a VPN that drops, a machine switched off) is
        // noticed within 10 + 3 x 5 seconds when idle, and within 25 seconds when data waits
        // for its acknowledgement, instead of when the operating system gives up.
        add("keepalives", "1");
        add("keepalives_idle", "10");
        add("keepalives_interval", "5");
        add("keepalives_count", "3");
        add("tcp_user_timeout", "25000");
        // Over a network the server proves who it is, as libpq's own advice has it; a service
        // file, being the administrator's, says so for itself.
        if (overNetwork(p) && !p.has("service") && qEnvironmentVariableIsEmpty("PGSERVICE"))
            verifyAdded = add("sslmode", "verify-full");
        // A password the user gave this session is only ever set after what libpq's own places
        // hold was refused, so it comes before them.
        if (!ping)
            if (const QByteArray typed = typedPassword(p); !typed.isEmpty())
                options.emplace_back("password", typed);
        for (const auto &[key, value] : options) {
            keys.push_back(key.constData());
            values.push_back(value.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
    }
    Options options;
    std::vector<const char *> keys;
    std::vector<const char *> values;
    bool verifyAdded = false;
};

} // namespace

bool isAddress(const QString &location)
{
    const QString l = location.trimmed();
    if (isUri(l))
        return true;
    // keyword=value, beginning with a keyword libpq knows: no file path starts that way.
    static const QRegularExpression keyword(QStringLiteral("^([A-Za-z_]+)\\s*="));
    const auto match = keyword.match(l);
    return match.hasMatch() && knownKeywords().contains(match.captured(1).toLatin1());
}

QString withoutPassword(const QString &address)
{
    return parse(address).shown;
}

QString shownLocation(const QString &location)
{
    if (isAddress(location))
        return withoutPassword(location);
    // Any other URI-like text loses what could be a user's password before its host.
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#]*@"));
    QString shown = location;
    shown.replace(userInfo, QStringLiteral("\\1…@"));
    return shown;
}

QString unusable(const QString &address)
{
    return parse(address).problem;
}

bool answers(const QString &address)
{
    const Parsed p = parse(address);
    if (!p.problem.isEmpty())
        return false;
    const ConnectParams params(p, 10, true);
    return pq().PQpingParams(params.keys.data(), params.values.data(), 0) == PQPING_OK;
}

pg_conn *connect(const QString &address, int connectTimeoutSeconds)
{
    const Parsed p = parse(address);
    if (!p.problem.isEmpty())
        return nullptr;
    const ConnectParams params(p, connectTimeoutSeconds);
    // expand_dbname off: the address was read above, and a database name is only a name.
    PGconn *conn = pq().PQconnectdbParams(params.keys.data(), params.values.data(), 0);
    if (conn && pq().PQstatus(conn) == CONNECTION_OK) {
        pq().PQsetClientEncoding(conn, "UTF8");
        // The server's notices (a ROLLBACK with nothing to undo) are not the user's to read.
        pq().PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    }
    return conn;
}

QString connectFailure(const QString &address, pg_conn *conn, bool *answered)
{
    const Parsed p = parse(address);
    if (answered)
        *answered = true;
    if (!p.problem.isEmpty())
        return p.problem;
    const QString why = conn ? QString::fromUtf8(pq().PQerrorMessage(conn)).trimmed() : QStringLiteral("out of memory");
    // A short second look: a server that did not answer the first time rarely does now.
    const ConnectParams params(p, 2);
    const ConnectParams ping(p, 2, true);
    if (pq().PQpingParams(ping.keys.data(), ping.values.data(), 0) == PQPING_NO_RESPONSE) {
        if (answered)
            *answered = false;
        return QStringLiteral("The database server %1 does not answer: %2").arg(p.shown, why);
    }
    QString text = QStringLiteral("The database server %1 refused the connection: %2").arg(p.shown, why);
    if (params.verifyAdded && (why.contains(QLatin1String("SSL"), Qt::CaseInsensitive)
                               || why.contains(QLatin1String("certificate"), Qt::CaseInsensitive)))
        text += QStringLiteral("\n\nLedgerline asks a server it reaches over the network to prove who it is "
                               "(sslmode=verify-full): the server needs a certificate, and this computer the "
                               "certificate of the authority that signed it, in ~/.postgresql/root.crt or named "
                               "with sslrootcert= in the address.");
    return text;
}

QString securityNotice(pg_conn *conn)
{
    if (!conn || pq().PQstatus(conn) != CONNECTION_OK)
        return {};
    sockaddr_storage local {};
    socklen_t size = sizeof local;
    if (::getsockname(pq().PQsocket(conn), reinterpret_cast<sockaddr *>(&local), &size) != 0 || local.ss_family == AF_UNIX)
        return {};
    const QString host = QString::fromUtf8(pq().PQhost(conn));
    if (!pq().PQsslInUse(conn))
        return QStringLiteral("The connection to the database server %1 is not encrypted: everything read and "
                              "saved crosses the network as plain text, and the server's identity is not checked. "
                              "Ask your administrator to set up TLS on the server; the address then asks for "
                              "sslmode=verify-full.").arg(host);
    QByteArray mode;
    PQconninfoOption *used = pq().PQconninfo(conn);
    for (PQconninfoOption *o = used; o && o->keyword; ++o)
        if (qstrcmp(o->keyword, "sslmode") == 0 && o->val)
            mode = o->val;
    pq().PQconninfoFree(used);
    if (mode == "verify-full")
        return {};
    return QStringLiteral("The connection to the database server %1 is encrypted, but the server's identity is not "
                          "checked (sslmode=%2): another machine could pose as the server. Ask your administrator "
                          "for the certificate of the authority that signed the server's certificate, and use "
                          "sslmode=verify-full.").arg(host, QString::fromLatin1(mode));
}

Answer awaitAnswer(pg_conn *conn, int silenceMs)
{
    // Input is also taken in between, in short steps: over TLS part of an answer can wait
    // inside the encryption layer, where the socket does not show it.
    QElapsedTimer quiet;
    quiet.start();
    while (pq().PQisBusy(conn)) {
        const qint64 left = silenceMs - quiet.elapsed();
        if (left <= 0)
            return Answer::Silent;
        pollfd socket{pq().PQsocket(conn), POLLIN, 0};
        const int ready = ::poll(&socket, 1, int(std::min<qint64>(left, 100)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Answer::Broken;
        if (ready > 0)
            quiet.restart();
        if (!pq().PQconsumeInput(conn))
            return Answer::Broken;
    }
    return Answer::Ready;
}

int answerBoundMs()
{
    return g_answerBoundMs.load();
}

void setAnswerBoundMs(int ms)
{
    g_answerBoundMs.store(ms);
}

void setSessionPassword(const QString &address, const QString &password)
{
    const QString shown = withoutPassword(address);
    const QMutexLocker locker(&g_passwordsMutex);
    if (password.isEmpty())
        g_passwords.remove(shown);
    else
        g_passwords.insert(shown, password);
}

QString sessionPassword(const QString &address)
{
    const QString shown = withoutPassword(address);
    const QMutexLocker locker(&g_passwordsMutex);
    return g_passwords.value(shown);
}

void forgetSessionPasswords()
{
    const QMutexLocker locker(&g_passwordsMutex);
    g_passwords.clear();
}

} // namespace ll::server
