/*
 * Tests the platform file layer, which maps backslash UNC paths such as \\h\s\name onto the
 * sandbox folder unc/h/s and resolves each name without regard to case. Each test builds a
 * SandboxEnv and seeds files through env.dir() using native slash paths. It then calls the
 * platform functions with backslash paths and checks the disk. Besides copy, rename, delete and
 * listing, the tests cover temporary names tagged with program, host and process number, and their
 * removal at start-up. They also check that documents replace a link, FIFO or hard link under
 * their name rather than writing through it, and that the crash seam stops a child process before
 * a chosen change.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/locks.h"
#include "platform/profile.h"
#include "platform/seams.h"
#include "platform/test_support.h"

using namespace zel::platform;
using zel::platform::testing::SandboxEnv;
using zel::platform::testing::ScopedEnv;

TEST(Files, CopyDeleteRenameAndMakeDirectory) {
    SandboxEnv env;
    env.dir().Write("unc/h/s/a.txt", "hello");
    env.dir().Write("unc/h/s/b.txt", "old contents that are longer");
    // The source is asked for as A.TXT while the disk holds a.txt, so the copy depends on the
    // case-free lookup. The old b.txt is longer than "hello", so the equality check also proves
    // its old tail was cut off.
    CopyFile("\\\\h\\s\\A.TXT", "\\\\h\\s\\b.txt");
    EXPECT_EQ(env.dir().Read("unc/h/s/b.txt"), "hello");
    try {
        CopyFile("\\\\h\\s\\missing", "\\\\h\\s\\c.txt");
        FAIL();
    } catch (const RuntimeError& e) {
        // A missing source raises a RuntimeError whose Number() is 53. The following
        // missing-folder case must also raise, but its number is not checked.
        EXPECT_EQ(e.Number(), 53);
    }
    EXPECT_THROW(CopyFile("\\\\h\\s\\a.txt", "\\\\h\\s\\nodir\\c.txt"), RuntimeError);

    RenameFile("\\\\h\\s\\a.txt", "\\\\h\\s\\c.txt");
    EXPECT_FALSE(FileExists("\\\\h\\s\\a.txt"));
    EXPECT_TRUE(FileExists("\\\\h\\s\\C.txt"));
    // Without the third argument RenameFile refuses an existing target and leaves its bytes alone,
    // as the next read shows. Passing true lets the rename replace it.
    EXPECT_THROW(RenameFile("\\\\h\\s\\c.txt", "\\\\h\\s\\b.txt"), RuntimeError);
    EXPECT_EQ(env.dir().Read("unc/h/s/b.txt"), "hello");
    RenameFile("\\\\h\\s\\c.txt", "\\\\h\\s\\b.txt", true);

    DeleteFile("\\\\h\\s\\B.TXT");
    EXPECT_FALSE(FileExists("\\\\h\\s\\b.txt"));
    // Once the file is gone, DeleteFile throws but TryDeleteFile still returns true, so an absent
    // file counts as deleted for TryDeleteFile.
    EXPECT_THROW(DeleteFile("\\\\h\\s\\b.txt"), RuntimeError);
    EXPECT_TRUE(TryDeleteFile("\\\\h\\s\\b.txt"));

    MakeDirectory("\\\\h\\s\\NewDir");
    EXPECT_TRUE(FolderExists("\\\\h\\s\\newdir"));
    EXPECT_FALSE(FileExists("\\\\h\\s\\newdir"));
    // MakeDirectory makes one level only. It throws when the folder already exists (found without
    // case) and when a folder on the way, here a\b, is missing.
    EXPECT_THROW(MakeDirectory("\\\\h\\s\\newdir"), RuntimeError);
    EXPECT_THROW(MakeDirectory("\\\\h\\s\\a\\b\\c"), RuntimeError);
}

TEST(Files, ListingMatchesWildcardsWithoutCase) {
    SandboxEnv env;
    env.dir().Write("unc/h/DadAri/zeldist/ONE.REQ", "1");
    env.dir().Write("unc/h/DadAri/zeldist/two.req", "2");
    env.dir().Write("unc/h/DadAri/zeldist/two.req.a", "x");
    env.dir().Write("unc/h/DadAri/zeldist/three.req.~zel1-0", "x");
    env.dir().MakeDirs("unc/h/DadAri/zeldist/dir.req");
    // *.req must take ONE.REQ and two.req but not two.req.a, the temporary three.req.~zel1-0 or
    // the folder dir.req. The sort is needed because listing order is not fixed.
    auto names = ListDirectory("\\\\h\\dadari\\zeldist\\*.req");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ONE.REQ", "two.req"}));
    // Two names match t?o.*: two.req and two.req.a. The ? takes the single w, and * also spans the
    // later dot.
    EXPECT_EQ(ListDirectory("\\\\h\\dadari\\zeldist\\t?o.*").size(), 2u);
    // With the second argument true the same pattern yields 3, one entry more than without it.
    EXPECT_EQ(ListDirectory("\\\\h\\dadari\\zeldist\\*.req", true).size(), 3u);
    EXPECT_TRUE(ListDirectory("\\\\h\\missing\\*.req").empty());
    // A name ending in blanks lists the file Windows would open under it.
    EXPECT_EQ(ListDirectory("\\\\h\\dadari\\zeldist\\one.req  "),
              (std::vector<std::string>{"ONE.REQ"}));
    // Once ZEL_UNC_ROOT is unset, UNC paths have nowhere to map. Listing then gives an empty
    // result and FolderExists gives false, rather than either throwing.
    ScopedEnv unset("ZEL_UNC_ROOT", std::nullopt);
    EXPECT_TRUE(ListDirectory("\\\\h\\dadari\\zeldist\\*.req").empty());
    EXPECT_FALSE(FolderExists("\\\\h\\dadari"));
}

TEST(Files, StationAndProgramFacts) {
    SandboxEnv env;
    // TempFolder is the sandbox temp path with slashes turned to backslashes, prefixed with Z: and
    // ending in a backslash. For example, /tmp/x becomes Z:\tmp\x\.
    EXPECT_EQ(
        TempFolder(), "Z:" + [&] {
            std::string p = env.Temp();
            std::replace(p.begin(), p.end(), '/', '\\');
            return p;
        }() + "\\");
    {
        ScopedEnv name("COMPUTERNAME", "STATION7");
        EXPECT_EQ(ComputerName(), "STATION7");
    }
    // After the override's scope ends, ComputerName falls back to a name of its own, which must be
    // non-empty and contain no dot.
    std::string n = ComputerName();
    EXPECT_FALSE(n.empty());
    EXPECT_EQ(n.find('.'), std::string::npos);
    EXPECT_EQ(ProgramName(), "zel_platform_tests");
    EXPECT_EQ(ProgramPath().substr(0, 3), "Z:\\");
    EXPECT_TRUE(FolderExists(ProgramFolder()));
}

TEST(Seams, BoxesAndEndingAreReplaceable) {
    std::string seen;
    // SetMsgBoxHandler returns the handler it replaces. It is put back before the next box, so the
    // default behaviour is what the next check sees.
    auto old = SetMsgBoxHandler([&](const MsgBoxRequest& r) {
        seen = r.text;
        return MsgResult::No;
    });
    EXPECT_EQ(MsgBox("Continue?", MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(seen, "Continue?");
    SetMsgBoxHandler(old);
    // Without a display the default box answers its first button instead of waiting.
    EXPECT_EQ(MsgBox("unattended", MsgButtons::RetryCancel), MsgResult::Retry);

    // While this guard lives, EndProgram throws ProgramEnded carrying the exit code instead of
    // ending the test process.
    ScopedEndProgramThrows ends;
    try {
        EndProgram(3);
        FAIL();
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.code, 3);
    }
}

TEST(Files, WritesPassOverTemporaryNamesLeftByAnEarlierProcessWithOurNumber) {
    SandboxEnv env;
    env.dir().Write("unc/h/s/a.req", "[S]\r\nk=1\r\n");
    // The tail is this program's tag plus our own process number, and the 500 names per target
    // take counters 0 to 499. The write and the copy must still succeed and must not land on any
    // of those leftovers.
    const std::string tail = detail::TemporaryTagOfThisProgram() + std::to_string(::getpid()) + "-";
    for (int n = 0; n < 500; ++n) {
        env.dir().Write("unc/h/s/a.req.a" + tail + std::to_string(n), "left over");
        env.dir().Write("unc/h/s/a.req.1" + tail + std::to_string(n), "left over");
    }
    ASSERT_TRUE(WriteProfileString("S", "k", "2", "\\\\h\\s\\a.req.a"));
    CopyFile("\\\\h\\s\\a.req.a", "\\\\h\\s\\a.req.1");
    EXPECT_EQ(env.dir().Read("unc/h/s/a.req.1"), "[S]\r\nk=2\r\n");
}

TEST(Files, DocumentsWithNamesNearTheLongestAllowedCanBeWritten) {
    SandboxEnv env;
    // The 240-character stem leaves little room for a temporary tail. Writing must still work, and
    // afterwards only the four documents .req, .req.a, .req.1 and .req.2 may be listed.
    const std::string stem(240, 'n');
    env.dir().Write("unc/h/s/" + stem + ".req", "[S]\r\nk=1\r\n");
    const std::string request = "\\\\h\\s\\" + stem + ".req";
    ASSERT_TRUE(WriteProfileString("S", "k", "2", request + ".a"));
    CopyFile(request + ".a", request + ".1");
    WriteWholeFile(request + ".2", "x");
    EXPECT_EQ(env.dir().Read("unc/h/s/" + stem + ".req.1"), "[S]\r\nk=2\r\n");
    // Nothing but the documents is left beside them.
    EXPECT_EQ(ListDirectory("\\\\h\\s\\*").size(), 4u);
}

namespace {

// The number of a process that has ended.
pid_t EndedProcess() {
    // The child exits at once and is reaped, so the returned number belongs to no running process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

TEST(Files, StartUpRemovesOnlyThisProgramsOwnLeftoversOfEndedRuns) {
    SandboxEnv env;
    const std::string tag = detail::TemporaryTagOfThisProgram();
    const std::string dead = std::to_string(EndedProcess());
    const std::string parent = std::to_string(::getppid());
    const std::string dir = "unc/h/DadAri/zeldist/";
    // These must go: leftovers of an ended process, and one carrying our own number, which at
    // start-up can only come from an earlier run.
    const std::vector<std::string> gone = {
        "a.req.a" + tag + dead + "-0", "a.req.1" + tag + dead + "-17",
        "b.req.b" + tag + std::to_string(::getpid()) + "-3",  // an earlier run with our number
    };
    // These must stay: the original document, and a writer that is still alive (our parent). Also
    // kept are another program's tag, a host name altered by an extra X, a tag with no program or
    // host, text after the counter, and a missing counter.
    const std::vector<std::string> kept = {
        "a.req",
        "c.req.a" + tag + parent + "-0",  // its writer still runs
        "d.req.~zel-OTHERPROGRAM@" + ComputerName() + "-" + dead + "-0",
        "e.req" + tag.substr(0, tag.size() - 1) + "X-" + dead + "-0",  // another host
        "f.req.~zel" + dead + "-0",                                    // no program or host
        "g.req" + tag + dead + "-0x",
        "h.req" + tag + dead,
    };
    for (const auto& name : gone) env.dir().Write(dir + name, "x");
    for (const auto& name : kept) env.dir().Write(dir + name, "x");
    // The folder matches the leftover pattern exactly, yet the expected count stays at the three
    // files, so folders are never removed.
    env.dir().MakeDirs(dir + "i" + tag + dead + "-0");  // a folder is nobody's temporary file

    EXPECT_EQ(RemoveOwnLeftovers("\\\\h\\dadari\\zeldist"), static_cast<int>(gone.size()));
    for (const auto& name : gone) EXPECT_FALSE(env.dir().Exists(dir + name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(env.dir().Exists(dir + name)) << name;
    // A missing folder removes nothing and returns 0 rather than throwing.
    EXPECT_EQ(RemoveOwnLeftovers("\\\\h\\dadari\\missing"), 0);
}

// Two machines of one host name share the folder: the other's writer has a process number
// that means nothing here, and only its hold on the file tells that it is still being written.
TEST(Files, StartUpLeavesATemporaryItsLiveWriterHolds) {
    SandboxEnv env;
    const std::string name =
        "a.req.1" + detail::TemporaryTagOfThisProgram() + std::to_string(EndedProcess()) + "-0";
    const std::string path = env.dir().Write("unc/h/DadAri/zeldist/" + name, "half");
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // The process number is dead, yet while this descriptor holds the file the start-up pass must
    // leave it. Closing the descriptor drops the hold, and the next pass removes it.
    ASSERT_TRUE(detail::HoldTemporary(writer, path));
    EXPECT_EQ(RemoveOwnLeftovers("\\\\h\\dadari\\zeldist"), 0);
    EXPECT_TRUE(env.dir().Exists("unc/h/DadAri/zeldist/" + name));
    ::close(writer);
    EXPECT_EQ(RemoveOwnLeftovers("\\\\h\\dadari\\zeldist"), 1);
    EXPECT_FALSE(env.dir().Exists("unc/h/DadAri/zeldist/" + name));
}

TEST(Files, TemporaryNamesCarryProgramHostAndProcess) {
    const std::string tail = detail::TemporaryTail();
    EXPECT_EQ(tail.rfind(".~zel-" + ProgramName() + "@" + ComputerName() + "-" +
                             std::to_string(::getpid()) + "-",
                         0),
              0u)
        << tail;
    // A second call must give a different tail, so two temporaries of one process never share a
    // name.
    EXPECT_NE(detail::TemporaryTail(), tail);
}

TEST(Files, OnlyRegularFilesAreReadAsDocuments) {
    SandboxEnv env;
    const std::string fifo = env.dir().path() + "/unc/h/s/pipe.req";
    env.dir().MakeDirs("unc/h/s");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without a writer a FIFO would hold the reader for ever; it is refused at once.
    EXPECT_THROW(ReadWholeFile("\\\\h\\s\\pipe.req"), RuntimeError);
    EXPECT_THROW(CopyFile("\\\\h\\s\\pipe.req", "\\\\h\\s\\copy.req"), RuntimeError);
    // Reading settings from a FIFO does not throw; it returns the caller's default.
    EXPECT_EQ(GetProfileString("S", "k", "default", 100, "\\\\h\\s\\pipe.req"), "default");
    // A device is no document either, whatever it would give.
    EXPECT_THROW(ReadWholeFile("/dev/null"), RuntimeError);
    EXPECT_THROW(ReadWholeFile("\\\\h\\s"), RuntimeError);
    // The failed copy must leave no target behind.
    EXPECT_FALSE(env.dir().Exists("unc/h/s/copy.req"));
}

TEST(Files, TextFileIsCreatedAfreshWrittenInPiecesAndClosedOnce) {
    SandboxEnv env;
    // The leftover is longer than the new text, so the final read proves the file was created
    // afresh and not overwritten in place.
    env.dir().Write("unc/h/s/7.tmp", "a leftover that is much longer than the new file");
    {
        TextFileWriter out("\\\\h\\s\\7.tmp");
        out.Write("***850ZEL\r\n");
        out.Write("H007\r\n");
        out.Close();
        out.Close();  // a second close is no error and changes nothing
        // Writing after Close throws.
        EXPECT_THROW(out.Write("late"), RuntimeError);
    }
    EXPECT_EQ(env.dir().Read("unc/h/s/7.tmp"), "***850ZEL\r\nH007\r\n");
    // A missing folder makes the constructor itself throw.
    EXPECT_THROW(TextFileWriter("\\\\h\\s\\nodir\\7.tmp"), RuntimeError);
    EXPECT_NO_THROW(SyncFile("\\\\h\\s\\7.tmp"));
    EXPECT_NO_THROW(SyncFolder("\\\\h\\s"));
    EXPECT_THROW(SyncFolder("\\\\h\\s\\nodir"), RuntimeError);
}

// A folder others can write may hold, under the name about to be written, a link to a file
// elsewhere (or one pointing nowhere yet), a hard link, a FIFO or a folder. None of them is
// ever written through: the name gets a new file of its own, or the writing fails.
TEST(Files, TextFileReplacesWhatCarriesItsNameAndNeverWritesThroughIt) {
    SandboxEnv env;
    const std::string outside = env.dir().Write("outside.txt", "not yours");
    const std::string dir = env.dir().MakeDirs("unc/h/s");
    const std::string nowhere = env.dir().path() + "/nowhere.txt";
    ASSERT_EQ(::symlink(outside.c_str(), (dir + "/1.tmp").c_str()), 0);
    ASSERT_EQ(::symlink(nowhere.c_str(), (dir + "/2.tmp").c_str()), 0);
    ASSERT_EQ(::link(outside.c_str(), (dir + "/3.tmp").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/4.tmp").c_str(), 0600), 0);
    // The disk holds 5.TMP and the writer asks for 5.tmp. The later reads expect 5.TMP, so the
    // name found on disk is replaced under its own case.
    ASSERT_EQ(::symlink(outside.c_str(), (dir + "/5.TMP").c_str()), 0);  // found without case
    for (const std::string name : {"1.tmp", "2.tmp", "3.tmp", "4.tmp", "5.tmp"}) {
        SCOPED_TRACE(name);
        TextFileWriter out("\\\\h\\s\\" + name);
        out.Write("***850ZEL\r\n");
        out.Close();
    }
    for (const std::string name : {"1.tmp", "2.tmp", "3.tmp", "4.tmp", "5.TMP"}) {
        EXPECT_TRUE(IsRegularFile("\\\\h\\s\\" + name)) << name;
        EXPECT_EQ(env.dir().Read("unc/h/s/" + name), "***850ZEL\r\n") << name;
    }
    // The target is reached both through the links and through the hard link 3.tmp, yet it keeps
    // its bytes. The dangling link 2.tmp did not create its target either.
    EXPECT_EQ(env.dir().Read("outside.txt"), "not yours");
    EXPECT_FALSE(env.dir().Exists("nowhere.txt"));

    env.dir().MakeDirs("unc/h/s/6.tmp");
    // When a folder carries the name, the writer throws and the folder is left in place.
    EXPECT_THROW(TextFileWriter("\\\\h\\s\\6.tmp"), RuntimeError);
    EXPECT_TRUE(FolderExists("\\\\h\\s\\6.tmp"));
}

TEST(Files, NameExistsSeesEveryEntryAndFollowsNoLink) {
    SandboxEnv env;
    const std::string dir = env.dir().MakeDirs("unc/h/s");
    env.dir().Write("unc/h/s/File.txt", "x");
    env.dir().MakeDirs("unc/h/s/folder");
    ASSERT_EQ(::symlink((dir + "/gone").c_str(), (dir + "/Dangling.txt").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/File.txt").c_str(), (dir + "/link.txt").c_str()), 0);
    // NameExists is true for files, folders and links alike, including a link whose target is
    // gone, and each is found without case.
    for (const std::string name : {"file.TXT", "folder", "dangling.txt", "LINK.txt"})
        EXPECT_TRUE(NameExists("\\\\h\\s\\" + name)) << name;
    EXPECT_FALSE(FileExists("\\\\h\\s\\dangling.txt"));  // what FileExists says of it
    EXPECT_FALSE(NameExists("\\\\h\\s\\gone"));
    EXPECT_FALSE(NameExists("\\\\h\\missing\\gone"));
    // An empty name is reported as absent rather than raising.
    EXPECT_FALSE(NameExists(""));
}

// Documents, copies and INI writes replace the name; a link's target keeps its bytes, and its
// permissions (an outside program's) are not given to the new document.
TEST(Files, DocumentsReplaceALinkAndTakeNothingFromItsTarget) {
    SandboxEnv env;
    const std::string outside = env.dir().Write("outside.sh", "#!/bin/sh\n");
    // The target is made executable so the later mode check can show that no execute bit passes to
    // the new documents.
    ASSERT_EQ(::chmod(outside.c_str(), 0755), 0);
    const std::string dir = env.dir().MakeDirs("unc/h/s");
    env.dir().Write("unc/h/s/source.req", "[A]\r\nk=v\r\n");
    for (const char* name : {"doc", "copy", "ini"})
        ASSERT_EQ(::symlink(outside.c_str(), (dir + "/" + name).c_str()), 0);
    WriteWholeFile("\\\\h\\s\\doc", "document", true);
    CopyFile("\\\\h\\s\\source.req", "\\\\h\\s\\copy");
    EXPECT_TRUE(WriteProfileString("A", "k", "w", "\\\\h\\s\\ini"));
    for (const char* name : {"doc", "copy", "ini"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsRegularFile(std::string("\\\\h\\s\\") + name));
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0111, 0u);
    }
    EXPECT_EQ(env.dir().Read("unc/h/s/doc"), "document");
    EXPECT_EQ(env.dir().Read("outside.sh"), "#!/bin/sh\n");
}

// The crash seam must end the process before the k-th change is made and leave the earlier
// ones in place; a child process stands in for the program.
TEST(Files, CrashSeamEndsTheProcessJustBeforeTheKthChange) {
    SandboxEnv env;
    env.dir().MakeDirs("unc/h/s");
    // The child sets the seam to k and makes five counted changes. It exits 0 only if all five
    // were counted. The parent returns the child's exit status, or -1 when the child did not exit
    // normally.
    auto runChild = [&](long k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            CrashAtFileChange(k);
            WriteWholeFile("\\\\h\\s\\one", "1");                    // change 1
            WriteProfileString("S", "K", "v", "\\\\h\\s\\two.ini");  // change 2
            RenameFile("\\\\h\\s\\one", "\\\\h\\s\\three");          // change 3
            MakeDirectory("\\\\h\\s\\four");                         // change 4
            DeleteFile("\\\\h\\s\\three");                           // change 5
            ::_exit(FileChangesCounted() == 5 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // With k = 3, changes 1 and 2 are on disk and the rename never ran, so three is absent.
    EXPECT_EQ(runChild(3), kCrashExitCode);
    EXPECT_TRUE(env.dir().Exists("unc/h/s/one"));
    EXPECT_TRUE(env.dir().Exists("unc/h/s/two.ini"));
    EXPECT_FALSE(env.dir().Exists("unc/h/s/three"));

    EXPECT_EQ(runChild(1), kCrashExitCode);
    // With k = 0 no crash happens. All five changes run, so three ends deleted and four exists.
    EXPECT_EQ(runChild(0), 0);
    EXPECT_FALSE(env.dir().Exists("unc/h/s/three"));
    EXPECT_TRUE(env.dir().Exists("unc/h/s/four"));
}
