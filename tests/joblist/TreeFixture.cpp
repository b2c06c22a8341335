/*
 * Builds real folder trees in a QTemporaryDir for the walk tests. Each maker creates missing
 * parent folders and throws std::runtime_error when its system call fails. chmod records every
 * path it changes, so the destructor can give each one mode 0755 again before the temporary folder
 * is removed. The listing helpers read folders with readdir, so expected orders match the file
 * system's own. As root, withUserPermissions forks a child that drops to user and group 65534,
 * runs the work there, and sends the resulting strings back through a pipe, separated by NUL.
 */
#include "tests/joblist/TreeFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace cw::test {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void require(bool ok, const QString& what)
{
    if (!ok)
        throw std::runtime_error(("test tree: cannot " + what).toStdString());
}

} // namespace

TempTree::TempTree()
{
    // Readable for everybody, so that a child running as another user can walk it.
    if (m_dir.isValid())
        ::chmod(native(m_dir.path()).constData(), 0755);
}

TempTree::~TempTree()
{
    // The members are destroyed after this body runs, so QTemporaryDir's removal comes later and
    // can then enter and delete the folders made unreadable. Restoring in reverse order undoes the
    // latest change first.
    for (auto it = m_changed.rbegin(); it != m_changed.rend(); ++it)
        ::chmod(native(*it).constData(), 0755);
}

QString TempTree::root() const
{
    return m_dir.path();
}

QString TempTree::path(const QString& relative) const
{
    return m_dir.path() + QLatin1Char('/') + relative;
}

void TempTree::folder(const QString& relative)
{
    require(QDir().mkpath(path(relative)), QStringLiteral("make ") + relative);
    ::chmod(native(path(relative)).constData(), 0755);
}

void TempTree::file(const QString& relative, int mode)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    require(f.open(QIODevice::WriteOnly), QStringLiteral("write ") + relative);
    f.write("x");
    f.close();
    // The mode is set after writing, so a mode of 0 still gives a file with one byte of content.
    require(::chmod(native(full).constData(), static_cast<mode_t>(mode)) == 0, QStringLiteral("chmod ") + relative);
}

void TempTree::symlink(const QString& relative, const QString& target)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    // The target is stored as given, so relative targets such as "." or "../A" resolve from the
    // link's own folder.
    require(::symlink(native(target).constData(), native(full).constData()) == 0, QStringLiteral("link ") + relative);
}

void TempTree::fifo(const QString& relative)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    require(::mkfifo(native(full).constData(), 0644) == 0, QStringLiteral("make FIFO ") + relative);
}

void TempTree::chmod(const QString& relative, int mode)
{
    const QString full = path(relative);
    require(::chmod(native(full).constData(), static_cast<mode_t>(mode)) == 0, QStringLiteral("chmod ") + relative);
    m_changed.push_back(full);
}

QStringList listingOrder(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(native(folder).constData());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

QStringList subfolderOrder(const QString& folder)
{
    QStringList folders;
    for (const QString& name : listingOrder(folder)) {
        // isDir follows links, so a link to a folder counts as a subfolder here.
        if (QFileInfo(folder + QLatin1Char('/') + name).isDir())
            folders.append(name);
    }
    return folders;
}

QStringList breadthFirst(const QString& root)
{
    // The list grows while it is read: index i reaches the entries that earlier parents appended.
    // This gives breadth-first order, with each parent's children kept together.
    QStringList order{root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')};
    for (qsizetype i = 0; i < order.size(); ++i) {
        for (const QString& name : subfolderOrder(order[i])) {
            const QString child = order[i] + name;
            // Links are neither entered nor listed, so the expected order holds only real folders.
            if (!QFileInfo(child).isSymLink())
                order.append(child + QLatin1Char('/'));
        }
    }
    return order;
}

bool ignoresPermissions()
{
    return ::geteuid() == 0;
}

std::optional<QStringList> withUserPermissions(const QString& tree, const std::function<QStringList()>& work)
{
    if (!ignoresPermissions())
        return work();

    constexpr int kCannotRun = 3;
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    // Flushes stdio buffers, so the child does not write out a second copy of pending output.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(fds[0]);
        const gid_t nobody = 65534;
        // The groups and the gid are changed before the uid, since after setuid the process could
        // no longer change them. A process that is still root, or a tree the child cannot reach,
        // also ends with kCannotRun.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0 || ::geteuid() == 0
            || ::access(native(tree).constData(), R_OK | X_OK) != 0)
            ::_exit(kCannotRun);
        QByteArray out;
        try {
            out = work().join(QChar(0)).toUtf8();
        } catch (...) {
            ::_exit(4);
        }
        qsizetype written = 0;
        // write may accept fewer bytes than asked for, so the loop goes on from where the last
        // write stopped.
        while (written < out.size()) {
            const ssize_t n = ::write(fds[1], out.constData() + written, static_cast<size_t>(out.size() - written));
            if (n <= 0)
                ::_exit(5);
            written += n;
        }
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray in;
    char buffer[4096];
    for (;;) {
        // Reads until end of file, which comes once the child's write end is closed. The parent
        // closed its own copy above; otherwise this read would never end.
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        in.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // kCannotRun maps to nullopt so that the caller skips the test. Any other failure becomes a
    // single descriptive string that no expected list matches.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotRun)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringList{QStringLiteral("<the unprivileged child failed with status %1>").arg(status)};
    // An empty result must stay empty, because splitting an empty string gives one empty entry.
    if (in.isEmpty())
        return QStringList{};
    return QString::fromUtf8(in).split(QChar(0));
}

} // namespace cw::test
