#pragma once
// What each of the three programs says after its name and version: who
// holds the copyright and the licence under which it may be used, changed
// and passed on (the whole text is in LICENSE; the package's copyright
// file names it in the machine-readable form).

namespace qn {

inline constexpr const char kLicenceNotice[] =
    "Copyright (C) 2026 The qnpmsm developers\n"
    "Licence GPL-3.0-or-later: GNU GPL version 3 or later "
    "<https://www.gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace qn
