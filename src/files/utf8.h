#pragma once
// The program's own texts are UTF-8 literals in its sources.

#include <QString>

namespace qn {

inline QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace qn
