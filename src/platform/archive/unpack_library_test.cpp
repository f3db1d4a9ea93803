#include "platform/archive/unpack_library.h"

#include <archive.h>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/testing/memory_disk.h"
#include "program_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The plugin as the build made it, and the installation directories the
// build installs the program and the plugin into.
const fs::path kBuiltPlugin = DARUDAZO_UNPACK_PLUGIN;
const fs::path kInstallBindir = DARUDAZO_INSTALL_BINDIR;
const fs::path kInstallLibdir = DARUDAZO_INSTALL_LIBDIR;

std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// Reads a plain list through the plugin, `library` or the program's own:
// open, select_member and read all go through it.
void ExpectItReads(const UnpackLibrary* library) {
  MemoryDisk disk;
  disk.AddFile("NODELIST.352", "Host,240\r\n");
  ArchiveReader reader = library != nullptr ? ArchiveReader(disk, *library) : ArchiveReader(disk);
  ArchiveOpening opening = reader.Open("NODELIST.352", "NODELIST.352");
  ASSERT_EQ(opening.outcome, ArchiveOutcome::kNotAnArchive) << opening.Description();
  char text[32];
  auto n = reader.Read(std::as_writable_bytes(std::span(text)));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(std::string(text, *n), "Host,240\r\n");
  EXPECT_TRUE(reader.Close().ok());
}

// The test binary is in the build tree beside the plugin, as the program
// is: the first archive it opens loads that plugin.
TEST(UnpackLibrary, TheProgramsOwnIsTheOneBesideItsExecutable) {
  testing_support::TempDir temp;
  ExpectItReads(nullptr);
  const UnpackLibrary& own = TheUnpackLibrary();
  ASSERT_NE(own.functions, nullptr) << own.failure;
  EXPECT_TRUE(fs::equivalent(own.path, kBuiltPlugin)) << own.path;
  EXPECT_NE(testing_support::ReadFile("/proc/self/maps").find(fs::canonical(kBuiltPlugin).string()),
            std::string::npos);
}

// The plugin is found beside the program, as in the build tree, and where
// an installation into any prefix puts it, from the program's place alone.
TEST(UnpackLibrary, FoundBesideTheProgramOrInTheLibraryDirectoryOfItsPrefix) {
  const struct {
    std::string name;
    fs::path program;
    fs::path plugin;
  } layouts[] = {
      {"build tree", "build/darudazo", "build/darudazo-unpack.so"},
      {"installed", "prefix" / kInstallBindir / "darudazo",
       "prefix" / kInstallLibdir / "darudazo/darudazo-unpack.so"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    testing_support::TempDir temp;
    fs::create_directories((temp / layout.program.string()).parent_path());
    fs::create_directories((temp / layout.plugin.string()).parent_path());
    fs::copy_file(kBuiltPlugin, temp / layout.plugin.string());
    const std::string program = (temp / layout.program.string()).string();
    const std::vector<std::string> places = UnpackLibraryPlaces(program);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(Normal(places[0]), (temp.path() / layout.program).parent_path() / "darudazo-unpack.so");
    UnpackLibrary library = LoadUnpackLibrary(places);
    ASSERT_NE(library.functions, nullptr) << library.failure;
    EXPECT_EQ(Normal(library.path), (temp.path() / layout.plugin).lexically_normal().string());
    ExpectItReads(&library);
  }
}

// The file of an outside shared library, which has no entry point of ours.
std::string LibArchiveFile() {
  Dl_info info{};
  EXPECT_NE(dladdr(reinterpret_cast<void*>(&archive_read_new), &info), 0);
  return info.dli_fname != nullptr ? info.dli_fname : "";
}

// What is no plugin of this program is passed by, with the place and the
// loader's reason; an opening then tells that the plugin is missing, which
// is not a fault of the file, and opens no file.
TEST(UnpackLibrary, WhatCannotBeLoadedIsNamedWithItsReason) {
  testing_support::TempDir temp;
  testing_support::WriteFile(temp / "text.so", "not a shared object\n");
  const std::string missing = (temp / "missing.so").string();
  const std::string text = (temp / "text.so").string();
  const std::string other_version = DARUDAZO_OTHER_VERSION_PLUGIN;
  const std::string no_entry = LibArchiveFile();
  const struct {
    std::string name;
    std::vector<std::string> places;
    std::vector<std::string> reasons;  // each in the failure, in this order
  } cases[] = {
      {"no file", {missing}, {missing + ": cannot open shared object file: No such file or directory"}},
      {"no shared object", {text}, {text + ": "}},
      {"no entry point", {no_entry}, {no_entry + ": no DarudazoUnpackGetFunctions: "}},
      {"another version",
       {other_version},
       {other_version + ": a plugin of another version (this program needs version 1)"}},
      {"each place passed by", {missing, other_version}, {missing + ": ", "; " + other_version + ": "}},
      {"nowhere to look", {}, {"no place to look for it"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    UnpackLibrary library = LoadUnpackLibrary(test.places);
    EXPECT_EQ(library.functions, nullptr);
    std::size_t from = 0;
    for (const std::string& reason : test.reasons) {
      std::size_t at = library.failure.find(reason, from);
      EXPECT_NE(at, std::string::npos) << "no \"" << reason << "\" in: " << library.failure;
      from = at == std::string::npos ? from : at + reason.size();
    }

    MemoryDisk disk;
    disk.AddFile("NODELIST.Z52", "PK\x03\x04");
    ArchiveReader reader(disk, library);
    ArchiveOpening opening = reader.Open("NODELIST.Z52", "NODELIST.352");
    EXPECT_EQ(opening.outcome, ArchiveOutcome::kNoPlugin);
    EXPECT_EQ(opening.Description(),
              "darudazo-unpack.so, which reads archives, cannot be loaded: " + library.failure);
    EXPECT_FALSE(reader.is_open());
    EXPECT_TRUE(disk.files_read().empty());
  }
}

// The first place that loads wins, even when a later one would too.
TEST(UnpackLibrary, TheFirstPlaceThatLoadsIsTaken) {
  testing_support::TempDir temp;
  fs::copy_file(kBuiltPlugin, temp / "first.so");
  fs::copy_file(kBuiltPlugin, temp / "second.so");
  UnpackLibrary library = LoadUnpackLibrary(
      {(temp / "none.so").string(), (temp / "first.so").string(), (temp / "second.so").string()});
  ASSERT_NE(library.functions, nullptr) << library.failure;
  EXPECT_EQ(library.path, (temp / "first.so").string());
  EXPECT_EQ(library.failure, "");
}

}  // namespace
}  // namespace platform
