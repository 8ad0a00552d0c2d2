#pragma once
// The line beside "全部停止": what the program did on its own, or could not
// do, without a box. Each text carries the time it was shown; a failure is
// red. A topic's text stays until something newer replaces it, or until
// that topic says all is well again. A standing alarm (a stop that did not
// reach every card, a stalled refresh, a receive backlog) comes back when a
// passing text over it (a connect, a command's outcome) is cleared.

#include <QString>
#include <vector>

class QLabel;

namespace qn {

class StatusLine {
  public:
    enum class Topic {
        kNone,
        kRefresh,
        kStop,
        kCommand,
        kLink,     // a connect under way
        kBacklog,  // received frames wait to be shown: the grids are old
    };

    explicit StatusLine(QLabel& label) : label_(label) {}

    void Show(Topic topic, const QString& text, bool alarm);
    // Empties the line if it shows that topic's text.
    void Clear(Topic topic);

    Topic topic() const { return topic_; }

  private:
    struct Standing {
        Topic topic;
        QString shown;  // with its time
        bool alarm;
    };
    void Display(Topic topic, const QString& shown, bool alarm);

    QLabel& label_;
    Topic topic_ = Topic::kNone;
    std::vector<Standing> standing_;  // oldest first
};

}  // namespace qn
