#pragma once
// A table of texts for the table saver, filled by the test: column headers
// and rows of cells, a missing cell reading as empty.
#include <QStringList>
#include <vector>

#include "components/table_saver.h"

class TTestTable : public TDataTableWrapper {
public:
    QStringList Headers;
    std::vector<QStringList> Rows;
    QString GetColumnHeader(int c) const override { return Headers.value(c); }
    QString GetValue(int r, int c) const override { return Rows[std::size_t(r)].value(c); }
    int GetColumnCount() const override { return int(Headers.size()); }
    int GetRowCount() const override { return int(Rows.size()); }
};
