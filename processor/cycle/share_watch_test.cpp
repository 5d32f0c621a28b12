#include "processor/cycle/share_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/settings.h"
#include "platform/test_support.h"
#include "processor/globals.h"
#include "processor/sample_share_test_support.h"

namespace zel::processor {
namespace {

using platform::testing::EndedProcess;
using platform::testing::OwnLeftoverTail;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The sample site's host with its request share, without the business share unless a test
// connects it; the watch's hooks stand for the window's monitoring and wait timer.
class ShareWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        gState = ProgramState{};
        gState.gHost = "QSERVER";
        env.dir().MakeDirs("unc/QSERVER/DadAri");
    }
    void TearDown() override {
        engine.Release();
        gState = ProgramState{};
    }

    // The business share built and the engine objects made, as a start with it there.
    void ConnectBusinessShare() {
        share.Connect(testing::SampleShareDescription(), env);
        ASSERT_TRUE(engine.Create());
    }
    void StartUp() {
        watch.Start();
        watch.FinishStart();
    }

    std::string Native(const std::string& relative) const {
        return env.UncRoot() + "/QSERVER/DadAri/" + relative;
    }
    bool Exists(const std::string& relative) const {
        return env.dir().Exists("unc/QSERVER/DadAri/" + relative);
    }
    void Put(const std::string& relative, const std::string& bytes) const {
        env.dir().Write("unc/QSERVER/DadAri/" + relative, bytes);
    }
    static std::string Stored(const char* key, const char* app = kSettingsApp,
                              const char* section = kSettingsSection) {
        return platform::GetSetting(app, section, key, "<none>");
    }

    platform::testing::SandboxEnv env;
    testing::ConnectedShare share;
    MonitorEngine engine;
    bool monitoring = false;
    bool waiting = false;
    ShareWatch watch{engine, ShareWatch::Hooks{
                                 .autoStart = [] { return false; },
                                 .monitoring = [this] { return monitoring; },
                                 .ticketCounter = [] { return std::string("100"); },
                                 .startMonitoring = [this] { monitoring = true; },
                                 .stopMonitoring = [this] { monitoring = false; },
                                 .wait = [this](bool on) { waiting = on; },
                             }};
};

TEST_F(ShareWatchTest, StartUpRemovesOnlyItsOwnLeftoverTemporaryFiles) {
    const pid_t ended = EndedProcess();
    const std::string own = OwnLeftoverTail(ended);
    const std::string agents =
        ".~zel-ZelAgent@" + platform::ComputerName() + "-" + std::to_string(ended) + "-4";
    Put("zeldist/1.req.1" + own, "half");
    Put("zeldist/2.req" + agents, "half");
    Put("ZelArchive/3.req" + own, "half");
    StartUp();
    EXPECT_FALSE(Exists("zeldist/1.req.1" + own));
    EXPECT_FALSE(Exists("ZelArchive/3.req" + own));
    EXPECT_TRUE(Exists("zeldist/2.req" + agents));
}

TEST_F(ShareWatchTest, StartUpCleansTheSettingsFolderByTheSameRule) {
    platform::SaveSetting(kSettingsApp, kSettingsSection, "Host", "QSERVER");
    const pid_t ended = EndedProcess();
    const std::string settings = platform::SettingsFilePath(kSettingsApp);
    const std::string folder = settings.substr(0, settings.rfind('/'));
    const std::string own = settings + OwnLeftoverTail(ended);
    const std::string running = settings + OwnLeftoverTail(::getppid());
    const std::string agents = settings + ".~zel-ZelAgent@" + platform::ComputerName() + "-" +
                               std::to_string(ended) + "-4";
    for (const std::string& path : {own, running, agents}) std::ofstream(path) << "[half";
    // An export cut short that no live order holds and no order journal names is a leftover
    // as well.
    Put("WebTask/In/100.tmp", "***850ZEL\r\n");

    StartUp();
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(agents));
    EXPECT_TRUE(fs::exists(settings));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(Exists("WebTask/In/100.tmp"));
    EXPECT_EQ(Stored("Host"), "QSERVER");
}

// Start-up writes the business workstation's store back, replacing it as it replaces ours.
TEST_F(ShareWatchTest, StartUpCleansTheWorkstationsSettingsFolderByTheSameRule) {
    platform::SaveSetting(kCorvelApp, kCorvelSection, "Host", "QSERVER");
    const pid_t ended = EndedProcess();
    const std::string settings = platform::SettingsFilePath(kCorvelApp);
    const std::string own = settings + OwnLeftoverTail(ended);
    const std::string running = settings + OwnLeftoverTail(::getppid());
    for (const std::string& path : {own, running}) std::ofstream(path) << "[half";

    StartUp();
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_EQ(Stored("Host", kCorvelApp, kCorvelSection), "QSERVER");
}

TEST_F(ShareWatchTest, StartUpMakesTheTestFolderForTheLogCopies) {
    StartUp();
    EXPECT_TRUE(fs::is_directory(Native("zeltest")));
}

// Nothing is answered while the request share is missing: a site nobody watches says so on its
// error stream when the wait begins and when it ends, at start-up and when the share goes away
// while the program runs. A request folder someone removed from a share that is there is made
// again at once, and was never waited for.
TEST_F(ShareWatchTest, AMissingRequestShareIsSaidWhenItsWaitBeginsAndEnds) {
    ConnectBusinessShare();
    fs::remove_all(Native(""));
    platform::testing::CapturedErrorStream said;
    StartUp();
    EXPECT_TRUE(watch.Waiting());
    EXPECT_TRUE(waiting);
    watch.Tick();
    EXPECT_EQ(said.Lines().size(), 1u);

    fs::create_directories(Native(""));
    watch.Tick();
    EXPECT_FALSE(watch.Waiting());
    EXPECT_FALSE(waiting);
    EXPECT_TRUE(fs::is_directory(Native("zeldist")));

    fs::remove_all(Native("zeldist"));
    watch.RequestFolderUnlisted();
    EXPECT_TRUE(fs::is_directory(Native("zeldist")));
    EXPECT_FALSE(waiting);

    fs::remove_all(Native(""));
    watch.RequestFolderUnlisted();
    EXPECT_TRUE(waiting);
    fs::create_directories(Native(""));
    watch.Tick();
    EXPECT_FALSE(waiting);

    const std::string begins =
        "Waiting for the request share \\\\QSERVER\\DadAri: nothing in "
        "\\\\QSERVER\\DadAri\\zeldist is answered until it is there.";
    const std::string ends = "The request share \\\\QSERVER\\DadAri answers again";
    EXPECT_THAT(said.Lines(), ElementsAre(HasSubstr(begins), HasSubstr(ends), HasSubstr(begins),
                                          HasSubstr(ends)));
    EXPECT_FALSE(monitoring);
}

}  // namespace
}  // namespace zel::processor
