// The job list's control: a one-column list whose items hold only their text.
#pragma once

#include "joblist/JobList.h"

#include <QTreeWidget>

namespace cw {

class ListView1 : public QTreeWidget, public JobList {
    Q_OBJECT
public:
    explicit ListView1(QWidget* parent = nullptr);

    int count() const override;
    QString text(int i) const override;
    void setText(int i, const QString& text) override;
    void append(const QString& path) override;
    void remove(int i) override;
    void clear() override;

private:
    void check(int i) const;
};

} // namespace cw
