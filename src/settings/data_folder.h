#pragma once
// Where the program keeps its files (qnpmsm.ini and the log database
// qnpmsmadmindb): one rule for both, so that they are always found together.

#include <QString>

namespace qn {

// The folder of `executableFolder`'s files:
// - the executable's own folder while the program runs from a folder of its
//   own that it may write (the build folder, a copy on a stick): stored
//   files and users have always found them there;
// - the user's data folder (QStandardPaths::AppDataLocation, made when
//   missing) for an installed program (its prefix holds our desktop entry:
//   /usr/bin is no place for a user's files, even for root) and for one
//   whose folder it may not write.
QString DataFolderFor(const QString& executableFolder);

// The folder of the running program's files.
QString DataFolder();

}  // namespace qn
