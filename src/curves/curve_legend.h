#pragma once
// The names of the curves on show, each after a piece of its line. The
// chart's own legend puts every entry on one row and, with many curves,
// squeezes the names away until only the line samples are left. Here the
// entries stand in columns of one width, as many as the width takes, and
// wrap onto further rows: every name stays whole and readable, and the
// widget asks for the height its rows need.

#include <QPen>
#include <QString>
#include <QWidget>
#include <vector>

namespace qn {

class CurveLegend final : public QWidget {
  public:
    struct Entry {
        QString name;
        QPen pen;
    };

    explicit CurveLegend(QWidget* parent = nullptr);

    // The curves on show, in the order they are listed. `perCard`: how
    // many of them belong to each card; a row then holds whole cards where
    // the width allows, so that the same variable stands in one column.
    void SetEntries(std::vector<Entry> entries, int perCard = 1);
    const std::vector<Entry>& entries() const { return entries_; }

    // Where each entry stands at a width (line sample and name together).
    std::vector<QRect> EntryRects(int width) const;
    // The width of one entry's name as drawn.
    int NameWidth(const Entry& e) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int CellWidth() const;
    int RowHeight() const;

    std::vector<Entry> entries_;
    int perCard_ = 1;
};

}  // namespace qn
