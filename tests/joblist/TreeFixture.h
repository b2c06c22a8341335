// Real folder trees in a temporary folder for the folder walk, import and drop tests, and a way to
// run a piece of work with an ordinary user's permissions when the tests run as root.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
// Readable paths in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace cw::test {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The tree's root folder, without a trailing separator.
    QString root() const;
    // root + "/" + relative.
    QString path(const QString& relative) const;

    // Each makes its missing parent folders.
    void folder(const QString& relative);
    void file(const QString& relative, int mode = 0644);
    void symlink(const QString& relative, const QString& target);
    void fifo(const QString& relative);
    // Changes permissions; the tree restores them before it is removed.
    void chmod(const QString& relative, int mode);

private:
    QTemporaryDir m_dir;
    std::vector<QString> m_changed;
};

// The names in a folder in the order the file system lists them ("." and ".." left out).
QStringList listingOrder(const QString& folder);
// Only the subfolders (links to folders included), in listing order.
QStringList subfolderOrder(const QString& folder);

// The folders of a tree breadth first: root first, then each level grouped by parent, each
// parent's subfolders in listing order; each ends in "/". Follows no links.
QStringList breadthFirst(const QString& root);

// True when the process may ignore file permissions (root), so that a folder with mode 000 can
// still be read and every file written.
bool ignoresPermissions();

// Runs work with permissions that count: directly for an ordinary user; as root in a child process
// that became the unprivileged user "nobody" (the tree must be readable for everybody: TempTree
// is). The strings work returns come back; nullopt when no such child could run or reach tree.
std::optional<QStringList> withUserPermissions(const QString& tree, const std::function<QStringList()>& work);

// The list, sorted.
inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace cw::test
