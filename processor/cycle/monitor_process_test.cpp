// The real Dulvan program, started offscreen as an unattended site runs it, against a share
// built by the sharegen tool from the sample description.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "platform/claims.h"
#include "platform/convert.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/test_support.h"
#include "processor/cycle/set_aside.h"
#include "processor/export_test_support.h"
#include "processor/globals.h"
#include "tools/sharegen/sharegen.h"

namespace zel::processor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The sample share as shipped, built by the share builder.
bool BuildSampleShare(const platform::testing::SandboxEnv& env) {
    const std::string path = std::string(ZEL_SOURCE_DIR) + "/samples/share.json";
    std::ifstream in(path);
    // When the description can't be opened this returns false, so each caller can stop with ASSERT
    // instead of running against a share that was never built.
    if (!in) return false;
    // A malformed description makes nlohmann::json::parse throw rather than return false.
    nlohmann::json d = nlohmann::json::parse(in);
    sharegen::BuildShare(d, env.UncRoot(), env.Temp());
    // The host's DadAri folder is created by name from the description's "host" field; the tests
    // then wait for the program's zeldist folder inside it.
    env.dir().MakeDirs("unc/" + d["host"].get<std::string>() + "/DadAri");
    return true;
}

// The sample site's settings: auto-start on the sample host, fastest polling, tickets from 100.
void SaveSampleSettings() {
    // Each pair is saved on its own under kSettingsApp and kSettingsSection; the tests later read
    // PickTicketCounter and Auto-start back from the same place.
    for (auto [key, value] : {std::pair{"Host", "QSERVER"},
                              {"Directory", "1"},
                              {"Auto-Start", "1"},
                              {"Interval", "0"},
                              {"PickTicketCounter", "100"}})
        platform::SaveSetting(kSettingsApp, kSettingsSection, key, value);
}

// A child process ended (SIGKILL) when the object goes.
class Child {
public:
    // `errorStream`, when given, is the file the program's error stream (its boxes) goes to.
    explicit Child(const std::string& program, const std::string& errorStream = "") {
        // If fork fails, pid_ becomes -1, and the destructor's pid_ > 0 check then skips kill and
        // waitpid.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (!errorStream.empty()) {
                const int fd = ::open(errorStream.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                // Exit code 126 marks a failed redirect and 127 a failed exec. _exit is used so
                // the child doesn't run the atexit handlers or flush the stdio buffers it copied
                // from the test.
                if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
            }
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Child() {
        // Running reaps a child that has already ended, so only a live child is killed. The
        // waitpid after SIGKILL collects it so no zombie is left.
        if (pid_ > 0 && Running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Polls without blocking: with WNOHANG, waitpid returns 0 while the child runs. Once the child
    // is reaped, exited_ remembers it, because a second waitpid on the same pid would no longer
    // report it. The method is non-const for that reason.
    bool Running() {
        if (exited_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
        return !exited_;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// A file of a folder whose name matches without regard to case.
std::optional<fs::path> FindNoCase(const fs::path& folder, const std::string& name) {
    // With the error_code overload, a missing or unreadable folder gives an empty loop and nullopt
    // instead of an exception, which suits polling for a folder that may not exist yet.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        // The length check comes first, because three-iterator std::equal reads as many characters
        // from name as n has. With it, "ZelArchive" matches "zelarchive".
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return e.path();
    }
    return std::nullopt;
}

// Calls done every 50 ms until it holds or the limit passes. One last call after the deadline lets
// a condition met during the final sleep still count. A passing wait returns as soon as done is
// true.
template <class F>
bool Within(std::chrono::milliseconds limit, F done) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

TEST(DulvanProcess, AutoStartedProgramAnswersAnUnsupportedRequestWithinSeconds) {
    platform::testing::SandboxEnv env;
    ASSERT_TRUE(BuildSampleShare(env));
    SaveSampleSettings();

    // No error stream is given, so the program's boxes go to the test's own stderr.
    Child dulvan(std::string(ZEL_BINARY_DIR) + "/apps/Dulvan/Dulvan");
    const fs::path dadari = env.UncRoot() + "/QSERVER/DadAri";
    // The request folder appearing is the sign the program is up; without it, the rest of the test
    // would drop requests into nothing.
    ASSERT_TRUE(Within(10s, [&] { return fs::is_directory(dadari / "zeldist"); }))
        << "Dulvan did not make its request folder";
    // The archive folder is looked up without regard to case, so the test doesn't fix how the
    // program spells it.
    EXPECT_TRUE(FindNoCase(dadari, "zelarchive").has_value());

    // The request arrives as the hub agent leaves it: written aside, then renamed into place.
    {
        // The request is written under .tmp and renamed only after the stream closes at the end of
        // the block, so no .req is ever seen half written.
        std::ofstream out(dadari / "zeldist" / "Hub4711.tmp", std::ios::binary);
        out << "[ZELINFO]\r\nDocType=Estimate\r\nDealerNumber=1001\r\n[DMSINFO]\r\nTIMESUBMITED=09:"
               "30:00\r\n";
    }
    fs::rename(dadari / "zeldist" / "Hub4711.tmp", dadari / "zeldist" / "Hub4711.req");

    // The answer is named in lowercase with ".2" added for this exceptions document; the order and
    // query answers in the tests below end in ".1".
    const fs::path answer = dadari / "zeldist" / "hub4711.req.2";
    ASSERT_TRUE(Within(5s, [&] { return fs::exists(answer); })) << "no exceptions document";
    auto archive = FindNoCase(dadari, "zelarchive");
    ASSERT_TRUE(archive.has_value());
    // The archive copy and the removal from zeldist may finish a little after the answer, so each
    // gets its own short wait.
    EXPECT_TRUE(Within(2s, [&] { return FindNoCase(*archive, "hub4711.req").has_value(); }));
    EXPECT_TRUE(
        Within(2s, [&] { return !FindNoCase(dadari / "zeldist", "hub4711.req").has_value(); }));

    std::ifstream doc(answer, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
    // Only the presence of the code and of the message is checked, so their place and the
    // document's layout are free.
    EXPECT_NE(text.find("QMR-666"), std::string::npos);
    EXPECT_NE(text.find("Invalid or Unsupported Document Type: Estimate"), std::string::npos);

    EXPECT_TRUE(dulvan.Running()) << "Dulvan ended";
    // Read back as "Auto-start" although it was saved as "Auto-Start". With a default of "", a "1"
    // shows the setting is still on after the request was handled.
    EXPECT_EQ(platform::GetSetting(kSettingsApp, kSettingsSection, "Auto-start", ""), "1");
}

}  // namespace
}  // namespace zel::processor

namespace zel::processor {
namespace {

// A missing file gives an empty string, because a failed ifstream yields no characters. The
// late-share test relies on this while it waits for the error file.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The value of `key` in a document's text (the first line "key=value" of any section).
std::string ValueOf(const std::string& text, const std::string& key) {
    // Scans CR LF lines from the start and returns the rest of the first line beginning with
    // "key=", whatever its section. The match is case-sensitive and nothing is trimmed, so padded
    // values keep their blanks.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // rfind with position 0 can only match at the start, so this is a prefix test. For
        // "ItemCount=4", key.size() + 1 is 10 and substr(10) gives "4".
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
        // Adding 2 steps over the CR LF. On the last line, end is text.size(), so pos goes past
        // the end and the loop stops.
        pos = end + 2;
    }
    // "<missing>" shows a key that isn't there plainly in the failure message, and no real value
    // equals it.
    return "<missing>";
}

using testing::CrLfLines;

// Only trailing blanks are removed, for values padded to a fixed width.
std::string RightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A request dropped as the hub agent drops it: written aside, then renamed into place.
void Drop(const fs::path& folder, const std::string& name, const std::string& text) {
    {
        std::ofstream out(folder / (name + ".tmp"), std::ios::binary);
        out << text;
    }
    // The name becomes .req only after the stream has closed at the end of the block above.
    fs::rename(folder / (name + ".tmp"), folder / (name + ".req"));
}

class DulvanOrders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BuildSampleShare(env_));
        SaveSettings();
        // The sample order as the dealer's system sends it.
        sample_ = SampleRequest("purchase-order.txt");
    }
    // A sample request of samples/requests, with the line ends the dealer's system writes.
    static std::string SampleRequest(const char* file) {
        // getline drops each LF and the loop adds CR LF, so a sample stored with LF ends reaches
        // the program with CR LF ends. A missing file gives an empty request.
        std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/samples/requests/" + file);
        std::string text, line;
        while (std::getline(in, line)) text += line + "\r\n";
        return text;
    }
    // The sample order under a PO number of its own.
    std::string OrderWithPo(const std::string& po) const {
        std::string order = sample_;
        const std::string from = "PoNumber=ACME-7731";
        // Only the first "PoNumber=ACME-7731" is replaced. The sample must contain it: if find
        // returns npos, replace throws std::out_of_range.
        return order.replace(order.find(from), from.size(), "PoNumber=" + po);
    }
    // Every order <prefix>1 ... <prefix>count answered and gone from the request folder.
    bool AllAnswered(const std::string& prefix, int count) const {
        for (int i = 1; i <= count; ++i) {
            const std::string name = prefix + std::to_string(i) + ".req";
            // An order counts only once its .1 answer exists and its .req is gone, so an order
            // that is answered but not yet cleared keeps the wait going.
            if (!fs::exists(Zeldist() / (name + ".1")) || fs::exists(Zeldist() / name))
                return false;
        }
        return true;
    }
    // The site's settings, into the settings store XDG_CONFIG_HOME names now.
    static void SaveSettings() {
        // PickTicketCounter 5001 is the first number handed out: the sample order is exported as
        // 5001.txt and the counter then reads 5002. The emergency message comes back as the
        // export's first two REM lines.
        for (auto [key, value] :
             {std::pair{"Host", "QSERVER"},
              {"Directory", "1"},
              {"Auto-Start", "1"},
              {"Interval", "0"},
              {"PickTicketCounter", "5001"},
              {"Logging", "0"},
              {"Archive", "0"},
              {"EmergencyMessage",
               "EMERGENCY ORDER - PLEASE PULL AND SHIP TODAY BY THE FASTEST WAY"}})
            platform::SaveSetting(kSettingsApp, kSettingsSection, key, value);
    }
    std::string Program() const { return std::string(ZEL_BINARY_DIR) + "/apps/Dulvan/Dulvan"; }
    // "QSERVER" here matches the Host setting saved above.
    fs::path Zeldist() const { return env_.UncRoot() + "/QSERVER/DadAri/zeldist"; }
    fs::path Exports() const { return env_.UncRoot() + "/QSERVER/DadAri/WebTask/In"; }

    // Each test gets its own sandbox, built before SetUp runs, so folders and settings don't carry
    // over between tests.
    platform::testing::SandboxEnv env_;
    std::string sample_;
};

TEST_F(DulvanOrders, SampleOrderIsAcknowledgedAndExported) {
    Child dulvan(Program());
    ASSERT_TRUE(Within(10s, [&] { return fs::is_directory(Zeldist()); }));
    Drop(Zeldist(), "Order1", sample_);
    // The answer's name is the request's name in lowercase with ".1" added.
    const fs::path answer = Zeldist() / "order1.req.1";
    ASSERT_TRUE(Within(10s, [&] { return fs::exists(answer); })) << "no acknowledgement";

    const std::string doc = ReadAll(answer);
    EXPECT_EQ(ValueOf(doc, "DocType"), "ACKNOWLEDGEMENT");
    EXPECT_EQ(ValueOf(doc, "ConfirmationNumber"), "5001");
    EXPECT_EQ(ValueOf(doc, "VendorName"),
              "ZEL DEMO DEALER" + std::string(20, ' '));  // 35 bytes of the block
    EXPECT_EQ(ValueOf(doc, "PoNumber"), "ACME-7731");
    EXPECT_EQ(ValueOf(doc, "ItemCount"), "4");
    EXPECT_EQ(ValueOf(doc, "PartDisposition1"), "In Stock - Available");
    EXPECT_EQ(ValueOf(doc, "QtyShipped1"), "2");
    EXPECT_EQ(ValueOf(doc, "PartDisposition2"), "Partial Fill - Balance BackOrdered");
    EXPECT_EQ(ValueOf(doc, "QtyShipped2"), "3");
    EXPECT_EQ(ValueOf(doc, "QtyBo2"), "2");
    EXPECT_EQ(ValueOf(doc, "PartDisposition3"), "Bad Part Number");
    // These two values are padded, so they are right-trimmed; the other dispositions are compared
    // exactly.
    EXPECT_EQ(RightTrimmed(ValueOf(doc, "PartDisposition4")), "Superceded by BR200");
    EXPECT_EQ(RightTrimmed(ValueOf(doc, "PartDesc4")), "BRAKE SHOE");

    // The export is named after the confirmation number the answer gave.
    const fs::path exportFile = Exports() / "5001.txt";
    // The export may land after the answer, so it gets a short wait of its own.
    ASSERT_TRUE(Within(2s, [&] { return fs::exists(exportFile); }));
    std::vector<std::string> lines;
    // Every export line is right-trimmed, so the padding of its values isn't part of the expected
    // lines.
    for (const std::string& l : CrLfLines(ReadAll(exportFile))) lines.push_back(RightTrimmed(l));
    // Item numbers 1 to 9 run over the emergency message split across two REM lines, the order's
    // own remarks, its parts and a closing remark.
    const std::vector<std::string> expected = {"***850ZEL",
                                               "H005001",
                                               "H011001",
                                               "H09ACME-7731",
                                               "H29ACME TRACTOR - FIELD CREW",
                                               "H304410 COUNTY ROAD 12",
                                               "H31GATE 3",
                                               "H32DAVIS, CA  95616",
                                               "H33530",
                                               "H345550142",
                                               "H4201",
                                               "H491",
                                               "D011",
                                               "D02REM",
                                               "D06EMERGENCY ORDER - PLEASE PULL AND",
                                               "D012",
                                               "D02REM",
                                               "D06SHIP TODAY BY THE FASTEST WAY",
                                               "D013",
                                               "D02REM",
                                               "D06DELIVER TO THE BACK DOCK BEFORE NOON",
                                               "D014",
                                               "D02REM",
                                               "D06. CALL AHEAD IF ANYTHING IS SHORT.",
                                               "D015",
                                               "D02AB",
                                               "D031234-5",
                                               "D042",
                                               "D016",
                                               "D02ABC",
                                               "D03BR-201",
                                               "D045",
                                               "D017",
                                               "D02AB",
                                               "D03NO-SUCH-9",
                                               "D041",
                                               "D018",
                                               "D02ABC",
                                               "D03BR-200",
                                               "D044",
                                               "D019",
                                               "D02REM",
                                               "D06SUPERCEDES BR100"};
    EXPECT_EQ(lines, expected);
    // One order used one number, so the counter moved from 5001 to 5002.
    EXPECT_EQ(platform::GetSetting(kSettingsApp, kSettingsSection, "PickTicketCounter", ""),
              "5002");
    EXPECT_TRUE(dulvan.Running());
}

// Killed at random moments while ten orders arrive, and started again each time: every order
// ends with one answer and one export, and no two orders share a number. The moments follow
// from a seed, told with every run; ZEL_KILL_SEED gives a failed run's seed to replay it.
TEST_F(DulvanOrders, OrdersSurviveKillsAtRandomMoments) {
    constexpr int kOrders = 10;
    const char* given = std::getenv("ZEL_KILL_SEED");
    // An empty ZEL_KILL_SEED counts as unset; a value that isn't a number makes stoul throw.
    const unsigned seed =
        given && *given ? static_cast<unsigned>(std::stoul(given)) : std::random_device{}();
    // The seed is printed before anything can fail and traced into every failure message, so each
    // failed run names the seed that replays it.
    std::cout << "ZEL_KILL_SEED=" << seed << std::endl;
    SCOPED_TRACE("ZEL_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    // Each pause of 0 to 400 ms between a drop and the next kill makes the kills fall at different
    // points of the program's work on that order.
    std::uniform_int_distribution<int> pause(0, 400);
    {
        auto dulvan = std::make_unique<Child>(Program());
        ASSERT_TRUE(Within(10s, [&] { return fs::is_directory(Zeldist()); }));
        for (int i = 1; i <= kOrders; ++i) {
            const std::string order = OrderWithPo("K-" + std::to_string(i));
            Drop(Zeldist(), "k" + std::to_string(i), order);
            // A kill at a random moment of the program's work, then a new start.
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            // reset destroys the Child, whose destructor sends SIGKILL and reaps it, so the old
            // program is gone before the new one starts and the two never overlap.
            dulvan.reset();
            dulvan = std::make_unique<Child>(Program());
        }
        // Two kills may have met one order: set aside, it is taken up again as an administrator
        // takes it up, by removing the record.
        dulvan.reset();
        // Removing the set-aside record releases any order the program set aside after a killed
        // run, so the last start answers it too.
        fs::remove(SetAsideFilePath());
        dulvan = std::make_unique<Child>(Program());
        // The last start must handle everything still waiting, hence the long limit.
        ASSERT_TRUE(Within(60s, [&] { return AllAnswered("k", kOrders); }))
            << "not every order was answered";
    }

    std::map<std::string, std::string> ticketOfOrder;
    for (int i = 1; i <= kOrders; ++i) {
        const std::string doc = ReadAll(Zeldist() / ("k" + std::to_string(i) + ".req.1"));
        EXPECT_EQ(ValueOf(doc, "PoNumber"), "K-" + std::to_string(i));
        EXPECT_EQ(ValueOf(doc, "PartDisposition4").substr(0, 13), "Superceded by");
        ticketOfOrder["K-" + std::to_string(i)] = ValueOf(doc, "ConfirmationNumber");
    }
    std::map<std::string, std::string> orderOfExport;
    // Every file in the export folder must be a whole export: the marker first, H00 equal to its
    // file name, and the closing remark last.
    for (const auto& e : fs::directory_iterator(Exports())) {
        const std::string name = e.path().filename().string();
        ASSERT_EQ(e.path().extension(), ".txt") << name;
        const auto lines = CrLfLines(ReadAll(e.path()));
        ASSERT_GE(lines.size(), 4u) << name;
        EXPECT_EQ(lines.front(), "***850ZEL");
        EXPECT_EQ(lines[1], "H00" + e.path().stem().string());
        EXPECT_EQ(RightTrimmed(lines.back()), "D06SUPERCEDES BR100") << name << " is not whole";
        // lines[3] is the H09 line, so substr(3) is the PO number.
        const std::string po = lines[3].substr(3);
        // emplace fails when the PO is already in the map, which means the order was exported
        // twice.
        EXPECT_TRUE(orderOfExport.emplace(po, e.path().stem().string()).second)
            << po << " exported twice";
    }
    // The maps are equal only if each PO was exported once, under the number its answer gave, and
    // nothing else was exported.
    EXPECT_EQ(orderOfExport, ticketOfOrder);
}

// Two programs polling one request folder, as a second start or another workstation on the
// share would: every request is answered and every order exported by exactly one of them, and
// neither ends.
TEST_F(DulvanOrders, TwoProgramsOnOneFolderAnswerEachRequestOnce) {
    constexpr int kEach = 20;
    // Each round drops one order and one stock query, so both kinds of request are contested.
    const std::string query = SampleRequest("stock-query.txt");
    // Both programs start before any request arrives, so they compete for every one.
    Child first(Program());
    Child second(Program());
    ASSERT_TRUE(Within(10s, [&] { return fs::is_directory(Zeldist()); }));
    for (int i = 1; i <= kEach; ++i) {
        const std::string order = OrderWithPo("T-" + std::to_string(i));
        Drop(Zeldist(), "o" + std::to_string(i), order);
        Drop(Zeldist(), "q" + std::to_string(i), query);
    }
    // The counters are read from kStatisticsSection. "0" stands in until a counter is first
    // stored.
    auto counter = [](const char* key) {
        return platform::GetSetting(kSettingsApp, kStatisticsSection, key, "0");
    };
    // Done when only the answers are left and the last counters are stored.
    auto done = [&] {
        // The claims file stays in the folder and is not counted. With all 40 answers present, 2 *
        // kEach entries means every .req has gone.
        std::size_t entries = 0;
        for (const auto& e : fs::directory_iterator(Zeldist()))
            if (e.path().filename() != platform::FileClaim::kClaimsFile) ++entries;
        for (int i = 1; i <= kEach; ++i)
            for (const char* kind : {"o", "q"})
                if (!fs::exists(Zeldist() / (kind + std::to_string(i) + ".req.1"))) return false;
        // Non-zero counters are waited for too, because they are stored after the answers are
        // written.
        return entries == 2 * kEach && counter("Item1-1") != "0" && counter("Item2-1") != "0";
    };
    ASSERT_TRUE(Within(120s, done)) << "not every request was answered";
    EXPECT_TRUE(first.Running()) << "the first program ended";
    EXPECT_TRUE(second.Running()) << "the second program ended";

    std::map<std::string, int> exportsOfOrder;
    for (const auto& e : fs::directory_iterator(Exports())) {
        ASSERT_EQ(e.path().extension(), ".txt") << e.path();
        const auto lines = CrLfLines(ReadAll(e.path()));
        ASSERT_GE(lines.size(), 4u) << e.path();
        // The PO is taken from the H09 line, so each export counts for its own order.
        ++exportsOfOrder[lines[3].substr(3)];
    }
    // Twenty distinct POs with one export each means no order was missed or exported twice.
    EXPECT_EQ(exportsOfOrder.size(), std::size_t{kEach});
    for (const auto& [po, count] : exportsOfOrder) EXPECT_EQ(count, 1) << po;
    // Each request counted once: none was answered twice.
    EXPECT_TRUE(Within(10s,
                       [&] {
                           return counter("Item1-1") == std::to_string(kEach) &&
                                  counter("Item2-1") == std::to_string(kEach);
                       }))
        << counter("Item1-1") << " queries, " << counter("Item2-1") << " orders counted";
}

// Two workstations on one request folder, each numbering from a settings store of its own,
// both from the same number: their numbers meet at every order. Each order is exported once,
// under the number its answer gives, no number goes to two orders, and neither program ends.
TEST_F(DulvanOrders, WorkstationsWithCountersOfTheirOwnExportEveryOrderOnce) {
    constexpr int kOrders = 20;
    // The second workstation's settings store is a folder of its own inside the sandbox.
    const std::string secondStore = env_.dir().MakeDirs("second-workstation");
    Child first(Program());
    std::unique_ptr<Child> second;
    {
        // XDG_CONFIG_HOME points to the second store only while its settings are saved and its
        // program is forked. That child inherits the value, while the first program and the later
        // reads keep the original.
        platform::testing::ScopedEnv store{"XDG_CONFIG_HOME", secondStore};
        // Both stores start at 5001, so the numbers the two programs hand out overlap from the
        // first order on.
        SaveSettings();
        second = std::make_unique<Child>(Program());
    }
    ASSERT_TRUE(Within(10s, [&] { return fs::is_directory(Zeldist()); }));
    for (int i = 1; i <= kOrders; ++i) {
        const std::string order = OrderWithPo("W-" + std::to_string(i));
        Drop(Zeldist(), "w" + std::to_string(i), order);
    }
    ASSERT_TRUE(Within(120s, [&] { return AllAnswered("w", kOrders); }))
        << "not every order was answered";
    EXPECT_TRUE(first.Running()) << "the first workstation's program ended";
    EXPECT_TRUE(second->Running()) << "the second workstation's program ended";
    // Both drew numbers, so their numbers met: one program taking every order proves nothing.
    auto counter = [] {
        return platform::GetSetting(kSettingsApp, kSettingsSection, "PickTicketCounter", "");
    };
    // A counter still at 5001 means that workstation answered no order.
    EXPECT_NE(counter(), "5001") << "the first workstation answered no order";
    {
        platform::testing::ScopedEnv store{"XDG_CONFIG_HOME", secondStore};
        EXPECT_NE(counter(), "5001") << "the second workstation answered no order";
    }

    std::map<std::string, std::string> orderOfNumber;
    for (int i = 1; i <= kOrders; ++i) {
        const std::string doc = ReadAll(Zeldist() / ("w" + std::to_string(i) + ".req.1"));
        const std::string number = ValueOf(doc, "ConfirmationNumber");
        // The Comments text must name the same number as ConfirmationNumber.
        EXPECT_NE(ValueOf(doc, "Comments").find("assigned Order Number " + number + " to it."),
                  std::string::npos)
            << number;
        // emplace fails when a number was already given to another order.
        EXPECT_TRUE(orderOfNumber.emplace(number, "W-" + std::to_string(i)).second)
            << "confirmation " << number << " given to two orders";
    }
    std::map<std::string, std::string> orderOfExport;
    for (const auto& e : fs::directory_iterator(Exports())) {
        ASSERT_EQ(e.path().extension(), ".txt") << e.path();
        const auto lines = CrLfLines(ReadAll(e.path()));
        ASSERT_GE(lines.size(), 4u) << e.path();
        // Each export's H00 line must match its file name, so the file name is the number it was
        // exported under.
        EXPECT_EQ(lines[1], "H00" + e.path().stem().string());
        orderOfExport[e.path().stem().string()] = lines[3].substr(3);
    }
    // Equal maps mean every number's export carries the PO of the order whose answer gave that
    // number.
    EXPECT_EQ(orderOfExport, orderOfNumber);
}

// The real program with the site's notes beside it, as scripts/run-sample-site.sh starts it,
// answering the sample stock query.
TEST(DulvanStockQuery, SampleQueryIsAnsweredFromTheSampleSite) {
    platform::testing::SandboxEnv env;
    // Set before the fork, so the program inherits it.
    platform::testing::ScopedEnv station{"COMPUTERNAME", std::string("dealerpc")};
    {
        std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/samples/share.json");
        sharegen::BuildShare(nlohmann::json::parse(in), env.UncRoot(), env.Temp());
    }
    // This test builds the share itself, so DadAri is made here by its literal host name.
    env.dir().MakeDirs("unc/QSERVER/DadAri");
    for (auto [key, value] : {std::pair{"Host", "QSERVER"},
                              {"Directory", "1"},
                              {"Auto-Start", "1"},
                              {"Interval", "0"},
                              {"PickTicketCounter", "100"},
                              {"QueryResp", "2"}})
        platform::SaveSetting(kSettingsApp, kSettingsSection, key, value);

    // The program with the site's notes beside it.
    const fs::path programFolder = fs::path(env.dir().MakeDirs("dulvan"));
    // The program is copied into a folder of its own next to QueryNotes.txt, so the notes it finds
    // are the ones beside it.
    fs::copy_file(std::string(ZEL_BINARY_DIR) + "/apps/Dulvan/Dulvan", programFolder / "Dulvan");
    fs::copy_file(std::string(ZEL_SOURCE_DIR) + "/samples/QueryNotes.txt",
                  programFolder / "QueryNotes.txt");
    Child dulvan((programFolder / "Dulvan").string());

    const fs::path zeldist = fs::path(env.UncRoot()) / "QSERVER/DadAri/zeldist";
    ASSERT_TRUE(Within(20s, [&] { return fs::is_directory(zeldist); }))
        << "Dulvan did not make its request folder";
    // The sample is copied under .tmp and then renamed, so the program only ever sees a whole
    // request.
    fs::copy_file(std::string(ZEL_SOURCE_DIR) + "/samples/requests/stock-query.txt",
                  zeldist / "sample.tmp");
    fs::rename(zeldist / "sample.tmp", zeldist / "sample.req");

    const fs::path answerFile = zeldist / "sample.req.1";
    ASSERT_TRUE(Within(20s, [&] { return fs::exists(answerFile); })) << "no answer";
    EXPECT_TRUE(dulvan.Running()) << "Dulvan ended";

    // The answer is named in its UNC form and read through GetProfileString with a buffer of 1000,
    // and each value is trimmed. A key that isn't there reads as "<missing>".
    const std::string answer = "\\\\QSERVER\\DadAri\\zeldist\\sample.req.1";
    auto value = [&](const std::string& section, const std::string& key) {
        return platform::TrimValue(
            platform::GetProfileString(section, key, "<missing>", 1000, answer));
    };
    EXPECT_EQ(value("ZELINFO", "DocType"), "QUERYRESPONSE");
    EXPECT_EQ(value("QUERYRESPONSE", "Vendor"), "self");

    // In stock at the dealer's own location.
    EXPECT_EQ(value("POITEMS1", "PartNumber"), "1234-5");
    EXPECT_EQ(value("POITEMS1", "PartDesc"), "AIR FILTER ELEMENT");
    EXPECT_EQ(value("POITEMS1", "Quantity1"), "2");
    EXPECT_EQ(value("POITEMS1", "UnitOfMeasure"), "Each");
    EXPECT_EQ(value("POITEMS1", "StatusMessage"), "Available");
    // Short here (12 on hand), made up by the second location (4).
    EXPECT_EQ(value("POITEMS2", "Quantity1"), "12");
    EXPECT_EQ(value("POITEMS2", "Quantity2"), "4");
    EXPECT_EQ(value("POITEMS2", "StatusMessage"), "Available");
    // Superseded: answered by its replacement.
    EXPECT_EQ(value("POITEMS3", "PartNumber"), "BR-100");
    EXPECT_EQ(value("POITEMS3", "AlternatePartNumber1"), "BR200");
    EXPECT_EQ(value("POITEMS3", "AlternatePartReason1"), "SUPERCEDED");
    EXPECT_EQ(value("POITEMS3", "Quantity1"), "5");
    // Factory freight of the part.
    EXPECT_EQ(value("POITEMS4", "AdditionalItemCharge1"), "7.50");
    EXPECT_EQ(value("POITEMS4", "AdditionalItemChargeDescription1"), "Factory Freight");
    EXPECT_EQ(value("POITEMS4", "UnitOfMeasure"), "Piece");
    // Back-ordered at the factory; on order.
    EXPECT_EQ(value("POITEMS5", "Quantity1"), "0");
    EXPECT_EQ(value("POITEMS5", "StatusMessage"), "Factory Back-Ordered");
    EXPECT_EQ(value("POITEMS6", "StatusMessage"), "On-Order, Awaiting Delivery");
    EXPECT_EQ(value("POITEMS6", "UnitOfMeasure"), "Box of Each");
    // Special order, and not found.
    EXPECT_EQ(value("POITEMS7", "StatusMessage"), "Special Order Only");
    EXPECT_EQ(value("POITEMS8", "PartDesc"), "Part Not Found");
    EXPECT_EQ(value("POITEMS8", "StatusMessage"), "Part Not Found");
    EXPECT_EQ(value("POITEMS8", "Retail"), ".00");

    EXPECT_EQ(value("Notes", "NotesLine1"),
              "PRICES IN US DOLLARS, SUBJECT TO CHANGE WITHOUT NOTICE");
    EXPECT_EQ(value("Count", "PartsCount"), "8");
    EXPECT_EQ(value("Count", "NotesCount"), "3");

    // The counters as the monitor shows them.
    auto counter = [](const char* key) {
        return platform::GetSetting(kSettingsApp, kStatisticsSection, key, "0");
    };
    // The counters may be stored after the answer, so the first is waited for; once it reads 1,
    // the others are read directly.
    EXPECT_TRUE(Within(5s, [&] { return counter("Item1-1") == "1"; }));
    EXPECT_EQ(counter("Item1-2"), "8");
    EXPECT_EQ(counter("Item1-3"), "4");
    EXPECT_EQ(counter("Item1-4"), "1");
    EXPECT_EQ(counter("Item1-5"), "1");
    EXPECT_EQ(counter("Item1-6"), "2");
}

// Started at boot before the server's shares are mounted, the program answers once they are,
// without a restart.
TEST(DulvanLateShare, ProgramStartedBeforeTheShareAnswersOnceItIsThere) {
    platform::testing::SandboxEnv env;
    platform::testing::ScopedEnv station{"COMPUTERNAME", std::string("dealerpc")};
    ASSERT_TRUE(BuildSampleShare(env));
    SaveSampleSettings();
    const fs::path host = fs::path(env.UncRoot()) / "QSERVER";
    const fs::path away = fs::path(env.UncRoot()) / "QSERVER.away";
    // With the host folder renamed away, the share looks unmounted when the program starts.
    fs::rename(host, away);

    const fs::path errors = fs::path(env.dir().path()) / "dulvan-errors.txt";
    // The error stream goes to a file so the test can wait for the program's boxes.
    Child dulvan(std::string(ZEL_BINARY_DIR) + "/apps/Dulvan/Dulvan", errors.string());
    // The share is put back only after this error shows the program tried to reach it and failed.
    ASSERT_TRUE(Within(20s, [&] {
        return ReadAll(errors).find("Error... could not initialize cBusinessBasic.") !=
               std::string::npos;
    })) << ReadAll(errors);
    fs::rename(away, host);

    const fs::path zeldist = host / "DadAri" / "zeldist";
    // The child is never restarted, so it must pick up the share by itself.
    ASSERT_TRUE(Within(30s, [&] { return fs::is_directory(zeldist); })) << ReadAll(errors);
    // The sample is read as raw bytes, with its own line ends, unlike SampleRequest.
    Drop(zeldist, "Late1",
         ReadAll(std::string(ZEL_SOURCE_DIR) + "/samples/requests/stock-query.txt"));
    const fs::path answer = zeldist / "late1.req.1";
    // The error file's contents go into any failure message to show why no answer came.
    ASSERT_TRUE(Within(30s, [&] { return fs::exists(answer); })) << ReadAll(errors);
    EXPECT_EQ(ValueOf(ReadAll(answer), "DocType"), "QUERYRESPONSE");
    EXPECT_TRUE(dulvan.Running()) << "Dulvan ended";
}

}  // namespace
}  // namespace zel::processor
