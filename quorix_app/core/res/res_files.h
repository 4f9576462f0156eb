#pragma once

#include <string>
#include <vector>

#include "tessel/async/task.h"

// The pictures and audio files the app keeps, as the resources tab lists them.
namespace quorix::res {

// The kinds of resource, in the tabs' order.
enum class ResType { image, audio };

// The folder the kind's files are kept in.
const std::string& folderOf(ResType type);

// The paths of the kind's files, in the order the file system lists them. Names that are
// not plain (hidden files, names with separators) are left out: they are not the app's.
tessel::Task<std::vector<std::string>> listRes(ResType type);

// Deletes the kind's file `name`, which is cut to its plain name first; the path deleted.
tessel::Task<std::string> deleteRes(ResType type, std::string name);

}  // namespace quorix::res
