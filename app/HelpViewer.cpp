#include "app/HelpViewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QStringDecoder>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtEndian>

#include <chm_lib.h>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ll {

namespace {

// Paths inside a help file are absolute ("/clients.htm"); links in pages and the contents are relative.
QString normalised(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

constexpr int kProbeMilliseconds = 20000;

int readUnit(chmFile *file, chmUnitInfo *unit, void *context)
{
    const quint64 fileSize = *static_cast<const quint64 *>(context);
    if (unit->length == 0 || unit->length > fileSize)
        return CHM_ENUMERATOR_CONTINUE;
    std::vector<unsigned char> bytes(unit->length);
    chm_retrieve_object(file, unit, bytes.data(), 0, LONGINT64(unit->length));
    return CHM_ENUMERATOR_CONTINUE;
}

// chmlib believes what a file says of itself: a damaged one can make it divide by zero or
// read past its buffers, which would end the program. So the whole file is first read in a
// child process, which a damaged file may end instead; only a file the child read through in
// good time is opened here.
bool readsWholeInAChild(const QString &path, qint64 size)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Quietly, and ended by the signal itself rather than by a handler of this process.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        for (const int signal : {SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGABRT})
            std::signal(signal, SIG_DFL);
        chmFile *file = chm_open(name.constData());
        if (!file)
            ::_exit(1);
        quint64 fileSize = quint64(size);
        chm_enumerate(file, CHM_ENUMERATE_ALL, readUnit, &fileSize);
        chm_close(file);
        ::_exit(0);
    }
    int status = 0;
    QElapsedTimer waited;
    waited.start();
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (waited.elapsed() > kProbeMilliseconds) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        QThread::msleep(2);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool opensOutside(const QUrl &url)
{
    static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    return kSchemes.contains(url.scheme().toLower());
}

QString decodeHtml(const QByteArray &bytes)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

} // namespace

HelpBrowser::HelpBrowser(HelpViewer *viewer) : QTextBrowser(viewer), m_viewer(viewer) {}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    if (name.scheme() != QLatin1String(HelpViewer::kScheme))
        return QTextBrowser::loadResource(type, name);
    const QByteArray bytes = m_viewer->readEntry(name.path());
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return bytes.isEmpty() ? QVariant() : QVariant(decodeHtml(bytes));
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

HelpViewer::HelpViewer(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Ledgerline Help"));
    resize(900, 640);

    treContents = new QTreeWidget;
    treContents->setObjectName(QStringLiteral("treContents"));
    treContents->setHeaderHidden(true);
    txtPage = new HelpBrowser(this);
    txtPage->setObjectName(QStringLiteral("txtPage"));
    // Links are followed here so that a page never leaves the help file by accident.
    txtPage->setOpenLinks(false);
    lblMessage = new QLabel;
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->hide();

    auto *splitter = new QSplitter;
    splitter->addWidget(treContents);
    splitter->addWidget(txtPage);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({240, 660});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblMessage);
    layout->addWidget(splitter, 1);

    connect(txtPage, &QTextBrowser::anchorClicked, this, &HelpViewer::followLink);
    connect(treContents, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item && !item->data(0, Qt::UserRole).toString().isEmpty()
            && item->data(0, Qt::UserRole).toString() != currentTopic())
            showTopic(item->data(0, Qt::UserRole).toString());
    });
}

HelpViewer::~HelpViewer()
{
    closeFile();
}

void HelpViewer::closeFile()
{
    if (m_file)
        chm_close(m_file);
    m_file = nullptr;
    m_defaultTopic.clear();
    m_contentsFile.clear();
    treContents->clear();
}

QUrl HelpViewer::topicUrl(const QString &pathInFile)
{
    QUrl url;
    url.setScheme(QLatin1String(kScheme));
    const qsizetype hash = pathInFile.indexOf(QLatin1Char('#'));
    url.setPath(normalised(hash < 0 ? pathInFile : pathInFile.left(hash)));
    if (hash >= 0)
        url.setFragment(pathInFile.mid(hash + 1));
    return url;
}

bool HelpViewer::openFile(const QString &path)
{
    closeFile();
    m_fileName = path;
    const QFileInfo info(path);
    if (info.exists() && readsWholeInAChild(path, info.size())) {
        m_fileSize = info.size();
        m_file = chm_open(QFile::encodeName(path).constData());
    }
    if (m_file) {
        readSystemEntry();
        fillContents();
        if (m_defaultTopic.isEmpty() && treContents->topLevelItemCount() > 0)
            m_defaultTopic = treContents->topLevelItem(0)->data(0, Qt::UserRole).toString();
        // A file whose first page cannot be read is damaged: it shows nothing useful.
        if (m_defaultTopic.isEmpty() || readEntry(m_defaultTopic).isEmpty())
            closeFile();
    }
    if (!m_file) {
        txtPage->clear();
        showMessage(QStringLiteral("The help file \"%1\" was not found or could not be read. "
                                   "It belongs in the folder of the program.")
                        .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    lblMessage->hide();
    showTopic(m_defaultTopic);
    return true;
}

QByteArray HelpViewer::readEntry(const QString &pathInFile) const
{
    if (!m_file)
        return {};
    chmUnitInfo unit;
    const QByteArray name = normalised(pathInFile).toUtf8();
    if (chm_resolve_object(m_file, name.constData(), &unit) != CHM_RESOLVE_SUCCESS)
        return {};
    // The size comes from the file itself; a damaged one may ask for terabytes. No entry of
    // a sound help file is larger than the whole file.
    if (unit.length > quint64(m_fileSize))
        return {};
    QByteArray bytes(qsizetype(unit.length), Qt::Uninitialized);
    const LONGINT64 read = chm_retrieve_object(m_file, &unit,
                                               reinterpret_cast<unsigned char *>(bytes.data()), 0,
                                               LONGINT64(unit.length));
    bytes.truncate(qsizetype(qMax<LONGINT64>(read, 0)));
    return bytes;
}

// The file's own record of its default topic and contents file: a version, then entries of
// a 16-bit code, a 16-bit length and the data.
void HelpViewer::readSystemEntry()
{
    const QByteArray system = readEntry(QStringLiteral("/#SYSTEM"));
    qsizetype at = 4;
    while (at + 4 <= system.size()) {
        const quint16 code = qFromLittleEndian<quint16>(system.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(system.constData() + at + 2);
        at += 4;
        if (at + length > system.size())
            break;
        QByteArray value = system.mid(at, length);
        value.truncate(value.indexOf('\0') < 0 ? value.size() : value.indexOf('\0'));
        if (code == 0)
            m_contentsFile = normalised(QString::fromUtf8(value));
        else if (code == 2)
            m_defaultTopic = normalised(QString::fromUtf8(value));
        at += length;
    }
    if (m_defaultTopic.isEmpty() && !readEntry(QStringLiteral("/index.htm")).isEmpty())
        m_defaultTopic = QStringLiteral("/index.htm");
}

// The contents is a sitemap page: nested lists whose items are objects with a name and a page.
void HelpViewer::fillContents()
{
    QByteArray hhc = m_contentsFile.isEmpty() ? QByteArray() : readEntry(m_contentsFile);
    if (hhc.isEmpty())
        hhc = readEntry(QStringLiteral("/toc.hhc"));
    const QString text = decodeHtml(hhc);
    static const QRegularExpression tag(QStringLiteral("<\\s*(/?)\\s*(ul|object|param)\\b([^>]*)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attr(QStringLiteral("(\\w+)\\s*=\\s*\"([^\"]*)\""));
    std::vector<QTreeWidgetItem *> parents; // the item each open list hangs under
    QTreeWidgetItem *last = nullptr;
    QString name, local;
    bool inObject = false;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString kind = m.captured(2).toLower();
        if (kind == QLatin1String("ul")) {
            if (closing) {
                if (!parents.empty())
                    parents.pop_back();
            } else {
                parents.push_back(parents.empty() ? nullptr : last);
            }
        } else if (kind == QLatin1String("object")) {
            if (!closing) {
                inObject = true;
                name.clear();
                local.clear();
            } else if (inObject) {
                inObject = false;
                if (parents.empty())
                    continue; // the file's own properties, not an entry
                QTreeWidgetItem *parent = parents.back();
                last = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treContents);
                last->setText(0, name);
                if (!local.isEmpty())
                    last->setData(0, Qt::UserRole, normalised(local));
            }
        } else if (inObject) {
            QString paramName, value;
            for (auto a = attr.globalMatch(m.captured(3)); a.hasNext();) {
                const auto am = a.next();
                if (am.captured(1).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
                    paramName = am.captured(2);
                else if (am.captured(1).compare(QLatin1String("value"), Qt::CaseInsensitive) == 0)
                    value = am.captured(2);
            }
            if (paramName.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                name = value;
            else if (paramName.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                local = value;
        }
    }
    treContents->expandAll();
}

void HelpViewer::showMessage(const QString &text)
{
    lblMessage->setText(text);
    lblMessage->show();
    txtPage->setHtml(QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()));
}

void HelpViewer::showTopic(const QString &pathInFile)
{
    if (!m_file || pathInFile.isEmpty())
        return;
    txtPage->setSource(topicUrl(pathInFile), QTextDocument::HtmlResource);
    selectInContents(currentTopic());
}

QString HelpViewer::currentTopic() const
{
    const QUrl source = txtPage->source();
    return source.scheme() == QLatin1String(kScheme) ? source.path() : QString();
}

QStringList HelpViewer::contentsTopics() const
{
    QStringList topics;
    for (QTreeWidgetItemIterator it(treContents); *it; ++it)
        if (const QString topic = (*it)->data(0, Qt::UserRole).toString(); !topic.isEmpty())
            topics << topic;
    return topics;
}

void HelpViewer::selectInContents(const QString &topic)
{
    for (QTreeWidgetItemIterator it(treContents); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == topic) {
            const QSignalBlocker quiet(treContents);
            treContents->setCurrentItem(*it);
            return;
        }
    }
}

void HelpViewer::followLink(const QUrl &url)
{
    const QUrl target = url.isRelative() ? txtPage->source().resolved(url) : url;
    if (target.scheme() == QLatin1String(kScheme)) {
        txtPage->setSource(target, QTextDocument::HtmlResource);
        selectInContents(currentTopic());
    } else if (opensOutside(target)) {
        // A page may point at the web or at an address; those open outside, as the user
        // expects. Any other scheme could start a program, so it goes nowhere.
        QDesktopServices::openUrl(target);
    }
}

} // namespace ll
