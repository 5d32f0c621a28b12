#include "platform/claims.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/test_support.h"

using namespace zel::platform;
using zel::platform::testing::SandboxEnv;

TEST(FileClaims, OneHolderAtATimeUntilTheClaimGoes) {
    SandboxEnv env;
    env.dir().Write("unc/h/s/r.req", "[ZELINFO]\r\n");
    const std::string file = "\\\\h\\s\\r.req";
    {
        FileClaim first(file);
        ASSERT_TRUE(first.Claimed());
        // Another descriptor of this very process stands for another program.
        EXPECT_EQ(FileClaim(file).Result(), FileClaim::Outcome::Held);
        EXPECT_EQ(FileClaim("\\\\h\\s\\R.REQ").Result(), FileClaim::Outcome::Held);
        // Readers are not kept out: the lock lies beyond the contents.
        EXPECT_EQ(ReadWholeFile(file), "[ZELINFO]\r\n");
        first.Release();
        FileClaim second(file);
        EXPECT_TRUE(second.Claimed());
        FileClaim moved(std::move(second));
        EXPECT_TRUE(moved.Claimed());
        EXPECT_EQ(FileClaim(file).Result(), FileClaim::Outcome::Held);
    }
    EXPECT_TRUE(FileClaim(file).Claimed());
}

TEST(FileClaims, TheClaimFollowsTheFileAndNothingElseIsClaimed) {
    SandboxEnv env;
    env.dir().Write("unc/h/s/r.req", "x");
    env.dir().MakeDirs("unc/h/s/folder.req");
    const std::string dir = env.UncRoot() + "/h/s";
    ASSERT_EQ(::symlink((dir + "/r.req").c_str(), (dir + "/link.req").c_str()), 0);

    EXPECT_EQ(FileClaim("\\\\h\\s\\missing.req").Result(), FileClaim::Outcome::Gone);
    EXPECT_EQ(FileClaim("\\\\h\\s\\folder.req").Result(), FileClaim::Outcome::Gone);
    EXPECT_EQ(FileClaim("\\\\h\\s\\link.req").Result(), FileClaim::Outcome::Gone);

    FileClaim held("\\\\h\\s\\r.req");
    ASSERT_TRUE(held.Claimed());
    RenameFile("\\\\h\\s\\r.req", "\\\\h\\s\\moved.req");
    EXPECT_EQ(FileClaim("\\\\h\\s\\moved.req").Result(), FileClaim::Outcome::Held);
    // A new file under the old name is another file, but the name is still being answered:
    // the new file waits until that claim ends.
    env.dir().Write("unc/h/s/r.req", "y");
    EXPECT_EQ(FileClaim("\\\\h\\s\\r.req").Result(), FileClaim::Outcome::Held);
    held.Release();
    EXPECT_TRUE(FileClaim("\\\\h\\s\\r.req").Claimed());
}

// Two instances that run as different users on one folder: the request belongs to one of them
// and the other may only read it. Each must keep the other out.
TEST(FileClaims, AClaimerThatMayOnlyReadAndOneThatMayWriteExcludeEachOther) {
    SandboxEnv env;
    env.dir().Write("unc/h/s/r.req", "x");
    const std::string file = "\\\\h\\s\\r.req";
    const std::string native = env.UncRoot() + "/h/s/r.req";
    // The reader is another user where this test may change users, else the file's own
    // user with the file made read-only (which keeps all but an administrator out).
    const bool root = ::geteuid() == 0;
    if (root) {
        for (std::string dir = env.UncRoot() + "/h/s"; dir.size() > 1; dir.resize(dir.rfind('/')))
            ::chmod(dir.c_str(), 0777);
        ::chmod(native.c_str(), 0644);
    } else {
        ::chmod(native.c_str(), 0444);
    }
    // A reader that claims the request, says whether it may write it and what its claim gave,
    // and holds it until it is killed.
    struct Reader {
        pid_t pid = -1;
        std::string said;
    };
    auto startReader = [&] {
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        Reader reader;
        reader.pid = ::fork();
        if (reader.pid == 0) {
            ::close(pipeEnds[0]);
            if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
            const int rw = ::open(native.c_str(), O_RDWR);
            FileClaim claim(file);
            const char said[2] = {rw < 0 ? 'r' : 'w',
                                  claim.Claimed()                                ? 'C'
                                  : claim.Result() == FileClaim::Outcome::Held   ? 'H'
                                  : claim.Result() == FileClaim::Outcome::Failed ? 'F'
                                                                                 : 'U'};
            if (::write(pipeEnds[1], said, 2) != 2) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(pipeEnds[1]);
        char said[2] = {};
        if (::read(pipeEnds[0], said, 2) == 2) reader.said.assign(said, 2);
        ::close(pipeEnds[0]);
        return reader;
    };
    auto stop = [](const Reader& reader) {
        ::kill(reader.pid, SIGKILL);
        ::waitpid(reader.pid, nullptr, 0);
    };

    {
        FileClaim writer(file);
        ASSERT_TRUE(writer.Claimed());
        const Reader reader = startReader();
        stop(reader);
        EXPECT_EQ(reader.said, "rH");
    }
    const Reader reader = startReader();
    EXPECT_EQ(reader.said, "rC");
    EXPECT_EQ(FileClaim(file).Result(), FileClaim::Outcome::Held);
    stop(reader);
    EXPECT_TRUE(FileClaim(file).Claimed());

    // A claims file this claimer cannot write: a new one is put in its place where the folder
    // lets it; where it does not, the claim fails (and the request waits), rather than being
    // shown as held or taken without a claim.
    const std::string claims = env.UncRoot() + "/h/s/" + FileClaim::kClaimsFile;
    ::chmod(claims.c_str(), 0444);
    const Reader replaced = startReader();
    stop(replaced);
    EXPECT_EQ(replaced.said, "rC");
    if (root) {
        ASSERT_EQ(::chown(claims.c_str(), 0, 0), 0);
    }
    ::chmod(claims.c_str(), 0444);
    ::chmod((env.UncRoot() + "/h/s").c_str(), root ? 01777 : 0555);
    const Reader shut = startReader();
    stop(shut);
    ::chmod((env.UncRoot() + "/h/s").c_str(), 0777);
    EXPECT_EQ(shut.said, "rF");
}

// Nobody takes claims through a link, so one planted under the claims file's name goes.
TEST(FileClaims, AClaimsFilePlantedAsALinkIsMadeAnew) {
    SandboxEnv env;
    env.dir().Write("unc/h/s/r.req", "x");
    const std::string outside = env.dir().Write("outside", "");
    const std::string claims = env.UncRoot() + "/h/s/" + FileClaim::kClaimsFile;
    ASSERT_EQ(::symlink(outside.c_str(), claims.c_str()), 0);
    FileClaim claim("\\\\h\\s\\r.req");
    EXPECT_TRUE(claim.Claimed());
    struct stat st;
    ASSERT_EQ(::lstat(claims.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(FileClaim("\\\\h\\s\\r.req").Result(), FileClaim::Outcome::Held);
}

TEST(FileClaims, AClaimsFileShutToOtherUsersIsOpenedUpByItsMaker) {
    // Its maker killed between making it and opening it up leaves it so: every other user's
    // claims would be unavailable for good.
    SandboxEnv env;
    env.dir().Write("unc/h/s/r.req", "x");
    const std::string claims =
        env.dir().Write("unc/h/s/" + std::string(FileClaim::kClaimsFile), "");
    ASSERT_EQ(::chmod(claims.c_str(), 0600), 0);
    EXPECT_TRUE(FileClaim("\\\\h\\s\\r.req").Claimed());
    struct stat st;
    ASSERT_EQ(::stat(claims.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST(FileClaims, AClaimEndsWithItsKilledHolder) {
    SandboxEnv env;
    env.dir().Write("unc/h/s/r.req", "x");
    const std::string file = "\\\\h\\s\\r.req";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        FileClaim claim(file);
        const char said = claim.Claimed() ? 'y' : 'n';
        if (::write(ready[1], &said, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(said, 'y');
    EXPECT_EQ(FileClaim(file).Result(), FileClaim::Outcome::Held);

    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(FileClaim(file).Claimed());
}

// Anyone who may write the folder may remove the claims file, or put another in its place,
// while a request is claimed in it: a claimer that comes after cannot hold the request, and the
// holder's claim goes on in the new file, told once.
TEST(FileClaims, AClaimStaysExclusiveAcrossARemovalOrReplacementOfTheClaimsFile) {
    SandboxEnv env;
    const std::string claims = env.UncRoot() + "/h/s/" + FileClaim::kClaimsFile;
    const std::string file = "\\\\h\\s\\r.req";
    ::testing::internal::CaptureStderr();
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        env.dir().Write("unc/h/s/r.req", "x");
        FileClaim holder(file);
        ASSERT_TRUE(holder.Claimed());
        if (replaced) {
            env.dir().Write("unc/h/s/new-claims", "");
            ASSERT_EQ(::rename((env.UncRoot() + "/h/s/new-claims").c_str(), claims.c_str()), 0);
        } else {
            ASSERT_EQ(::unlink(claims.c_str()), 0);
        }
        EXPECT_EQ(FileClaim(file).Result(), FileClaim::Outcome::Held);
        EXPECT_EQ(holder.Confirm(), FileClaim::Outcome::Claimed);
        EXPECT_EQ(FileClaim(file).Result(), FileClaim::Outcome::Held);
        EXPECT_TRUE(holder.DeleteIfCarried());
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string told = claims + " was removed or replaced";
    EXPECT_NE(said.find(told), std::string::npos) << said;
    EXPECT_EQ(said.find(told), said.rfind(told)) << said;
}

// Between claims nothing holds the claims file open, so a removal or a replacement by someone
// else then is seen only by the next claim, which must tell it all the same: once per folder and
// run, and nothing while the file stays the one this instance used.
TEST(FileClaims, ARemovalOrReplacementOfTheClaimsFileBetweenClaimsIsToldOnce) {
    SandboxEnv env;
    ::testing::internal::CaptureStderr();
    for (const std::string share : {"kept", "removed", "replaced"}) {
        SCOPED_TRACE(share);
        env.dir().Write("unc/h/" + share + "/r.req", "x");
        const std::string file = "\\\\h\\" + share + "\\r.req";
        const std::string claims = env.UncRoot() + "/h/" + share + "/" + FileClaim::kClaimsFile;
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(FileClaim(file).Claimed());
            if (share == "removed") {
                ASSERT_EQ(::unlink(claims.c_str()), 0);
            } else if (share == "replaced") {
                const std::string other = env.dir().Write("unc/h/" + share + "/new-claims", "");
                ASSERT_EQ(::chmod(other.c_str(), 0666), 0);
                ASSERT_EQ(::rename(other.c_str(), claims.c_str()), 0);
            }
        }
        EXPECT_TRUE(FileClaim(file).Claimed());
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("/h/kept/"), std::string::npos) << said;
    for (const std::string share : {"removed", "replaced"}) {
        const std::string told = env.UncRoot() + "/h/" + share + "/" + FileClaim::kClaimsFile +
                                 " was removed or replaced";
        EXPECT_NE(said.find(told), std::string::npos) << said;
        EXPECT_EQ(said.find(told), said.rfind(told)) << said;
    }
}

// An instance that puts a new claims file in place of one it cannot use (another user's it may
// not write, or one that another program locks all over) says what it did, and not that someone
// removed the file: a holder of claims in the old file that confirms them finds the new one.
TEST(FileClaims, AnInstanceThatReplacesTheClaimsFileItselfSaysWhatItDidAndNoRemoval) {
    const std::string removal = " was removed or replaced";
    {
        SCOPED_TRACE("unusable");
        SandboxEnv env;
        env.dir().Write("unc/h/s/r.req", "x");
        const std::string claims = env.UncRoot() + "/h/s/" + FileClaim::kClaimsFile;
        ASSERT_TRUE(FileClaim("\\\\h\\s\\r.req").Claimed());
        // Another user where this test may change users, else the file's own user shut out of it.
        const bool root = ::geteuid() == 0;
        if (root) {
            for (std::string dir = env.UncRoot() + "/h/s"; dir.size() > 1;
                 dir.resize(dir.rfind('/')))
                ::chmod(dir.c_str(), 0777);
        }
        ASSERT_EQ(::chmod(claims.c_str(), 0444), 0);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t other = ::fork();
        if (other == 0) {
            ::close(pipeEnds[0]);
            ::dup2(pipeEnds[1], 2);
            ::close(pipeEnds[1]);
            if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
            const bool claimed = FileClaim("\\\\h\\s\\r.req").Claimed();
            std::cerr << (claimed ? "claimed" : "not claimed") << std::endl;
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, static_cast<std::size_t>(n));
        ::close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
        EXPECT_NE(said.find("claimed"), std::string::npos) << said;
        EXPECT_EQ(said.find("not claimed"), std::string::npos) << said;
        EXPECT_NE(said.find(claims + " belonged to user " + std::to_string(::geteuid())),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("with mode 0444"), std::string::npos) << said;
        EXPECT_NE(said.find("replaced by a new claims file that every instance can write"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find(removal), std::string::npos) << said;
    }
    {
        SCOPED_TRACE("locked all over");
        SandboxEnv env;
        env.dir().Write("unc/h/s/r.req", "x");
        env.dir().Write("unc/h/s/q.req", "x");
        const std::string claims = env.UncRoot() + "/h/s/" + FileClaim::kClaimsFile;
        ::testing::internal::CaptureStderr();
        FileClaim holder("\\\\h\\s\\r.req");
        ASSERT_TRUE(holder.Claimed());
        // Another program's lock over two bytes that hold the next claim, and none of the
        // holder's.
        struct stat q, r;
        ASSERT_EQ(::stat((env.UncRoot() + "/h/s/q.req").c_str(), &q), 0);
        ASSERT_EQ(::stat((env.UncRoot() + "/h/s/r.req").c_str(), &r), 0);
        const auto qBytes = detail::ClaimBytes(env.UncRoot() + "/h/s/q.req", q.st_ino, false);
        const auto rBytes = detail::ClaimBytes(env.UncRoot() + "/h/s/r.req", r.st_ino, false);
        ASSERT_TRUE(rBytes.second < qBytes.second || rBytes.second > qBytes.second + 1);
        const int foreign = ::open(claims.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(foreign, 0);
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = qBytes.second;
        range.l_len = 2;
        ASSERT_EQ(::fcntl(foreign, F_OFD_SETLK, &range), 0);
        EXPECT_TRUE(FileClaim("\\\\h\\s\\q.req").Claimed());
        EXPECT_EQ(holder.Confirm(), FileClaim::Outcome::Claimed);
        EXPECT_EQ(FileClaim("\\\\h\\s\\r.req").Result(), FileClaim::Outcome::Held);
        ::close(foreign);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Another program holds a lock on " + claims), std::string::npos)
            << said;
        EXPECT_EQ(said.find(removal), std::string::npos) << said;
    }
}

// A hard link under the claims file's name may lead outside the share: its mode is another
// file's, and stays as it is.
TEST(FileClaims, TheModeOfAClaimsFileWithASecondNameStaysAsItIs) {
    SandboxEnv env;
    env.dir().Write("unc/h/s/r.req", "x");
    const std::string outside = env.dir().Write("outside", "secret");
    ASSERT_EQ(::chmod(outside.c_str(), 0600), 0);
    const std::string claims = env.UncRoot() + "/h/s/" + FileClaim::kClaimsFile;
    ASSERT_EQ(::link(outside.c_str(), claims.c_str()), 0);
    EXPECT_TRUE(FileClaim("\\\\h\\s\\r.req").Claimed());
    struct stat st;
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A new file whose claim is refused is not the maker's: it goes again, and nothing of it is left
// for the business system to find.
TEST(FileClaims, ANewFileWhoseClaimIsRefusedIsRemovedAgain) {
    SandboxEnv env;
    env.dir().Write("unc/h/s/100.tmp", "another order's export");
    FileClaim other("\\\\h\\s\\100.tmp");
    ASSERT_TRUE(other.Claimed());
    // Its writer renames it away; its claim on the name holds until it is done.
    RenameFile("\\\\h\\s\\100.tmp", "\\\\h\\s\\100.txt");
    ClaimedNewFile made("\\\\h\\s\\100.tmp");
    EXPECT_TRUE(made.Taken());
    EXPECT_FALSE(NameExists("\\\\h\\s\\100.tmp"));
}

// Files of two file systems may share an inode number (an export in another folder than the
// request folder that holds its claims): their claims must not share a byte.
TEST(FileClaims, AFileOfAnotherFolderIsClaimedOnBytesOfItsOwn) {
    const auto request = detail::ClaimBytes("/s/zeldist/7.req", 4242, false);
    const auto exported = detail::ClaimBytes("/s/WebTask/In/7.req", 4242, true);
    EXPECT_NE(request.first, exported.first);
    EXPECT_NE(request.second, exported.second);
    EXPECT_EQ(request, detail::ClaimBytes("/other/mount/zeldist/7.REQ", 4242, false));
}

// A job that removes a folder's old files must find every claims file in use recent, however
// many folders one process claims in: claims files left from an earlier day are renewed at their
// first claim.
TEST(FileClaims, EveryClaimsFileInUseKeepsARecentTime) {
    SandboxEnv env;
    const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    std::vector<std::string> claimsFiles;
    for (const char* folder : {"a", "b"}) {
        env.dir().Write(std::string("unc/h/") + folder + "/r.req", "x");
        claimsFiles.push_back(
            env.dir().Write(std::string("unc/h/") + folder + "/" + FileClaim::kClaimsFile, ""));
        ASSERT_EQ(::chmod(claimsFiles.back().c_str(), 0666), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, claimsFiles.back().c_str(), old, 0), 0);
    }
    for (const char* folder : {"a", "b"})
        ASSERT_TRUE(FileClaim(std::string("\\\\h\\") + folder + "\\r.req").Claimed());
    for (const std::string& path : claimsFiles) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_GT(st.st_mtim.tv_sec, old[1].tv_sec) << path;
    }
}
