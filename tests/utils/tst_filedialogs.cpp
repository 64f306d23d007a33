#include "containers/popup.h"
#include "utils/fileutils.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "testfiles.h"

// What the test saw of a dialog while it was open.
struct SeenDialog
{
    bool shown = false;
    QString caption;
    QString directory;
    bool popupsDeleteOnHide = true;
};

// Answers the file dialog of the given object name once it is shown; any file
// dialog still open after ten seconds is rejected, so a broken test ends.
class DialogAnswerer : public QObject
{
public:
    DialogAnswerer(const char *objectName, std::function<void(QFileDialog *)> answer)
        : m_name(QLatin1String(objectName))
        , m_answer(std::move(answer))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start(10);
        QTimer::singleShot(10000, this, [this] {
            m_poll.stop();
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                    dialog->reject();
            }
        });
    }

    SeenDialog seen;

private:
    // The answer is given again while the dialog stays open: a busy machine
    // may still be filling the dialog's folder view when the first one comes.
    void poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog || !dialog->isVisible() || dialog->objectName() != m_name)
                continue;
            if (!seen.shown)
                seen = { true, dialog->windowTitle(), dialog->directory().absolutePath(), popupHideDeleteEnabled() };
            m_answer(dialog);
            return;
        }
    }

    QString m_name;
    std::function<void(QFileDialog *)> m_answer;
    QTimer m_poll;
};

namespace {
// Types the name as a person would: the dialog's selectFile() leaves the name
// field alone while that field has the focus.
std::function<void(QFileDialog *)> choose(const QString &path)
{
    return [path](QFileDialog *dialog) {
        const QFileInfo info(path);
        dialog->setDirectory(info.absolutePath());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(info.fileName());
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

// A folder dialog returns the folder it shows.
std::function<void(QFileDialog *)> chooseFolder(const QString &path)
{
    return [path](QFileDialog *dialog) {
        dialog->setDirectory(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

void cancel(QFileDialog *dialog)
{
    dialog->reject();
}
} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;
    QString root;

private slots:
    void initTestCase()
    {
        root = dir.path();
        QVERIFY(writeFile(root + "/a.txt", "a"));
        QVERIFY(writeFile(root + "/sub/b.txt", "b"));
        QVERIFY(writeFile(root + "/sub/c.txt", "c"));
    }

    void openDialogRemembersTheFolderOfTheChoice()
    {
        // A new engine's utility object starts the dialogs afresh.
        FileUtils fresh;
        {
            DialogAnswerer answerer("selectFile", choose(root + "/sub/b.txt"));
            QCOMPARE(FileUtils::selectFile(root + "/a.txt", "Text (*.txt)"), root + "/sub/b.txt");
            QVERIFY(answerer.seen.shown);
            QCOMPARE(answerer.seen.caption, QString::fromUtf8("选择文件"));
            QCOMPARE(answerer.seen.directory, root);
            // Popups that opened the dialog must survive it.
            QVERIFY(!answerer.seen.popupsDeleteOnHide);
            QVERIFY(popupHideDeleteEnabled());
        }
        {
            // A relative name is taken inside the remembered folder; cancelling returns nothing.
            DialogAnswerer answerer("selectFile", cancel);
            QCOMPARE(FileUtils::selectFile("c.txt"), QString());
            QCOMPARE(answerer.seen.directory, root + "/sub");
            QVERIFY(popupHideDeleteEnabled());
        }
        {
            DialogAnswerer answerer("selectFile", cancel);
            FileUtils::selectFile();
            QCOMPARE(answerer.seen.directory, root + "/sub");
        }
    }

    void saveDialog()
    {
        DialogAnswerer answerer("selectSaveFile", choose(root + "/new.csv"));
        QCOMPARE(FileUtils::selectSaveFile(root + "/", "CSV (*.csv)"), root + "/new.csv");
        QCOMPARE(answerer.seen.caption, QString::fromUtf8("请选择文件保存位置"));
        QCOMPARE(answerer.seen.directory, root);
        QVERIFY(!answerer.seen.popupsDeleteOnHide);
        QVERIFY(popupHideDeleteEnabled());
    }

    void folderDialogEndsWithSlashAndKeepsTheStartFolder()
    {
        {
            DialogAnswerer answerer("selectFolder", chooseFolder(root));
            QCOMPARE(FileUtils::selectFolder(root + "/sub"), root + "/");
            QCOMPARE(answerer.seen.caption, QString::fromUtf8("选择文件夹"));
            QCOMPARE(answerer.seen.directory, root + "/sub");
            QVERIFY(!answerer.seen.popupsDeleteOnHide);
        }
        {
            // The chosen folder is not remembered; the one passed in is.
            DialogAnswerer answerer("selectFolder", cancel);
            QCOMPARE(FileUtils::selectFolder(), QString());
            QCOMPARE(answerer.seen.directory, root + "/sub");
        }
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
