// The directory scan on a small tree made here: top-down order (own files first, then each
// subdirectory depth first, each folder's names in alphabetical order), endings in any case, links
// to directories not followed, and what is passed over reported: unreadable folders, FIFOs and
// devices named like videos, links that lead nowhere, names that are not UTF-8 and paths longer
// than the system takes.
//
// Run with "--scan <folder>" the executable prints the scan's result instead of testing; the
// unreadable-folder case uses that to scan as an unprivileged user when the tests run as root,
// whom permission bits do not stop.
#include "common/DirectoryScan.h"
#include "support/SystemFaults.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <cstdio>

namespace {
void touch(const QString& path) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
}
}  // namespace

class TestDirectoryScan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void findsVideosTopDown();
    void reportsEveryFileName();
    void stopEndsTheWalk();
    void pathsThatGiveNothing_data();
    void pathsThatGiveNothing();
    void joinsWithoutDoubleSeparator();
    void joinsWithThePlatformsSeparator_data();
    void joinsWithThePlatformsSeparator();
    void unreadableFolderIsReported();
    void passedOverIsReported_data();
    void passedOverIsReported();

private:
    void makeTree();
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_root;
};

void TestDirectoryScan::init() {
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_root = m_tmp->filePath(QStringLiteral("tree"));
    makeTree();
}

void TestDirectoryScan::cleanup() {
    // Let the temporary folder go, locked folder included.
    QFile::setPermissions(m_root + QStringLiteral("/locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    faults::removeEverythingBelow(m_tmp->path());
    m_tmp.reset();
}

void TestDirectoryScan::makeTree() {
    QDir d;
    for (const char* sub : {"", "/sub1", "/sub1/deeper", "/sub2", "/named.mp4", "/locked"})
        QVERIFY(d.mkpath(m_root + QLatin1String(sub)));
    for (const char* file : {"/a.MP4", "/notes.txt", "/.gif", "/c.Mov", "/clip.mpeg", "/clip.mpeg4",
                             "/movie.avi.txt", "/sub1/x.avi", "/sub1/deeper/y.gif", "/sub2/x.avi",
                             "/named.mp4/inner.mov", "/locked/z.mp4"})
        touch(m_root + QLatin1String(file));
    QVERIFY(QFile::link(m_root + QStringLiteral("/sub1"), m_root + QStringLiteral("/dirlink")));
    QVERIFY(
        QFile::link(m_root + QStringLiteral("/a.MP4"), m_root + QStringLiteral("/filelink.mp4")));
}

void TestDirectoryScan::stopEndsTheWalk() {
    // Stopped from another thread while a name is reported (here from the report itself): the
    // walk ends there, with what it had, and walks into no folder after it.
    std::atomic<bool> stop{false};
    QStringList names;
    const VideoScan scan = scanVideoTree(
        m_root,
        [&](const QString& name) {
            names << name;
            if (name == QStringLiteral("c.Mov"))
                stop = true;
        },
        &stop);
    QCOMPARE(scan.files, (QStringList{m_root + "/.gif", m_root + "/a.MP4", m_root + "/c.Mov"}));
    QCOMPARE(names.constLast(), QStringLiteral("c.Mov"));
    QVERIFY(!names.contains(QStringLiteral("x.avi")));
    // Set before the walk: nothing.
    QVERIFY(scanVideoTree(m_root, {}, &stop).files.isEmpty());
}

void TestDirectoryScan::findsVideosTopDown() {
    const QString r = m_root;
    const QStringList found = scanVideoFiles(r);

    // Own files first, then each subdirectory walked whole (depth first), its own files before
    // its subdirectories'; in every folder the names in alphabetical order, whatever order the
    // file system keeps ("." before letters, case aside): the list and the conversion order
    // are the same on every machine.
    QStringList expected{r + "/.gif", r + "/a.MP4", r + "/c.Mov", r + "/clip.mpeg",
                         r + "/filelink.mp4"};
    if (::geteuid() == 0)
        expected.push_back(r + "/locked/z.mp4");  // root reads it; see the test below
    expected << r + "/named.mp4/inner.mov" << r + "/sub1/x.avi" << r + "/sub1/deeper/y.gif"
             << r + "/sub2/x.avi";
    QCOMPARE(found, expected);
    // The same scan again gives the same order.
    QCOMPARE(scanVideoFiles(r), found);

    // The same name in two folders is listed twice; nothing is reached through the link.
    QCOMPARE(found.filter(QStringLiteral("/x.avi")).size(), 2);
    QVERIFY(found.filter(QStringLiteral("dirlink")).isEmpty());

    // As the list shows them: below the folder, with their sub-folders.
    QCOMPARE(pathBelow(r, r + "/sub1/deeper/y.gif"), QStringLiteral("sub1/deeper/y.gif"));
    QCOMPARE(pathBelow(r + QLatin1Char('/'), r + "/a.MP4"), QStringLiteral("a.MP4"));
    QCOMPARE(pathBelow(r, QStringLiteral("/elsewhere/b.mp4")), QStringLiteral("b.mp4"));
}

void TestDirectoryScan::reportsEveryFileName() {
    QStringList names;
    scanVideoFiles(m_root, [&](const QString& name) { names.push_back(name); });
    // Every file, video or not; directories (and the link to one) are not file names.
    for (const char* name : {"notes.txt", "clip.mpeg4", "movie.avi.txt", "a.MP4", "x.avi",
                             "inner.mov", "filelink.mp4"})
        QVERIFY2(names.contains(QLatin1String(name)), name);
    QCOMPARE(names.count(QStringLiteral("x.avi")), 2);
    for (const char* name : {"sub1", "deeper", "named.mp4", "dirlink", "locked"})
        QVERIFY2(!names.contains(QLatin1String(name)), name);
}

void TestDirectoryScan::pathsThatGiveNothing_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing folder") << "no/such/folder";
    QTest::newRow("a file") << "tree/a.MP4";
    QTest::newRow("empty path, not the working directory") << "";
}

void TestDirectoryScan::pathsThatGiveNothing() {
    QFETCH(QString, relative);
    const QString path = relative.isEmpty() ? QString() : m_tmp->filePath(relative);
    // The working directory holds videos: an empty path must not scan it.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root));
    const QStringList found = scanVideoFiles(path);
    QDir::setCurrent(before);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char(' '))));
}

void TestDirectoryScan::joinsWithoutDoubleSeparator() {
    const QStringList found = scanVideoFiles(m_root + QLatin1Char('/'));
    QVERIFY(found.contains(m_root + QStringLiteral("/a.MP4")));
    QVERIFY(found.contains(m_root + QStringLiteral("/sub1/deeper/y.gif")));
    QCOMPARE(joinPath(QStringLiteral("/"), QStringLiteral("x.mp4")), QStringLiteral("/x.mp4"));
    QCOMPARE(joinPath(QStringLiteral("/v"), QStringLiteral("x.mp4")), QStringLiteral("/v/x.mp4"));
}

void TestDirectoryScan::joinsWithThePlatformsSeparator_data() {
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("joined");
    QTest::newRow("Windows folder") << "C:\\Users\\Jo Ann\\Videos"
                                    << "\\"
                                    << "C:\\Users\\Jo Ann\\Videos\\clip.mp4";
    QTest::newRow("Windows folder ending in a separator") << "C:\\Videos\\"
                                                          << "\\"
                                                          << "C:\\Videos\\clip.mp4";
    QTest::newRow("Windows folder written with slashes") << "C:/Videos/"
                                                         << "\\"
                                                         << "C:/Videos/clip.mp4";
    QTest::newRow("Windows drive root") << "E:\\"
                                        << "\\"
                                        << "E:\\clip.mp4";
    QTest::newRow("Windows drive's current folder") << "E:"
                                                    << "\\"
                                                    << "E:clip.mp4";
    QTest::newRow("network share") << "\\\\nas\\clips"
                                   << "\\"
                                   << "\\\\nas\\clips\\clip.mp4";
    QTest::newRow("Linux folder") << "/home/jo/Videos"
                                  << "/"
                                  << "/home/jo/Videos/clip.mp4";
    // On Linux a backslash and a colon are characters of a name.
    QTest::newRow("Linux name with a backslash") << "/home/jo/a\\"
                                                 << "/"
                                                 << "/home/jo/a\\/clip.mp4";
    QTest::newRow("Linux name with a colon") << "/media/E:"
                                             << "/"
                                             << "/media/E:/clip.mp4";
}

void TestDirectoryScan::joinsWithThePlatformsSeparator() {
    QFETCH(QString, directory);
    QFETCH(QString, separator);
    QFETCH(QString, joined);
    QCOMPARE(joinPathWith(directory, QStringLiteral("clip.mp4"), separator.at(0)), joined);
    if (separator.at(0) == QDir::separator())
        QCOMPARE(joinPath(directory, QStringLiteral("clip.mp4")), joined);
}

void TestDirectoryScan::unreadableFolderIsReported() {
    const QString locked = m_root + QStringLiteral("/locked");
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QStringList found;
    QStringList problems;
    if (::geteuid() != 0) {
        const VideoScan scan = scanVideoTree(m_root);
        found = scan.files;
        for (const ScanProblem& problem : scan.problems)
            problems << problem.path + QStringLiteral(": ") + problem.reason;
    } else {
        // Root reads any folder. Scan as "nobody" in a child process instead; the tree must be
        // open to others for that.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root without setpriv: an unreadable folder cannot be made");
        QFile::setPermissions(m_tmp->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::ExeOther);
        QProcess child;
        child.start(setpriv,
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("--scan"), m_root});
        QVERIFY(child.waitForFinished(30000));
        if (child.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("running as root and cannot drop privileges: ") +
                             QString::fromLocal8Bit(child.readAllStandardError())));
        for (const QString& line :
             QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(u"problem "))
                problems << line.mid(8);
            else
                found << line;
        }
    }
    QVERIFY(found.filter(QStringLiteral("z.mp4")).isEmpty());
    // Said, not silently skipped.
    QCOMPARE(problems, QStringList{locked + QStringLiteral(": cannot read: Permission denied")});
    // The rest of the tree is still found.
    QVERIFY(found.contains(m_root + QStringLiteral("/sub2/x.avi")));
    QVERIFY(found.contains(m_root + QStringLiteral("/a.MP4")));
}

void TestDirectoryScan::passedOverIsReported_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("name");  // of what is passed over, as the file system has it
    QTest::addColumn<QString>("reason");   // empty: nothing is reported
    QTest::newRow("a FIFO named like a video")
        << "fifo" << QByteArray("pipe.mp4") << "not a regular file";
    QTest::newRow("a link to a FIFO")
        << "link to fifo" << QByteArray("piped.mov") << "not a regular file";
    QTest::newRow("a link to a device")
        << "link to /dev/zero" << QByteArray("zero.avi") << "not a regular file";
    QTest::newRow("a link that leads nowhere")
        << "dangling link" << QByteArray("gone.mpg") << "cannot read: No such file or directory";
    QTest::newRow("a file name that is not UTF-8")
        << "file" << QByteArray("take \xff\xfe.mp4") << "the name is not valid UTF-8";
    QTest::newRow("a folder name that is not UTF-8")
        << "folder with a video" << QByteArray("season \xe9t\xe9") << "the name is not valid UTF-8";
    QTest::newRow("a path longer than PATH_MAX")
        << "deep tree" << QByteArray()
        << QStringLiteral("the path is longer than the system allows (%1 bytes)").arg(PATH_MAX);
    QTest::newRow("a conversion's temporary output, passed over without a word")
        << "file" << QByteArray(".clip.avi.Ab12Cd.part.avi") << "";
    QTest::newRow("a temporary output of a linked name")
        << "file" << QByteArray(".video.q9Z8y7.part.MP4") << "";
    QTest::newRow("a FIFO with another name") << "fifo" << QByteArray("notes") << "";
    QTest::newRow("a name that is not UTF-8 and no video")
        << "file" << QByteArray("notes \xff.txt") << "";
}

void TestDirectoryScan::passedOverIsReported() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, name);
    QFETCH(QString, reason);
    const QByteArray path = QFile::encodeName(m_root) + '/' + name;
    QString shown = m_root + u'/' + QFile::decodeName(name);
    if (kind == u"fifo") {
        QVERIFY(!faults::makeHostileFile(kind, QFile::decodeName(path)).isEmpty());
    } else if (kind == u"link to fifo") {
        QVERIFY(
            !faults::makeHostileFile(QStringLiteral("fifo"), m_root + QStringLiteral("/real pipe"))
                 .isEmpty());
        QCOMPARE(::symlink("real pipe", path.constData()), 0);
    } else if (kind == u"link to /dev/zero") {
        QVERIFY(!faults::makeHostileFile(QStringLiteral("zero link"), QFile::decodeName(path))
                     .isEmpty());
    } else if (kind == u"dangling link") {
        QCOMPARE(::symlink("no such target", path.constData()), 0);
    } else if (kind == u"file") {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    } else if (kind == u"folder with a video") {
        QCOMPARE(::mkdir(path.constData(), 0755), 0);
        const int fd = ::open((path + "/inside.mp4").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    } else if (kind == u"deep tree") {
        const QString first = faults::makeTreeDeeperThanPathMax(m_root);
        QVERIFY(!first.isEmpty());
        shown = first;
    }

    const VideoScan scan = scanVideoTree(m_root);
    // Never listed; the rest of the tree is.
    QVERIFY(scan.files.contains(m_root + QStringLiteral("/a.MP4")));
    QVERIFY(scan.files.contains(m_root + QStringLiteral("/sub1/deeper/y.gif")));
    QVERIFY2(scan.files.filter(QFile::decodeName(name.isEmpty() ? "deep.mp4" : name)).isEmpty() &&
                 scan.files.filter(QStringLiteral("inside.mp4")).isEmpty(),
             qPrintable(scan.files.join(u' ')));
    QStringList problems;
    for (const ScanProblem& problem : scan.problems)
        problems << problem.path + QStringLiteral(": ") + problem.reason;
    if (reason.isEmpty()) {
        QCOMPARE(problems, QStringList());
    } else if (kind == u"deep tree") {
        // The first folder whose path is too long, somewhere down the branch.
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().startsWith(shown + u'/'), qPrintable(problems.first()));
        QVERIFY2(problems.first().endsWith(QStringLiteral(": ") + reason),
                 qPrintable(problems.first()));
    } else {
        QCOMPARE(problems, QStringList{shown + QStringLiteral(": ") + reason});
    }
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--scan") == 0) {
        QCoreApplication app(argc, argv);
        const VideoScan scan = scanVideoTree(QString::fromLocal8Bit(argv[2]));
        for (const QString& path : scan.files)
            std::printf("%s\n", path.toUtf8().constData());
        for (const ScanProblem& problem : scan.problems)
            std::printf("problem %s: %s\n", problem.path.toUtf8().constData(),
                        problem.reason.toUtf8().constData());
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestDirectoryScan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_directoryscan.moc"
