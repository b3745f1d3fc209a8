#include "platform/FileIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestUtil.h"

namespace {

size_t EntriesIn(const std::filesystem::path& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

TEST(AtomicFileWriter, ReplacesTheFileAndKeepsItsMode)
{
    TempDir dir;
    const auto target = dir / "doc.xml";
    WriteBytes(target, {'o', 'l', 'd'});
    ::chmod(target.c_str(), 0640);

    WriteFileAtomically(target, std::vector<uint8_t>{'n', 'e', 'w'});

    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file is left behind";
}

// The new file takes the mode of the file it replaces only when that is a regular file (through a
// link too); the mode of a device, a pipe or of nothing is never copied: such a file is made as any
// new one, 0666 less the umask. A link to /dev/zero would otherwise give a file anyone may write.
TEST(AtomicFileWriter, CopiesTheModeOnlyOfARegularFile)
{
    TempDir dir;
    WriteBytes(dir / "mine.xml", {'o'});
    ::chmod((dir / "mine.xml").c_str(), 0604);
    const auto pipe = MakeNamedPipe(dir / "pipe.xml");
    ::chmod(pipe.c_str(), 0666);
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        mode_t mode;
    } cases[] = {
        {"regular", [](const auto& p) {
             WriteBytes(p, {'o'});
             ::chmod(p.c_str(), 0640);
         }, 0640},
        {"link to a regular file", [&](const auto& p) { std::filesystem::create_symlink(dir / "mine.xml", p); }, 0604},
        {"link to a device", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }, 0644},
        {"link to a pipe", [&](const auto& p) { std::filesystem::create_symlink(pipe, p); }, 0644},
        {"loop of links", [](const auto& p) { std::filesystem::create_symlink(p.filename(), p); }, 0644},
        {"missing", [](const auto&) {}, 0644},
    };
    const mode_t saved = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = dir / (std::string(c.name) + ".xml");
        c.make(target);
        CallBesidePipe(pipe, [&] { WriteFileAtomically(target, std::vector<uint8_t>{'n', 'e', 'w'}); });
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
    }
    ::umask(saved);
}

// A save killed at its write, sync or rename leaves its temporary file beside the document; the
// next successful save of that document removes exactly those of its temporaries whose process
// has ended, and nothing else.
TEST(AtomicFileWriter, ASuccessfulSaveRemovesTheStaleTemporariesOfItsFile)
{
    TempDir dir;
    // A process id that has surely ended: a child that has been waited for.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), alive = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {"t.kvll." + dead + ".0.31b89b3c.tmp", true},
        {"t.kvll." + dead + ".17.00000000.tmp", true},
        {"t.kvll." + alive + ".0.31b89b3c.tmp", false},     // its process still runs: maybe saving
        {"t.kvll." + own + ".3.31b89b3c.tmp", false},
        {"other.kvll." + dead + ".0.31b89b3c.tmp", false},  // another document's
        {"xt.kvll." + dead + ".0.31b89b3c.tmp", false},
        {"t.kvll." + dead + ".0.31B89B3C.tmp", false},      // not the pattern the writer makes
        {"t.kvll." + dead + ".0.31b89b3.tmp", false},
        {"t.kvll." + dead + ".0.31b89b3c.tmp.bak", false},
        {"t.kvll." + dead + ".31b89b3c.tmp", false},
        {"t.kvll.0.0.31b89b3c.tmp", false},
        {"t.kvll.." + dead + ".0.31b89b3c.tmp", false},
        {"t.kvll." + dead + ".x.31b89b3c.tmp", false},
    };
    for (const auto& c : cases) WriteBytes(dir / c.name, {1});
    std::filesystem::create_directory(dir / ("t.kvll." + dead + ".1.0badf00d.tmp"));

    WriteFileAtomically(dir / "t.kvll", std::vector<uint8_t>{'n', 'e', 'w'});

    EXPECT_EQ(ReadBytes(dir / "t.kvll"), (std::vector<uint8_t>{'n', 'e', 'w'}));
    for (const auto& c : cases) EXPECT_EQ(!std::filesystem::exists(dir / c.name), c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir / ("t.kvll." + dead + ".1.0badf00d.tmp"))) << "only files are removed";
}

TEST(AtomicFileWriter, AbandonedWriteKeepsTheOldFile)
{
    TempDir dir;
    const auto target = dir / "doc.xml";
    WriteBytes(target, {'o', 'l', 'd'});
    {
        AtomicFileWriter writer(target);
        writer.Write(std::string_view("half"));
    }
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFileWriter, FailuresAreReportedWithTheSystemText)
{
    TempDir dir;
    try {
        WriteFileAtomically(dir / "missing" / "doc.xml", std::vector<uint8_t>{1});
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileError::Kind::Open);
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
    // A write that fails half way (the file-size limit) leaves the old file and no temporary.
    const auto target = dir / "doc.xml";
    WriteBytes(target, {'o'});
    {
        FileSizeLimit limit(4);
        EXPECT_THROW(WriteFileAtomically(target, std::vector<uint8_t>(100, 1)), FileError);
    }
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'o'}));
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(OutputFile, ReportsFailedWrites)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    OutputFile file("/dev/full");
    try {
        file.Write(std::vector<uint8_t>(10, 0));
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileError::Kind::Write);
        EXPECT_STREQ(e.what(), "No space left on device");
    }
}

TEST(ReadWholeFile, ReadsEverythingAndRefusesOversizedFiles)
{
    TempDir dir;
    std::vector<uint8_t> bytes(200000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    WriteBytes(dir / "a.bin", bytes);
    EXPECT_EQ(ReadWholeFile(dir / "a.bin"), bytes);
    EXPECT_THROW(ReadWholeFile(dir / "a.bin", 1000), FileError);
    EXPECT_THROW(ReadWholeFile(dir / "none.bin"), FileError);
}

// Only regular files are read: a named pipe would block the open for ever and a device would be
// read without end. Each fails as an open does, at once and with the system's text.
TEST(ReadWholeFile, RefusesEverythingButRegularFiles)
{
    TempDir dir;
    const auto pipe = MakeNamedPipe(dir / "pipe.kvlp");
    std::filesystem::create_directory(dir / "folder.kvlp");
    WriteBytes(dir / "file.kvlp", {1, 2, 3});
    std::filesystem::create_symlink(dir / "file.kvlp", dir / "link.kvlp");
    std::filesystem::create_symlink(pipe, dir / "pipelink.kvlp");
    const struct {
        std::filesystem::path path;
        const char* error;  // nullptr: read
    } cases[] = {
        {pipe, std::strerror(EINVAL)},
        {dir / "pipelink.kvlp", std::strerror(EINVAL)},
        {"/dev/zero", std::strerror(EINVAL)},
        {dir / "folder.kvlp", std::strerror(EISDIR)},
        {dir / "missing.kvlp", std::strerror(ENOENT)},
        {dir / "link.kvlp", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto outcome = CallBesidePipe(pipe, [&]() -> std::optional<FileError> {
            try {
                EXPECT_EQ(ReadWholeFile(c.path, 1 << 20), (std::vector<uint8_t>{1, 2, 3}));
                return std::nullopt;
            } catch (const FileError& e) {
                return e;
            }
        });
        if (!c.error) {
            EXPECT_FALSE(outcome) << outcome->what();
            continue;
        }
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind(), FileError::Kind::Open);
        EXPECT_STREQ(outcome->what(), c.error);
    }
}

TEST(IsPlainFileName, AcceptsOnlyOneComponent)
{
    for (const wchar_t* ok : {L"show.kvls", L"A", L"..x", L"name with spaces"}) EXPECT_TRUE(IsPlainFileName(ok)) << ok;
    for (const wchar_t* bad : {L"", L".", L"..", L"a/b", L"..\\x", L"/etc/passwd"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_FALSE(IsPlainFileName(std::wstring(L"a\0b", 3)));
}
