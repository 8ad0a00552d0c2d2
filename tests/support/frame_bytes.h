#pragma once
// Bytes for the link tests: a stream of well-formed report frames, and what
// a link handed on, joined.

#include <QByteArray>
#include <QList>
#include <QSignalSpy>
#include <QVariant>

namespace qn::test {

// n bytes of report frames: card 1..4, code 0x8A.., payload counting.
inline QByteArray Frames(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        const int f = i / 8;
        switch (i % 8) {
            case 0:
                out.append(static_cast<char>(1 + f % 4));
                break;
            case 1:
                out.append(static_cast<char>(0x8A + f % 7));
                break;
            default:
                out.append(static_cast<char>(i));
                break;
        }
    }
    return out;
}

// Every byte array the spied signal carried as its first argument, in order.
inline QByteArray Joined(const QSignalSpy& spy) {
    QByteArray out;
    for (const QList<QVariant>& args : spy) out += args.at(0).toByteArray();
    return out;
}

}  // namespace qn::test
