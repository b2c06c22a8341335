// The job list: the ordered input paths a conversion run works through, addressed 1 to count.
// Each entry holds only its text. The sources in joblist/ fill it, the conversion run reads it.
// The window's list control (joblist/gui/ListView1) implements it; StringJobList keeps the entries
// in memory for the headless converter and for tests.
#pragma once

#include <QString>
#include <QStringList>

namespace cw {

class JobList {
public:
    virtual ~JobList() = default;
    virtual int count() const = 0;
    // The text of entry i (1-based). Throws Error 35600 when i is out of range.
    virtual QString text(int i) const = 0;
    virtual void setText(int i, const QString& text) = 0;
    virtual void append(const QString& path) = 0;
    // Removes entry i (1-based); the entries below move up by one.
    virtual void remove(int i) = 0;
    virtual void clear() = 0;
};

class StringJobList : public JobList {
public:
    StringJobList() = default;
    explicit StringJobList(QStringList entries) : m_entries(std::move(entries)) {}
    int count() const override { return static_cast<int>(m_entries.size()); }
    QString text(int i) const override;
    void setText(int i, const QString& text) override;
    void append(const QString& path) override { m_entries.append(path); }
    void remove(int i) override;
    void clear() override { m_entries.clear(); }
    const QStringList& entries() const { return m_entries; }

private:
    void check(int i) const;
    QStringList m_entries;
};

// True when some entry's text equals the text exactly (case-sensitive). Every entry is compared.
// A shared procedure of the program's Main module.
bool ListContains(const JobList& list, const QString& text);

} // namespace cw
