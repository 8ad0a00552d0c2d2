/*
 * Takes the system locale's decimal point when it is one printable ASCII character other than a
 * space, else a point.
 */
#include "app/decimal_separator.h"

#include <QLocale>

namespace qn {

char SystemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() > 0x20 && point.at(0).unicode() < 0x7F) {
        return static_cast<char>(point.at(0).unicode());
    }
    return '.';
}

}  // namespace qn
