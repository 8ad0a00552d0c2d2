#pragma once
// An item view whose typing lands in the current cell, and nowhere else.
//
// Left to itself, a view hands a key it does not edit with to keyboard
// search, which jumps to another row whose text starts with it; the rest of
// the text is then typed there. It does so in particular right after a
// click on the cell that is already current: the click arms an edit that
// waits out the double-click time, and until then the view refuses a key's
// edit. An operator who clicks a value and types at once must see the
// number land in that cell, so:
// - there is no keyboard search at all;
// - a printable key on an editable current cell opens its editor starting
//   with that key, also while such a delayed edit is armed;
// - a printable key anywhere else does nothing.

#include <QAbstractItemView>
#include <QKeyEvent>

namespace qn {

template <class View>
class TypingView : public View {
  public:
    using View::View;

    void keyboardSearch(const QString& /*search*/) override {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        const bool printable =
            !text.isEmpty() && text.at(0).isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (!printable || this->state() == QAbstractItemView::EditingState) {
            View::keyPressEvent(event);
            return;
        }
        const QModelIndex current = this->currentIndex();
        if (current.isValid() && (this->editTriggers() & QAbstractItemView::AnyKeyPressed)) {
            // A change of current cell is what disarms a delayed edit; as a
            // trigger it opens nothing here, so the key's edit may go ahead.
            this->edit(current, QAbstractItemView::CurrentChanged, nullptr);
            this->edit(current, QAbstractItemView::AnyKeyPressed, event);
        }
        event->accept();
    }
};

}  // namespace qn
