/*
 * Checks a temporary folder that belongs to one user and vanishes with its object, and the opening
 * of files that others may have prepared. The folder is made below TMPDIR, which the test points
 * at its own base folder so that leftovers can be seen.
 */
#include "updater/PrivateTempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace fs = std::filesystem;

namespace {

TEST(PrivateTempDir, PrivateFolderWithExclusiveFilesRemovedWithEverythingInIt)
{
    TempDir base;
    ScopedEnv tmp("TMPDIR", base.Path().c_str());
    // Kept outside the block, as the object is gone when the path is checked again.
    fs::path made;
    {
        PrivateTempDir temp("korvantel-update");
        made = temp.Path();
        EXPECT_EQ(made.parent_path(), base.Path());
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        UniqueFd file = temp.CreateFile("package");
        ASSERT_TRUE(file.IsOpen());
        ASSERT_EQ(::write(file.Get(), "abc", 3), 3);
        ASSERT_EQ(::fstat(file.Get(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        // Never an existing file, never through a link planted at the name, one component only.
        EXPECT_THROW(temp.CreateFile("package"), std::system_error);
        // The link's target does not exist. A plain create would follow the link and make base /
        // "target", which is looked for below.
        fs::create_symlink(base / "target", temp.PathOf("planted"));
        EXPECT_THROW(temp.CreateFile("planted"), std::system_error);
        EXPECT_FALSE(fs::exists(base / "target"));
        for (const char* name : {"", ".", "..", "a/b"}) EXPECT_THROW(temp.CreateFile(name), std::system_error) << name;
        // Nested folders, so that removal has to go down more than one level.
        fs::create_directories(temp.PathOf("sub/deeper"));
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::is_empty(base.Path()));
}

TEST(PrivateTempDir, OnlyRegularFilesAreOpenedForReading)
{
    TempDir dir;
    WriteBytes(dir / "file", {'x'});
    fs::create_symlink(dir / "file", dir / "link");
    fs::create_directory(dir / "folder");
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory_symlink(dir.Path(), dir / "through");

    EXPECT_TRUE(OpenRegularFileForReading(dir / "file").IsOpen());
    EXPECT_TRUE(OpenRegularFileForReading(dir / "through/file").IsOpen());  // only the last part counts
    for (const char* name : {"link", "folder", "fifo", "missing", "through/fifo"})
        EXPECT_FALSE(OpenRegularFileForReading(dir / name).IsOpen()) << name;  // a pipe never blocks
    UniqueFd fd = OpenRegularFileForReading(dir / "file");
    char c = 0;
    EXPECT_EQ(::read(fd.Get(), &c, 1), 1);
    EXPECT_EQ(c, 'x');
}

}  // namespace
