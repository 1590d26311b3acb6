// Copying a file into a folder under a plain name, for collections: only a regular file is
// read (a FIFO or a device is refused at once, never waited on), the copy is written into
// a temporary in the folder and moved to its name only when whole, and a file already
// there is never replaced.
#pragma once

#include <string>

#include "toolbox/types.h"

// Copies source into folder as name (a plain file name: no separators, not "." or "..").
// 0; -43 when the source is no readable regular file or another file holds the name;
// 0 too when the name already holds the source itself; -50 for a name that is not plain;
// -34 when the disk is full; -36 for another failure of reading or writing.
OSErr FileCopyIntoFolder(const std::string& source, const std::string& folder, const std::string& name);
// Gives the file of a plain name in folder another plain name, never replacing a file that
// holds it: 0; -48 when the new name is taken; -43 when no file has the old name; -50 for
// a name that is not plain; -36 for another failure.
OSErr FileRenameInFolder(const std::string& folder, const std::string& from, const std::string& to);
// Whether a name can stand for a file in a folder: not empty, at most NAME_MAX bytes, no
// '/' or zero byte, not "." or "..".
bool IsPlainFileName(const std::string& name);
