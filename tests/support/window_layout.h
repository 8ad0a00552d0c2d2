#pragma once
// The layout rule of the window's pages, shared by the tests that lay the
// window out in each language and at each size: on the current page, what
// the operator can see stands inside its box, clear of its neighbours, with
// room for its whole text.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include "app/mainu.h"

namespace qn::test {

inline void ExpectCurrentPageLaidOut(const Tmainfrm& w) {
    const int page = w.ui().PageControl1->currentIndex();
    QList<QWidget*> containers = {w.ui().PageControl1->parentWidget(), w.ui().TabSheet[page + 1]};
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) {
        if (g->isVisible()) containers << g;
    }
    for (QWidget* parent : containers) {
        SCOPED_TRACE(parent->objectName().toStdString());
        QList<QWidget*> kids;
        for (QObject* o : parent->children()) {
            auto* k = qobject_cast<QWidget*>(o);
            if (k && k->isVisible() && !k->isWindow()) kids << k;
        }
        const QRect inside =
            qobject_cast<QGroupBox*>(parent) ? parent->contentsRect() : parent->rect();
        for (int i = 0; i < kids.size(); ++i) {
            SCOPED_TRACE(kids[i]->objectName().toStdString());
            const QRect g = kids[i]->geometry();
            EXPECT_TRUE(inside.contains(g))
                << "inside " << parent->objectName().toStdString() << " (" << inside.x() << ","
                << inside.y() << " " << inside.width() << "x" << inside.height() << "): " << g.x()
                << "," << g.y() << " " << g.width() << "x" << g.height();
            for (int j = i + 1; j < kids.size(); ++j) {
                EXPECT_FALSE(g.intersects(kids[j]->geometry()))
                    << "overlaps " << kids[j]->objectName().toStdString() << " at " << kids[j]->x()
                    << " (" << g.x() << "+" << g.width() << ")";
            }
            QString text;
            if (auto* l = qobject_cast<QLabel*>(kids[i])) text = l->text();
            if (auto* b = qobject_cast<QAbstractButton*>(kids[i])) text = b->text();
            if (text.isEmpty() || qobject_cast<QToolButton*>(kids[i])) continue;
            EXPECT_LE(kids[i]->sizeHint().width(), kids[i]->width())
                << "text cut: " << text.toStdString();
            EXPECT_LE(kids[i]->sizeHint().height(), kids[i]->height())
                << "text cut: " << text.toStdString();
        }
    }
}

}  // namespace qn::test
