#include "processor/cycle/request_claims.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/test_support.h"

namespace zel::processor {
namespace {

namespace pf = zel::platform;

// A request whose claim another program keeps for minutes (one stopped while it answered it):
// it is passed over at every pass, and told once for that wait, naming the claims file, when
// the wait passes the bound; the other requests are not held up by it.
TEST(RequestClaims, AClaimHeldPastTheBoundIsToldOncePerWait) {
    pf::testing::SandboxEnv env;
    env.dir().Write("unc/h/s/held.req", "x");
    env.dir().Write("unc/h/s/free.req", "x");
    auto now = std::chrono::steady_clock::time_point{};
    RequestClaims claims([&] { return now; });
    auto other = std::make_unique<pf::FileClaim>("\\\\h\\s\\held.req");
    ASSERT_TRUE(other->Claimed());

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(claims.Claim("\\\\h\\s\\held.req"));
    now += RequestClaims::kHeldTooLong - std::chrono::seconds(1);
    EXPECT_FALSE(claims.Claim("\\\\h\\s\\held.req"));
    EXPECT_TRUE(claims.Claim("\\\\h\\s\\free.req"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::testing::internal::CaptureStderr();
    now += std::chrono::seconds(1);
    EXPECT_FALSE(claims.Claim("\\\\h\\s\\held.req"));
    now += RequestClaims::kHeldTooLong;
    EXPECT_FALSE(claims.Claim("\\\\h\\s\\held.req"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(said, ::testing::StartsWith("The request \\\\h\\s\\held.req has been held by "
                                            "another program for more than 5 minutes"));
    EXPECT_THAT(said, ::testing::HasSubstr(env.UncRoot() + "/h/s/.zel-claims"));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1);

    other.reset();
    const std::optional<pf::FileClaim> mine = claims.Claim("\\\\h\\s\\held.req");
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->Claimed());
}

}  // namespace
}  // namespace zel::processor
