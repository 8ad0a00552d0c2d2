#pragma once
// The one place where the program asks the system for its decimal
// separator; everything below the window gets it passed in.

namespace qn {

// The first character of the system locale's decimal point, or '.' when
// that is not a single ASCII character.
char SystemDecimalSeparator();

}  // namespace qn
