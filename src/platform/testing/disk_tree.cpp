#include "platform/testing/disk_tree.h"

#include "platform/disk/file_contents.h"

namespace platform {

std::map<std::string, std::string> DiskTree(Disk& disk, const std::string& directory) {
  std::map<std::string, std::string> tree;
  auto names = disk.ListDirectory(directory);
  if (!names.ok()) {
    tree[directory] = "<unlisted>";
    return tree;
  }
  for (const std::string& name : *names) {
    // The disk in memory keeps the empty name that a doubled slash of a
    // configured path makes (NODEPATH data/ and its backslash); a host
    // has none: two slashes there are one.
    if (name.empty() || name == "." || name == "..") {
      continue;
    }
    const std::string path = directory.empty() ? name : directory + "\\" + name;
    auto kind = disk.KindOf(path);
    if (kind.ok() && kind.value().type == FileType::kDirectory) {
      tree.merge(DiskTree(disk, path));
      continue;
    }
    auto file = disk.Open(path, OpenMode::kRead);
    if (!file.ok()) {
      tree[path] = "<unopened>";
      continue;
    }
    auto bytes = ReadToEnd(disk, *file);
    (void)disk.Close(*file);
    tree[path] = bytes.ok() ? *bytes : "<unread>";
  }
  return tree;
}

}  // namespace platform
