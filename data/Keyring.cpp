#include "Keyring.h"

#include "Server.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

namespace ll::keyring {

namespace {

const QString kService = QStringLiteral("Ledgerline");

std::atomic<int> g_timeoutMs{5000};

// QtKeychain answers through the event loop of the thread that started a job. A thread of
// its own keeps the caller (the interface thread, while a window loads) out of a nested
// event loop, and lets it stop waiting when the keyring does not answer.
struct Worker {
    QThread thread;
    QObject *context = nullptr; // lives in `thread`; parent of every job
};

QMutex g_workerMutex;
Worker *g_worker = nullptr;

void stopWorker()
{
    const QMutexLocker locker(&g_workerMutex);
    if (!g_worker)
        return;
    g_worker->thread.quit();
    g_worker->thread.wait();
    delete g_worker;
    g_worker = nullptr;
}

QObject *workerContext()
{
    const QMutexLocker locker(&g_workerMutex);
    if (!g_worker) {
        g_worker = new Worker;
        g_worker->thread.setObjectName(QStringLiteral("keyring"));
        g_worker->context = new QObject;
        g_worker->context->moveToThread(&g_worker->thread);
        // Jobs that never answered go with it, inside their own thread.
        QObject::connect(&g_worker->thread, &QThread::finished, g_worker->context, &QObject::deleteLater);
        g_worker->thread.start();
        // Ended with the application, while Qt can still stop a thread cleanly.
        qAddPostRoutine(stopWorker);
    }
    return g_worker->context;
}

struct Answer {
    QSemaphore done;
    QKeychain::Error error = QKeychain::OtherError;
    QString secret;
};

// Runs a job made by `make` on the keyring thread and waits for its end; null when the
// keyring did not answer in time (the job still ends on its own, into nothing).
template <class Make>
std::shared_ptr<Answer> run(Make make)
{
    auto answer = std::make_shared<Answer>();
    QObject *context = workerContext();
    QMetaObject::invokeMethod(context, [context, answer, make] {
        QKeychain::Job *job = make(context);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job *finished) {
            answer->error = finished->error();
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                answer->secret = read->textData();
            answer->done.release();
        });
        job->start();
    }, Qt::QueuedConnection);
    if (!answer->done.tryAcquire(1, g_timeoutMs.load()))
        return nullptr;
    return answer;
}

} // namespace

QString entryName(const QString &location)
{
    if (server::isAddress(location))
        return QStringLiteral("server ") + server::withoutPassword(location.trimmed());
    const QFileInfo info(location);
    const QString canonical = info.canonicalFilePath();
    return QStringLiteral("file ") + (canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

Entry read(const QString &location)
{
    const QString name = entryName(location);
    const auto answer = run([name](QObject *parent) {
        auto *job = new QKeychain::ReadPasswordJob(kService, parent);
        job->setKey(name);
        return job;
    });
    if (!answer)
        return {};
    switch (answer->error) {
    case QKeychain::NoError:
        return {Status::Found, answer->secret};
    case QKeychain::EntryNotFound:
        return {Status::Absent, {}};
    default:
        return {};
    }
}

bool store(const QString &location, const QString &secret, QString *why)
{
    const QString name = entryName(location);
    const auto answer = run([name, secret](QObject *parent) {
        auto *job = new QKeychain::WritePasswordJob(kService, parent);
        job->setKey(name);
        job->setTextData(secret);
        return job;
    });
    if (answer && answer->error == QKeychain::NoError)
        return true;
    if (why)
        *why = !answer ? QStringLiteral("the desktop keyring did not answer")
               : answer->error == QKeychain::AccessDeniedByUser || answer->error == QKeychain::AccessDenied
               ? QStringLiteral("the desktop keyring refused it")
               : QStringLiteral("no desktop keyring is available");
    return false;
}

bool remove(const QString &location)
{
    const QString name = entryName(location);
    const auto answer = run([name](QObject *parent) {
        auto *job = new QKeychain::DeletePasswordJob(kService, parent);
        job->setKey(name);
        return job;
    });
    return answer && (answer->error == QKeychain::NoError || answer->error == QKeychain::EntryNotFound);
}

int timeoutMs()
{
    return g_timeoutMs.load();
}

void setTimeoutMs(int ms)
{
    g_timeoutMs.store(ms);
}

} // namespace ll::keyring
