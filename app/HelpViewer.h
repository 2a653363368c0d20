#pragma once

#include <QByteArray>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
struct chmFile;

namespace ll {

class HelpViewer;

// Shows pages read from the open help file, so that links and images resolve inside it.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit HelpBrowser(HelpViewer *viewer);
    QVariant loadResource(int type, const QUrl &name) override;

private:
    HelpViewer *m_viewer;
};

// A window of our own for a compiled HTML help file: the table of contents on the left and
// the pages, read straight from the file, on the right.
class HelpViewer : public QWidget
{
    Q_OBJECT
public:
    explicit HelpViewer(QWidget *owner = nullptr);
    ~HelpViewer() override;

    // Opens the file at its default topic; false (and a message in the viewer) when it cannot.
    bool openFile(const QString &path);
    // A topic by its path inside the file ("/clients.htm"), an anchor allowed.
    void showTopic(const QString &pathInFile);

    bool isOpen() const { return m_file != nullptr; }
    QString fileName() const { return m_fileName; }
    QString currentTopic() const;
    QString defaultTopic() const { return m_defaultTopic; }
    // The pages the contents names, in its order.
    QStringList contentsTopics() const;
    // One entry of the help file, or empty when it holds no such entry (or a damaged file
    // gives it an impossible size).
    QByteArray readEntry(const QString &pathInFile) const;

    static QUrl topicUrl(const QString &pathInFile);
    static constexpr const char *kHelpFileName = "Ledgerline.chm";
    static constexpr const char *kScheme = "chm";

    QTreeWidget *treContents = nullptr;
    HelpBrowser *txtPage = nullptr;
    QLabel *lblMessage = nullptr;

private:
    void closeFile();
    void readSystemEntry();
    void fillContents();
    void showMessage(const QString &text);
    void selectInContents(const QString &topic);
    void followLink(const QUrl &url);

    chmFile *m_file = nullptr;
    qint64 m_fileSize = 0;
    QString m_fileName;
    QString m_defaultTopic;
    QString m_contentsFile;
};

} // namespace ll
